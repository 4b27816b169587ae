// The workers' event: unnamed, initially not signalled, and reset by the one wait it wakes, so a signal
// given while nobody waits is kept for the next wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace juv {

class AutoResetEvent {
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    // True when the event was signalled within the time-out (and is reset again); false on time-out.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Waits without a time-out.
    void Wait();

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

}  // namespace juv
