// One server work on a thread of its own, with the token that cancels it. Deleting a running job
// cancels it and waits for its thread, which the token makes quick.
// The token is the same for every work the job runs, so a connection one work opened and a later one
// uses is cancelled with the later one.
#pragma once

#include <exception>
#include <functional>
#include <thread>

#include "platform/CancelToken.h"
#include "ui/presenters/ServerWait.h"

namespace juv {

class ServerJob {
public:
    ServerJob() = default;
    ~ServerJob();
    ServerJob(const ServerJob&) = delete;
    ServerJob& operator=(const ServerJob&) = delete;

    // Started and not yet finished.
    bool Running() const { return thread_.joinable(); }
    // Starts work on a new thread; ended, when given, runs on that thread once work has ended.
    void Start(ServerWork work, std::function<void()> ended);
    // From any thread.
    void Cancel() { token_.Cancel(); }
    // Waits for the thread; then as ServerWait::Run.
    WaitOutcome Finish();

private:
    CancelToken token_;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace juv
