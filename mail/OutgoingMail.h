// A composed mail once encrypted, in the form it leaves: the message that carries its containers, to be
// sent and filed, queued, or kept as a draft. The user interface holds it without the MIME layer.
#pragma once

#include <memory>

namespace juv {

class MimeMessage;
class TEmail;

class OutgoingMail {
public:
    // The encrypted mail's message, its containers read (TEmail::ToIdMessage): throws MailError when
    // one cannot be read.
    explicit OutgoingMail(const TEmail& encrypted);
    ~OutgoingMail();
    OutgoingMail(OutgoingMail&&) noexcept;
    OutgoingMail& operator=(OutgoingMail&&) noexcept;

    const MimeMessage& Message() const;

private:
    std::unique_ptr<MimeMessage> message_;
};

}  // namespace juv
