// How a window waits on a server: the work runs away from the user-interface thread while the window
// shows that it is working, keeps repainting and offers Cancel, which ends the wait through the work
// thread's cancel token (CancelToken::OfThisThread), so every connection the work opens is cancelled.
#pragma once

#include <functional>

namespace juv {

using ServerWork = std::function<void()>;

class ServerWait {
public:
    virtual ~ServerWait() = default;
    // Runs work and returns once it has ended: false when the user cancelled it (whatever the work made
    // of that), otherwise true, or what the work threw is thrown again here.
    virtual bool Run(const ServerWork& work) = 0;
};

}  // namespace juv
