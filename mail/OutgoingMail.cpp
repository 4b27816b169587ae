/*
 * Holds an encrypted TEmail's message: the constructor fills a new MimeMessage through
 * ToIdMessage, Message returns it, and moves transfer the owned pointer.
 */
#include "mail/OutgoingMail.h"

#include "mail/Email.h"
#include "platform/MimeMessage.h"

namespace juv {

OutgoingMail::OutgoingMail(const TEmail& encrypted) : message_(std::make_unique<MimeMessage>()) {
    encrypted.ToIdMessage(*message_);
}

OutgoingMail::~OutgoingMail() = default;
OutgoingMail::OutgoingMail(OutgoingMail&&) noexcept = default;
OutgoingMail& OutgoingMail::operator=(OutgoingMail&&) noexcept = default;

const MimeMessage& OutgoingMail::Message() const { return *message_; }

}  // namespace juv
