// The mail layer's way of mailing an own certificate: one "[JUV]Certificate" mail to one contact, its
// text body's line 0 the signed certificate text, sent from the account through the account's SMTP
// server. Each contact gets a mail of its own, so no contact learns who else received it.
#pragma once

#include <string>

#include "mail/MailClients.h"
#include "pki/CertificateMailer.h"

namespace juv {

class AccountManagement;

class SmtpCertificateMailer : public CertificateMailer {
public:
    // The accounts must outlive the mailer.
    explicit SmtpCertificateMailer(AccountManagement& accounts, MailTimeouts timeouts = {});

    // An account that is not listed throws its set-up's Exception; a failed sending logs and throws
    // "Could not send message" in the current language.
    void SendCertificate(const std::string& accountAddress, const std::string& contactAddress,
                         const std::string& certificateText) override;

private:
    AccountManagement& accounts_;
    MailTimeouts timeouts_;
};

}  // namespace juv
