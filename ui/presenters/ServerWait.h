// How a window waits on a server: the work runs away from the user-interface thread while the window
// shows that it is working, keeps repainting and offers Cancel, which ends the wait through the work
// thread's cancel token (CancelToken::OfThisThread), so every connection the work opens is cancelled.
// What a work may touch meanwhile, and why nothing else touches it: docs/threads.md.
#pragma once

#include <functional>

namespace juv {

using ServerWork = std::function<void()>;

// How a wait ended.
enum class WaitOutcome {
    // The work returned, and no cancel came.
    Finished,
    // The user cancelled, and the work threw (what it threw is dropped) or never ran.
    CancelledBeforeTheEnd,
    // The work returned, though the user cancelled meanwhile: too late to stop it.
    FinishedThoughCancelled,
};

class ServerWait {
public:
    virtual ~ServerWait() = default;
    // Runs work and returns once it has ended, with how it ended; what the work threw without a cancel
    // is thrown again here.
    virtual WaitOutcome Run(const ServerWork& work) = 0;
};

}  // namespace juv
