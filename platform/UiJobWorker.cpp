#include "platform/UiJobWorker.h"

#include <optional>

namespace juv {

UiJobWorker::UiJobWorker(UiDispatcher& dispatcher, std::chrono::milliseconds firstWait, Job job, NextWait nextWait)
    : job_(std::move(job)), nextWait_(std::move(nextWait)), thread_(dispatcher, firstWait, [this] { return RunPass(); }) {}

std::chrono::milliseconds UiJobWorker::RunPass() {
    const std::optional<bool> succeeded = thread_.RunOnUiThread(job_);
    // Stopped: there is no next pass to wait for.
    return succeeded ? nextWait_(*succeeded) : std::chrono::milliseconds::zero();
}

}  // namespace juv
