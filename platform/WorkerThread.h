// The skeleton of the program's workers: a thread that waits, runs a pass, and waits again for as long
// as the pass says, until Stop. A pass may have a job, or a step of its own work, run on the
// user-interface thread, through the dispatcher, and wait until it has run. Stop wakes the thread at
// once, also while it waits for a job: the pass ends without it, and a job that reaches the
// user-interface thread after Stop does nothing, so it never touches objects its owner has deleted
// since. The thread's cancel token (CancelToken.h) is the worker's, which Stop cancels: a pass waiting
// on a server, its name lookup included, ends at once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/CancelToken.h"
#include "platform/UiDispatcher.h"

namespace juv {

// Thrown by RunStepOnUiThread once the worker is stopped, to end the pass. Not a std::exception: no
// handling of a pass's failures holds it back.
struct WorkerStopped {};

class WorkerThread {
public:
    // One pass, on the worker's thread: the wait before the next one. It handles its own failures.
    using Pass = std::function<std::chrono::milliseconds()>;
    // A job for the user-interface thread: whether it succeeded. An exception is a failure, and is
    // dropped (the job logs what it needs to).
    using UiJob = std::function<bool()>;
    // A step of a pass for the user-interface thread, whose exception is the pass's.
    using UiStep = std::function<void()>;

    // The dispatcher must outlive the worker. The worker waits firstWait before its first pass.
    WorkerThread(UiDispatcher& dispatcher, std::chrono::milliseconds firstWait, Pass pass);
    // Stops the worker and waits for its thread.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; a running or stopped worker stays as it is.
    void Start();
    // Signals the event and cancels the token: the worker ends its wait, its wait for a job, or a pass's
    // wait on a server, and then ends.
    void Stop();
    // Waits until the worker's thread has ended.
    void WaitFor();

    // From a pass: posts the job and waits until it has run; its outcome, or none once the worker is
    // stopped (then the job never runs, or has run on the user-interface thread as Stop came).
    std::optional<bool> RunOnUiThread(UiJob job);
    // From a pass: posts the step and waits until it has run, throwing again what it threw; throws
    // WorkerStopped once the worker is stopped (the step then never runs, or ran whole as Stop came). A
    // step that began before Stop ends before this returns, so it may use the pass's own objects.
    void RunStepOnUiThread(const UiStep& step);

private:
    // What the worker shares with the jobs it posts, which may outlive it.
    struct Shared;

    void Execute();

    UiDispatcher& dispatcher_;
    std::chrono::milliseconds firstWait_;
    Pass pass_;
    std::shared_ptr<Shared> shared_;
    CancelToken cancel_;
    std::thread thread_;
};

}  // namespace juv
