#include "mail/QueueInsertion.h"

#include "mail/Email.h"
#include "platform/Exception.h"
#include "platform/MimeMessage.h"

namespace juv {

QueueInsertion::QueueInsertion(TLaterEmailMan& queue, const MimeMessage& message)
    : queue_(queue),
      message_(message),
      // Only the insert: the mail is loaded on the maker's thread, whose objects the loading uses.
      committed_(std::async(std::launch::async, [&queue, &message] {
          queue.InsertClaimed(message);
          if (queue.GetError() != 0) throw MailError(queue.GetErrorMessage());
      })) {}

QueueInsertion::~QueueInsertion() { committed_.wait(); }

void QueueInsertion::Wait() const { committed_.get(); }

const TEmail& QueueInsertion::Mail() {
    if (!mail_) {
        Wait();
        std::unique_ptr<TEmail> mail = queue_.LoadQueued(message_.messageId);
        if (queue_.GetError() != 0) throw MailError(queue_.GetErrorMessage());
        mail_ = std::move(mail);
    }
    return *mail_;
}

}  // namespace juv
