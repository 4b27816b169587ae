// How far the sending of a queued mail went, as the queue keeps it with the mail's row.
#pragma once

#include <cstdint>

namespace juv {

// Queued: not sent. Sent: through SMTP. Filed: among the sent mails (told by the sent store's
// Message-ID, never kept with a row). Unanswered: the server had the whole mail and its answer never
// came, so it may have taken it: the mail is sent again with its Message-ID, as a queued one.
enum class QueueStage : int64_t { Queued = 0, Sent = 1, Filed = 2, Unanswered = 3 };

// Whether a mail at the stage still goes to the server.
constexpr bool GoesToTheServer(QueueStage stage) {
    return stage == QueueStage::Queued || stage == QueueStage::Unanswered;
}

}  // namespace juv
