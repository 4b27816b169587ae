/*
 * Builds one mail from the account to the contact, dated now, with the certificate as its single
 * body line, turns it into a MIME message and sends it through SendMail; a SendError is logged,
 * then rethrown.
 */
#include "mail/SmtpCertificateMailer.h"

#include "mail/Email.h"
#include "mail/SendAndFile.h"
#include "platform/DateTime.h"
#include "platform/MimeMessage.h"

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
    MimeMessage message;
    mail.ToIdMessage(message);  // no attachment to read
    // The text body is built here from the mail's lines, each ended by CRLF, e.g. one certificate
    // line "X" gives "X\r\n".
    message.text.emplace();
    for (const std::string& line : mail.GetBody()) *message.text += line + "\r\n";
    try {
        SendMail(log_, accounts_, message, timeouts_);
    } catch (const SendError& e) {
        log_.Log(e.what());
        throw;
    }
}

}  // namespace juv
