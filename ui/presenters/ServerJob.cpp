/*
 * Runs one ServerWork on its own thread under the job's cancel token and keeps what it throws, so
 * that Finish can rethrow it on the joining thread.
 */
#include "ui/presenters/ServerJob.h"

#include <utility>

namespace juv {

ServerJob::~ServerJob() {
    if (!Running()) return;
    Cancel();
    thread_.join();
}

void ServerJob::Start(ServerWork work, std::function<void()> ended) {
    token_.Reset();
    failure_ = nullptr;
    thread_ = std::thread([this, work = std::move(work), ended = std::move(ended)] {
        const CancelScope scope(token_);
        try {
            work();
        } catch (...) {
            failure_ = std::current_exception();
        }
        if (ended) ended();
    });
}

WaitOutcome ServerJob::Finish() {
    thread_.join();
    const std::exception_ptr failure = std::exchange(failure_, nullptr);
    // After a cancel, a throw counts as the cancel's effect and is dropped, while a return counts
    // as finished too late.
    if (token_.IsCancelled())
        return failure ? WaitOutcome::CancelledBeforeTheEnd : WaitOutcome::FinishedThoughCancelled;
    if (failure) std::rethrow_exception(failure);
    return WaitOutcome::Finished;
}

}  // namespace juv
