// The mail layer's way of mailing an own certificate: one "[JUV]Certificate" mail to one contact, its
// text body's line 0 the signed certificate text, sent from the account through the account's SMTP
// server. Each contact gets a mail of its own, so no contact learns who else received it.
#pragma once

#include <string>

#include "mail/MailTimeouts.h"
#include "pki/CertificateMailer.h"
#include "services/LogSink.h"
#include "services/SessionPasswordSource.h"

namespace juv {

class AccountManagement;

class SmtpCertificateMailer : public CertificateMailer {
public:
    // The log receives the failures; it, the accounts and the session must outlive the mailer.
    SmtpCertificateMailer(AccountManagement& accounts, LogSink& log, SessionPasswordSource& session,
                          MailTimeouts timeouts = {});

    // An account that is not listed throws its set-up's MailError; a failed sending logs and throws
    // "Could not send message" in the current language.
    void SendCertificate(const std::string& accountAddress, const std::string& contactAddress,
                         const std::string& certificateText) override;

private:
    AccountManagement& accounts_;
    LogSink& log_;
    SessionPasswordSource& session_;
    MailTimeouts timeouts_;
};

}  // namespace juv
