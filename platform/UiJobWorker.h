// A periodic worker whose job runs on the user-interface thread: a thread that waits, then posts its
// job through the dispatcher and waits until the job has run (so passes never overlap), then waits
// again for as long as the outcome of the pass says. Stop wakes it at once, also while it waits for its
// job: the worker ends without it, and a job that reaches the user-interface thread after Stop does
// nothing, so it never touches objects its owner has deleted since.
#pragma once

#include <chrono>
#include <functional>

#include "platform/UiDispatcher.h"
#include "platform/WorkerThread.h"

namespace juv {

class UiJobWorker {
public:
    // One pass, on the user-interface thread: whether it succeeded. An exception is a failed pass, and
    // is dropped (the job logs what it needs to).
    using Job = WorkerThread::UiJob;
    // The wait before the next pass, given the outcome of the last one; asked on the worker's thread.
    using NextWait = std::function<std::chrono::milliseconds(bool succeeded)>;

    // The dispatcher must outlive the worker. The worker waits firstWait before its first pass. The
    // worker stops and waits for its thread when it is deleted.
    UiJobWorker(UiDispatcher& dispatcher, std::chrono::milliseconds firstWait, Job job, NextWait nextWait);
    UiJobWorker(const UiJobWorker&) = delete;
    UiJobWorker& operator=(const UiJobWorker&) = delete;

    // Starts the thread; a running or stopped worker stays as it is.
    void Start() { thread_.Start(); }
    // Signals the event: the worker ends its wait, or its wait for the job, and then ends.
    void Stop() { thread_.Stop(); }
    // Waits until the worker's thread has ended.
    void WaitFor() { thread_.WaitFor(); }

private:
    // Has the job run and gives the wait its outcome calls for.
    std::chrono::milliseconds RunPass();

    Job job_;
    NextWait nextWait_;
    WorkerThread thread_;  // last: it stops and ends before the job and the waits go
};

}  // namespace juv
