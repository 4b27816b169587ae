// What a run could not write to the queue's rows, a full disk for instance, kept for the run's whole
// life by the queue object: the stage a mail's sending reached, so that no later sending in this run
// takes the mail for one the server never had, and the claims it could not give back, so that this
// run's worker may take those mails up again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "mail/QueueStage.h"

namespace juv {

class QueueMemory {
public:
    void KeepStage(int64_t rowId, QueueStage stage) { stages_[rowId] = stage; }
    std::optional<QueueStage> Stage(int64_t rowId) const;
    // The row's stage is written at last.
    void StageWritten(int64_t rowId) { stages_.erase(rowId); }
    const std::map<int64_t, QueueStage>& Stages() const { return stages_; }

    void KeepClaim(int64_t rowId) { claims_.insert(rowId); }
    // Whether this run still holds the row's claim that it could not give back; it is then taken again.
    bool TakeClaim(int64_t rowId) { return claims_.erase(rowId) != 0; }

    // The row is gone.
    void Forget(int64_t rowId);

private:
    std::map<int64_t, QueueStage> stages_;
    std::set<int64_t> claims_;
};

}  // namespace juv
