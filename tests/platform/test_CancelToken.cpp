// A cancel from another thread ends a wait on a server that never answers: the TCP connect, the
// read, the TLS handshake, the IMAP greeting and the SMTP greeting, and the name lookup of every kind
// of server when the resolver never answers. The time-outs are a minute, so only the cancel can end
// the wait, with the Cancelled kind.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <vector>

#include "MailTestServer.h"
#include "platform/CancelToken.h"
#include "platform/DnsResolver.h"
#include "platform/FileDescriptor.h"
#include "platform/HttpClient.h"
#include "platform/ImapClient.h"
#include "platform/SmtpSender.h"
#include "platform/TlsConnection.h"
#include "platform/TransportError.h"
#include "support/LookupPeers.h"

namespace JUV_TEST_FILE {

namespace {

using juv::CancelToken;
using juv::MailTls;
using juv::TransportError;
using juvtest::MailTestServer;
using namespace std::chrono_literals;

constexpr auto kLongWait = 60s;

// Runs the wait on a thread of its own, whose token the given one is, cancels it from this thread, and
// gives the kind it ended with.
std::optional<TransportError::Kind> KindAfterCancel(const std::function<void(const CancelToken&)>& wait) {
    CancelToken token;
    auto ended = std::async(std::launch::async, [&]() -> std::optional<TransportError::Kind> {
        const juv::CancelScope scope(token);
        try {
            wait(token);
        } catch (const TransportError& e) {
            return e.kind();
        }
        return std::nullopt;
    });
    token.Cancel();
    return ended.get();
}

void ReadALine(uint16_t port, const CancelToken& token, bool tls) {
    juv::TlsConnection connection;
    connection.Open("127.0.0.1", port, kLongWait, kLongWait, &token);
    if (tls) connection.StartTls();
    std::string line;
    connection.ReadLine(line, 100);
}

void ConnectImap(uint16_t port, const CancelToken& token, MailTls tls) {
    auto settings = juvtest::LocalSettings<juv::ImapSettings>(port, tls);
    settings.readTimeout = settings.connectTimeout = kLongWait;
    settings.cancel = &token;
    juv::ImapClient(settings).Connect();
}

void VerifySmtp(uint16_t port, const CancelToken* token) {
    auto settings = juvtest::LocalSettings<juv::SmtpSettings>(port, MailTls::StartTls);
    settings.readTimeout = settings.connectTimeout = kLongWait;
    settings.cancel = token;
    juv::SmtpSender(settings).Verify();
}

// Runs the lookup on a thread of its own, whose token the given one is, cancels it from this thread
// once the resolver has its query, and says how it ended: "cancelled", or what it threw otherwise.
std::string OutcomeOfCancelledLookup(const juvtest::SilentResolver& resolver,
                                     const std::function<void(const CancelToken&)>& lookup) {
    CancelToken token;
    auto ended = std::async(std::launch::async, [&]() -> std::string {
        const juv::CancelScope scope(token);
        try {
            lookup(token);
        } catch (const TransportError& e) {
            return e.kind() == TransportError::Kind::Cancelled ? "cancelled" : e.what();
        } catch (const juv::HttpException& e) {
            return e.failure() == juv::HttpFailure::Stopped ? "cancelled" : e.what();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no failure";
    });
    if (resolver.AwaitQuery([&] { return ended.wait_for(0s) == std::future_status::ready; })) token.Cancel();
    return ended.get();
}

// A listener whose queue is full: a connect to it waits for ever.
class FullListener {
public:
    FullListener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_.get(), 0) != 0 ||
            getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no listener on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            queued_.emplace_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
            connect(queued_.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    uint16_t port() const { return port_; }

private:
    juv::FileDescriptor fd_;
    uint16_t port_ = 0;
    std::vector<juv::FileDescriptor> queued_;
};

TEST(CancelToken, IsLevelTriggeredUntilReset) {
    CancelToken token;
    EXPECT_FALSE(token.IsCancelled());
    token.Cancel();
    token.Cancel();
    EXPECT_TRUE(token.IsCancelled());
    EXPECT_TRUE(token.IsCancelled());
    token.Reset();
    EXPECT_FALSE(token.IsCancelled());

    EXPECT_EQ(CancelToken::OfThisThread(), nullptr);
    {
        const juv::CancelScope scope(token);
        EXPECT_EQ(CancelToken::OfThisThread(), &token);
    }
    EXPECT_EQ(CancelToken::OfThisThread(), nullptr);
}

TEST(CancelToken, EndsEveryWaitOnASilentServer) {
    MailTestServer silent(MailTestServer::Silent());
    FullListener full;
    const struct {
        const char* name;
        std::function<void(const CancelToken&)> wait;
    } cases[] = {
        {"plain read", [&](const CancelToken& t) { ReadALine(silent.port(), t, false); }},
        {"TLS handshake", [&](const CancelToken& t) { ReadALine(silent.port(), t, true); }},
        {"connect", [&](const CancelToken& t) { ReadALine(full.port(), t, false); }},
        {"IMAP greeting", [&](const CancelToken& t) { ConnectImap(silent.port(), t, MailTls::StartTls); }},
        {"IMAP handshake", [&](const CancelToken& t) { ConnectImap(silent.port(), t, MailTls::Implicit); }},
        {"SMTP greeting", [&](const CancelToken& t) { VerifySmtp(silent.port(), &t); }},
        // With no token of its own a connection takes its thread's.
        {"SMTP greeting, the thread's token", [&](const CancelToken&) { VerifySmtp(silent.port(), nullptr); }},
        {"plain read, the thread's token",
         [&](const CancelToken&) {
             juv::TlsConnection connection;
             connection.Open("127.0.0.1", silent.port(), kLongWait, kLongWait);
             std::string line;
             connection.ReadLine(line, 100);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KindAfterCancel(c.wait), TransportError::Kind::Cancelled);
    }
}

TEST(CancelToken, EndsEveryNameLookupOnASilentResolver) {
    const struct {
        const char* name;
        std::function<void(const CancelToken&)> lookup;
    } cases[] = {
        {"IMAP server",
         [](const CancelToken& t) { juv::TlsConnection().Open("imap.silent.test", 993, kLongWait, kLongWait, &t); }},
        {"SMTP server, the thread's token",
         [](const CancelToken&) {
             juv::SmtpSettings settings{.host = "smtp.silent.test", .port = 465, .tls = MailTls::Implicit};
             settings.readTimeout = settings.connectTimeout = kLongWait;
             juv::SmtpSender(settings).Verify();
         }},
        {"HTTPS server, the thread's token",
         [](const CancelToken&) {
             juv::HttpClient({.connectTimeout = kLongWait, .totalTimeout = kLongWait})
                 .Fetch("https://www.silent.test/");
         }},
        {"mail exchangers, the thread's token",
         [](const CancelToken&) { juv::LookupMx("silent.test", std::chrono::steady_clock::now() + kLongWait); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A resolver of its own, which no earlier case's query reached; straight, never through a proxy.
        juvtest::SilentResolver resolver;
        const juvtest::ScopedEnvironment environment({{"JUV_DNS_RESOLVER", resolver.Address()},
                                                      {"https_proxy", std::nullopt},
                                                      {"HTTPS_PROXY", std::nullopt},
                                                      {"all_proxy", std::nullopt},
                                                      {"ALL_PROXY", std::nullopt}});
        EXPECT_EQ(OutcomeOfCancelledLookup(resolver, c.lookup), "cancelled");
    }
}

}  // namespace

}  // namespace JUV_TEST_FILE
