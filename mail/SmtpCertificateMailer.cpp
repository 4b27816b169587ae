#include "mail/SmtpCertificateMailer.h"

#include <exception>

#include "mail/Email.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/MimeMessage.h"
#include "services/Language.h"

namespace juv {

SmtpCertificateMailer::SmtpCertificateMailer(AccountManagement& accounts, LogSink& log, SessionPasswordSource& session,
                                             MailTimeouts timeouts)
    : accounts_(accounts), log_(log), session_(session), timeouts_(timeouts) {}

void SmtpCertificateMailer::SendCertificate(const std::string& accountAddress, const std::string& contactAddress,
                                            const std::string& certificateText) {
    TEmail mail(log_, session_);
    mail.SetFrom(accountAddress);
    mail.SetTo({contactAddress});
    mail.SetSubject(std::string(kCertificateMailSubject));
    mail.SetBody({certificateText});
    mail.SetDate(DateTime::Now());
    const SmtpSettings settings = SetupSmtpClient(log_, accounts_, accountAddress, timeouts_);
    try {
        MimeMessage message;
        mail.ToIdMessage(message);
        message.text.emplace();
        for (const std::string& line : mail.GetBody()) *message.text += line + "\r\n";
        // Each sending is one connection, closed when it ends, however it ends.
        SmtpSender(settings).Send(accountAddress, message.EnvelopeRecipients(), message.ToBytes());
    } catch (const std::exception&) {
        const std::string text = CurrentLanguage().Get(Text::sendFailed);
        log_.Log(text);
        throw MailError(text);
    }
}

}  // namespace juv
