/*
 * Looks up a row's kept stage, none when nothing is kept, and drops a gone row's stage and claim
 * together.
 */
#include "mail/QueueMemory.h"

namespace juv {

std::optional<QueueStage> QueueMemory::Stage(int64_t rowId) const {
    const auto kept = stages_.find(rowId);
    if (kept == stages_.end()) return std::nullopt;
    return kept->second;
}

void QueueMemory::Forget(int64_t rowId) {
    stages_.erase(rowId);
    claims_.erase(rowId);
}

}  // namespace juv
