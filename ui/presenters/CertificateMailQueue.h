// The certificate mails a store asks for, kept to go out later through the real mailer: the store is
// read on the user-interface thread, and only the sending waits on a server away from it.
#pragma once

#include <string>
#include <vector>

#include "pki/CertificateMailer.h"

namespace juv {

class CertificateMailQueue : public CertificateMailer {
public:
    void SendCertificate(const std::string& accountAddress, const std::string& contactAddress,
                         const std::string& certificateText) override {
        mails_.push_back({accountAddress, contactAddress, certificateText});
    }

    // In the order they were asked for; the mailer's exceptions reach the caller.
    void SendThrough(CertificateMailer& mailer) const {
        for (const Mail& mail : mails_) mailer.SendCertificate(mail.account, mail.contact, mail.text);
    }

private:
    struct Mail {
        std::string account, contact, text;
    };
    std::vector<Mail> mails_;
};

}  // namespace juv
