// Sends mail through SMTP with libcurl: implicit TLS or a STARTTLS that must succeed, the shared
// TLS policy (TlsSettings.h), AUTH when a user is set, an explicit envelope (so Bcc recipients
// receive the mail without appearing in its headers), time-outs, and the server's own reply in
// every failure (TransportError), and an end on request (CancelToken). Addresses that could break a
// protocol line throw ArgumentError; a host that is not a host name (HostName.h) throws TransportError
// (Connect) before any lookup. No copy of the password outlives its use unwiped (CurlLibrary.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/SecureMemory.h"
#include "platform/TlsSettings.h"

namespace juv {

class CancelToken;

struct SmtpSettings {
    std::string host;  // a host name, an internationalised one too, or an IPv4 or IPv6 address
    uint16_t port = 0;
    MailTls tls = MailTls::StartTls;
    std::string user;  // empty: no AUTH
    Wiped<std::string> password;
    std::chrono::milliseconds connectTimeout{10000};  // for the name lookup, then for the connection
    // Longest wait for one server reply or for progress while sending (about a second more at most);
    // zero or negative: libcurl's own limits only.
    std::chrono::milliseconds readTimeout{60000};
    // Longest wait, with a read time-out set, for the one reply to the end of the mail's data, which a
    // server may give only once it has scanned the mail (whole seconds); shorter: readTimeout.
    std::chrono::milliseconds dataEndTimeout{0};
    // Ends the server's name lookup at once and the transfer within about a second, once cancelled;
    // must outlive it. None: the thread's.
    const CancelToken* cancel = nullptr;
};

class SmtpSender {
public:
    explicit SmtpSender(SmtpSettings settings);

    // Connects, makes TLS, logs in when a user is set, and leaves: checks the settings.
    void Verify();
    // Sends the message (its bytes with CRLF line ends, as MimeMessage writes them) from the
    // envelope sender to every recipient.
    void Send(const std::string& from, const std::vector<std::string>& recipients, std::string_view message);
    // The same with the message's size bytes given by read as the upload asks for them: read fills up
    // to its capacity, fewer only at the end. What read throws ends the sending and is thrown again.
    using Reader = std::function<size_t(char* out, size_t capacity)>;
    void Send(const std::string& from, const std::vector<std::string>& recipients, uint64_t size, const Reader& read);

private:
    SmtpSettings settings_;
};

}  // namespace juv
