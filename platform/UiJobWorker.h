// A periodic worker whose job runs on the user-interface thread: a thread that waits, then posts its
// job through the dispatcher and waits until the job has run (so passes never overlap), then waits
// again for as long as the outcome of the pass says. Stop wakes it at once, also while it waits for its
// job: the worker ends without it, and a job that reaches the user-interface thread after Stop does
// nothing, so it never touches objects its owner has deleted since.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/UiDispatcher.h"

namespace juv {

class UiJobWorker {
public:
    // One pass, on the user-interface thread: whether it succeeded. An exception is a failed pass, and
    // is dropped (the job logs what it needs to).
    using Job = std::function<bool()>;
    // The wait before the next pass, given the outcome of the last one; asked on the worker's thread.
    using NextWait = std::function<std::chrono::milliseconds(bool succeeded)>;

    // The dispatcher must outlive the worker. The worker waits firstWait before its first pass.
    UiJobWorker(UiDispatcher& dispatcher, std::chrono::milliseconds firstWait, Job job, NextWait nextWait);
    // Stops the worker and waits for its thread.
    ~UiJobWorker();
    UiJobWorker(const UiJobWorker&) = delete;
    UiJobWorker& operator=(const UiJobWorker&) = delete;

    // Starts the thread; a running or stopped worker stays as it is.
    void Start();
    // Signals the event: the worker ends its wait, or its wait for the job, and then ends.
    void Stop();
    // Waits until the worker's thread has ended.
    void WaitFor();

private:
    // What the worker shares with the job it posts, which may outlive it.
    struct Shared;

    void Execute();
    // Posts the job and waits until it has run or the worker is stopped; the pass's outcome.
    bool RunPass();

    UiDispatcher& dispatcher_;
    std::chrono::milliseconds firstWait_;
    NextWait nextWait_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace juv
