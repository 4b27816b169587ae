// Small servers on 127.0.0.1 that misbehave on purpose (a certificate nobody trusts, a wrong host
// name, no STARTTLS, silence), for the tests that check a client fails before it gives anything
// away. Each records every byte the client sent (decrypted, once TLS is up).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/TlsSettings.h"

namespace juvtest {

// An internationalised server name, as a user types it, and its ASCII form (IDNA 2008).
inline constexpr const char* kIdnHost = "b\u00fccher.example";
inline constexpr const char* kIdnHostAscii = "xn--bcher-kva.example";

// The password the clients offer to these servers: it must never reach them.
inline constexpr const char* kPasswordNobodyMayLearn = "never-leak-this";

// Made once per test process with the openssl command: a CA (tests trust it through JUV_CA_FILE),
// certificates it signed for localhost, 127.0.0.1 and ::1, for another host and for the ASCII form of
// an internationalised name (kIdnHost), and a self-signed certificate for localhost that nobody trusts.
struct TestCertificates {
    std::string caFile;
    std::string localhostCert, localhostKey;
    std::string otherHostCert, otherHostKey;
    std::string idnHostCert, idnHostKey;
    std::string selfSignedCert, selfSignedKey;
    static const TestCertificates& Get();
};

class MailTestServer {
public:
    struct Reply {
        std::string text;
        bool thenTls = false;     // start the TLS handshake once the text is sent (STARTTLS)
        bool thenHangUp = false;  // close the connection at once, without a TLS goodbye
    };
    using Script = std::function<Reply(const std::string& line)>;

    struct Options {
        bool silent = false;     // accept and never say anything
        bool tlsAtOnce = false;  // implicit TLS
        bool ipv6 = false;       // on ::1 rather than 127.0.0.1
        std::string certFile, keyFile;
        int maxTlsVersion = 0;  // 0: any; TLS1_1_VERSION plays an outdated server
        std::string greeting;
        Script script;  // one reply per line received
    };

    // A server that accepts connections and never says anything.
    static Options Silent() {
        Options o;
        o.silent = true;
        return o;
    }

    explicit MailTestServer(Options options);
    ~MailTestServer();
    MailTestServer(const MailTestServer&) = delete;
    MailTestServer& operator=(const MailTestServer&) = delete;

    uint16_t port() const { return port_; }
    std::string Received() const;
    // How many clients have connected so far, and a wait for the next to come.
    int Clients() const;
    void WaitForClient(int count = 1) const;

private:
    void Serve();
    void Handle(int fd);
    void Record(const char* data, size_t n);

    Options options_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> connection_{-1};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::string received_;
    int clients_ = 0;
    mutable std::condition_variable clientCame_;
    std::thread thread_;
};

// A client's settings for one of these servers (ImapSettings, SmtpSettings). Generous time-outs: a
// loaded machine running sanitized builds is slow to shake hands; the time-out tests set their own
// short limits.
template <class Settings>
Settings LocalSettings(uint16_t port, juv::MailTls tls) {
    Settings s;
    s.host = "localhost";
    s.port = port;
    s.tls = tls;
    s.connectTimeout = std::chrono::seconds(20);
    s.readTimeout = std::chrono::seconds(20);
    return s;
}

// An IMAP server offering the given capabilities, answering STARTTLS with startTlsAnswer (after the
// tag; the handshake follows when it begins with "OK"), a synchronising literal with "+", and every
// other command with OK.
MailTestServer::Script ImapScript(std::string capabilities,
                                  std::string startTlsAnswer = "OK Begin TLS negotiation now.");
// The words of a command line, and the UIDs of a set as a client writes it ("1:3,7"), for the
// scripts that answer UID commands.
std::vector<std::string> WordsOf(const std::string& line);
std::vector<uint32_t> UidsOfSet(const std::string& set);
// An SMTP server whose EHLO answer lists the given extensions and that accepts everything.
MailTestServer::Script SmtpScript(std::string extensions);

// What the provider of "gmail" addresses answers a log-in it wants made through its web page.
inline constexpr const char* kBrowserLogInRefusal =
    "[ALERT] Please log in via your web browser: https://support.google.com/mail/accounts/answer/78754 (Failure)";
// An IMAP server behind STARTTLS with a localhost certificate of TestCertificates that refuses every
// LOGIN with the text.
MailTestServer::Options RefusingImapLogin(const std::string& refusal);

}  // namespace juvtest
