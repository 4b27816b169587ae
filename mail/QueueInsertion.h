// The queue's row of a mail sent at once (SendNow), inserted already claimed on a thread of its own, so
// that its commit's flush overlaps the SMTP connection's handshake. Until the row is committed the queue
// is that thread's alone: its maker touches the queue again only once Wait or Mail has returned or thrown.
#pragma once

#include <future>
#include <memory>

#include "mail/LaterQueue.h"

namespace juv {

class MimeMessage;
class TEmail;

class QueueInsertion {
public:
    // Starts inserting the message, which carries its Message-ID, claimed for this run. The queue and
    // the message must outlive the object.
    QueueInsertion(TLaterEmailMan& queue, const MimeMessage& message);
    // Waits for the insertion's end.
    ~QueueInsertion();
    QueueInsertion(const QueueInsertion&) = delete;
    QueueInsertion& operator=(const QueueInsertion&) = delete;

    // Waits until the row is committed; throws MailError with the queue's text when it could not go in.
    // From any thread.
    void Wait() const;
    // Waits, then the row's mail as the queue loads it, or throws MailError with the queue's text. On
    // the maker's thread only.
    const TEmail& Mail();

private:
    TLaterEmailMan& queue_;
    const MimeMessage& message_;
    std::shared_future<void> committed_;
    std::unique_ptr<TEmail> mail_;
};

}  // namespace juv
