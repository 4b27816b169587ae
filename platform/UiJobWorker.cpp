#include "platform/UiJobWorker.h"

#include <atomic>

#include "platform/AutoResetEvent.h"

namespace juv {

struct UiJobWorker::Shared {
    explicit Shared(Job j) : job(std::move(j)) {}
    Job job;
    AutoResetEvent event;  // Stop, and the end of a pass
    std::atomic<bool> terminated{false};
    std::atomic<bool> succeeded{false};
};

UiJobWorker::UiJobWorker(UiDispatcher& dispatcher, std::chrono::milliseconds firstWait, Job job, NextWait nextWait)
    : dispatcher_(dispatcher),
      firstWait_(firstWait),
      nextWait_(std::move(nextWait)),
      shared_(std::make_shared<Shared>(std::move(job))) {}

UiJobWorker::~UiJobWorker() {
    Stop();
    WaitFor();
}

void UiJobWorker::Start() {
    if (thread_.joinable() || shared_->terminated) return;
    thread_ = std::thread([this] { Execute(); });
}

void UiJobWorker::Stop() {
    shared_->terminated = true;
    shared_->event.Set();
}

void UiJobWorker::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void UiJobWorker::Execute() {
    std::chrono::milliseconds wait = firstWait_;
    while (!shared_->terminated) {
        if (shared_->event.WaitFor(wait)) continue;  // signalled: stopped
        const bool succeeded = RunPass();
        if (!shared_->terminated) wait = nextWait_(succeeded);
    }
}

bool UiJobWorker::RunPass() {
    shared_->succeeded = false;
    dispatcher_.Post([shared = shared_] {
        if (!shared->terminated) {
            try {
                shared->succeeded = shared->job();
            } catch (...) {
                // A failed pass: nothing crosses into the user interface's loop.
            }
        }
        shared->event.Set();
    });
    shared_->event.Wait();
    return shared_->succeeded;
}

}  // namespace juv
