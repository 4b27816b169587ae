// How a worker has a job run on the user-interface thread: the user interface implements it with its
// toolkit's queued calls. Posting never waits, so a worker that waits for its job can still be woken
// by its own stop signal instead, and a stop never deadlocks against the user-interface thread.
#pragma once

#include <functional>

namespace juv {

class UiDispatcher {
public:
    virtual ~UiDispatcher() = default;

    // Queues the job for the user-interface thread and returns at once. The job may run after the
    // worker that posted it has ended, so it owns or shares everything it touches.
    virtual void Post(std::function<void()> job) = 0;
};

}  // namespace juv
