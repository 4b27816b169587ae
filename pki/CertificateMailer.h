// How an own certificate reaches a contact: a mail with the subject "[JUV]Certificate" whose body is
// one line, the signed certificate text, sent from the account through its SMTP server. The mail layer
// implements it; the certificate store only decides what is sent to whom.
#pragma once

#include <string>
#include <string_view>

namespace juv {

inline constexpr std::string_view kCertificateMailSubject = "[JUV]Certificate";

class CertificateMailer {
public:
    virtual ~CertificateMailer() = default;

    // Sends one certificate mail from the account to the contact. A failure throws Exception carrying
    // the text to show (the account without SMTP settings, or "Could not send message").
    virtual void SendCertificate(const std::string& accountAddress, const std::string& contactAddress,
                                 const std::string& certificateText) = 0;
};

}  // namespace juv
