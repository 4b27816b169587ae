#include "platform/WorkerThread.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "platform/AutoResetEvent.h"

namespace juv {

struct WorkerThread::Shared {
    AutoResetEvent event;  // Stop, and the end of a job
    std::atomic<bool> terminated{false};
    std::atomic<bool> succeeded{false};  // the outcome of the one job a pass waits for
};

WorkerThread::WorkerThread(UiDispatcher& dispatcher, std::chrono::milliseconds firstWait, Pass pass)
    : dispatcher_(dispatcher), firstWait_(firstWait), pass_(std::move(pass)), shared_(std::make_shared<Shared>()) {}

WorkerThread::~WorkerThread() {
    Stop();
    WaitFor();
}

void WorkerThread::Start() {
    if (thread_.joinable() || shared_->terminated) return;
    thread_ = std::thread([this] { Execute(); });
}

void WorkerThread::Stop() {
    shared_->terminated = true;
    cancel_.Cancel();
    shared_->event.Set();
}

void WorkerThread::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void WorkerThread::Execute() {
    const CancelScope scope(cancel_);
    // Outside a job's wait only Stop signals the event.
    for (auto wait = firstWait_; !shared_->terminated && !shared_->event.WaitFor(wait);) wait = pass_();
}

std::optional<bool> WorkerThread::RunOnUiThread(UiJob job) {
    // Stop's signal may already have been taken by an earlier wait of this pass.
    if (shared_->terminated) return std::nullopt;
    shared_->succeeded = false;
    dispatcher_.Post([shared = shared_, job = std::move(job)] {
        if (!shared->terminated) {
            try {
                shared->succeeded = job();
            } catch (...) {
                // A failed job: nothing crosses into the user interface's loop.
            }
        }
        shared->event.Set();
    });
    shared_->event.Wait();
    if (shared_->terminated) return std::nullopt;
    return shared_->succeeded.load();
}

void WorkerThread::RunStepOnUiThread(const UiStep& step) {
    struct Posted {
        std::mutex running;  // held while the step runs
        std::exception_ptr failure;
    };
    const auto posted = std::make_shared<Posted>();
    const std::optional<bool> ran = RunOnUiThread([shared = shared_, posted, &step] {
        const std::lock_guard lock(posted->running);
        // Stop may have come since the job began, and the pass gone on without the step.
        if (shared->terminated) return false;
        try {
            step();
        } catch (...) {
            posted->failure = std::current_exception();
        }
        return true;
    });
    // A step under way as Stop came from another thread uses the pass's objects: it ends first.
    const std::lock_guard lock(posted->running);
    if (!ran) throw WorkerStopped{};
    // Taken out of the shared state, the failure is released on this thread, the last to read it.
    if (posted->failure) std::rethrow_exception(std::exchange(posted->failure, nullptr));
}

}  // namespace juv
