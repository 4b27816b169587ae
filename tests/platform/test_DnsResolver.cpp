#include "platform/DnsResolver.h"

#include "MailTestServer.h"
#include "platform/Exception.h"
#include "platform/HttpClient.h"
#include "platform/SmtpSender.h"
#include "platform/TlsConnection.h"
#include "platform/TransportError.h"
#include "support/LookupPeers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace JUV_TEST_FILE {

using namespace juv;
using namespace std::chrono_literals;
using Hosts = std::vector<std::string>;

namespace {

class DnsResolverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        peer_ = new juvtest::DnsPeer({"example.test=mx1.mail.Example.COM,mx2.other.org",
                                      "empty.test=", "failing.test=!servfail", "garbled.test=!garbled",
                                      "silent.test=!silent", "other.example=@127.0.0.1"});
    }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }

    static juvtest::DnsPeer* peer_;
    juvtest::ScopedEnvironment resolver_{{{"JUV_DNS_RESOLVER", peer_->Address()}}};
};

juvtest::DnsPeer* DnsResolverTest::peer_ = nullptr;

TEST_F(DnsResolverTest, ExchangersComeInTheAnswersOrderWhateverTheirPreferences) {
    // mx1 carries the larger preference value, so an order by preference would put it last.
    EXPECT_EQ(LookupMx("example.test"), (Hosts{"mx1.mail.Example.COM", "mx2.other.org"}));
    EXPECT_EQ(LookupMx("EXAMPLE.test"), (Hosts{"mx1.mail.Example.COM", "mx2.other.org"}));
}

TEST_F(DnsResolverTest, ANameWithoutRecordOrThatDoesNotExistGivesNoExchanger) {
    EXPECT_EQ(LookupMx("empty.test"), Hosts{});
    EXPECT_EQ(LookupMx("unknown.test"), Hosts{});
}

TEST_F(DnsResolverTest, FailedLookupsThrow) {
    const struct {
        const char* name;
        DnsOptions options;
    } cases[] = {
        {"failing.test", {}},
        {"garbled.test", {}},
        {"silent.test", {300ms, 1}},
        {"two..dots.test", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            LookupMx(c.name, c.options);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("The DNS lookup failed: ")) << e.what();
        }
    }
}

TEST_F(DnsResolverTest, AResolverValueThatIsNotAnAddressIsRefused) {
    juvtest::ScopedEnvironment wrong({{"JUV_DNS_RESOLVER", "resolver.example:53"}});
    EXPECT_THROW(LookupMx("example.test"), Exception);
}

// The host's addresses as "address:port", IPv6 ones within brackets.
std::vector<std::string> TextOf(const std::vector<HostAddress>& addresses) {
    std::vector<std::string> found;
    for (const HostAddress& address : addresses) {
        char text[INET6_ADDRSTRLEN] = {};
        if (address.address.ss_family == AF_INET6) {
            const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address.address);
            inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text);
            found.push_back("[" + std::string(text) + "]:" + std::to_string(ntohs(ipv6.sin6_port)));
        } else {
            const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address.address);
            inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
            found.push_back(std::string(text) + ":" + std::to_string(ntohs(ipv4.sin_port)));
        }
    }
    return found;
}

TEST_F(DnsResolverTest, HostAddressesComeFromTheNumericFormOrTheHostsFileWithoutAQuery) {
    juvtest::SilentResolver silent;
    const juvtest::ScopedEnvironment environment({{"JUV_DNS_RESOLVER", silent.Address()}});
    // A query would wait on the silent resolver until the deadline, and fail.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    EXPECT_EQ(TextOf(ResolveHost("127.0.0.1", 8080, deadline)), Hosts{"127.0.0.1:8080"});
    EXPECT_EQ(TextOf(ResolveHost("::1", 993, deadline)), Hosts{"[::1]:993"});
    const Hosts local = TextOf(ResolveHost("localhost", 80, deadline));
    EXPECT_NE(std::find(local.begin(), local.end(), "127.0.0.1:80"), local.end());
    EXPECT_FALSE(silent.AwaitQuery([] { return true; }));
}

// The kind a failed lookup of the host throws.
std::optional<TransportError::Kind> FailureOf(const std::string& host, std::chrono::steady_clock::time_point deadline) {
    try {
        ResolveHost(host, 80, deadline);
    } catch (const TransportError& e) {
        return e.kind();
    }
    return std::nullopt;
}

TEST_F(DnsResolverTest, AHostWithoutAddressOrAnswerThrowsAndTheWaitEndsAtTheDeadline) {
    for (const char* name : {"unknown.test", "example.test", "failing.test"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FailureOf(name, std::chrono::steady_clock::now() + 60s), TransportError::Kind::Connect);
    }
    // Only the deployment's resolver keeps silent: the system's would say at once that the name is unknown.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureOf("silent.test", start + 500ms), TransportError::Kind::Timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// How a connection to a server whose certificate may name other.example ended: "connected", or why not.
std::string Outcome(const std::function<void()>& connect) {
    try {
        connect();
    } catch (const TransportError& e) {
        return e.kind() == TransportError::Kind::Tls ? "certificate refused" : e.what();
    } catch (const HttpException& e) {
        return e.failure() == HttpFailure::Certificate ? "certificate refused" : e.what();
    }
    return "connected";
}

// other.example is known to the deployment's resolver only: each client reaches the server at the
// address the lookup gave, and checks the server's certificate against that name.
TEST_F(DnsResolverTest, EveryClientConnectsToTheLookedUpAddressAndChecksTheName) {
    const juvtest::TestCertificates& certs = juvtest::TestCertificates::Get();
    const juvtest::ScopedEnvironment environment({{"JUV_CA_FILE", certs.caFile},
                                                  {"https_proxy", std::nullopt},
                                                  {"HTTPS_PROXY", std::nullopt},
                                                  {"all_proxy", std::nullopt},
                                                  {"ALL_PROXY", std::nullopt}});
    const struct {
        const char* name;
        std::string greeting;
        juvtest::MailTestServer::Script script;
        std::function<void(uint16_t port)> connect;
    } clients[] = {
        {"TLS connection", "hello\r\n", [](const std::string&) { return juvtest::MailTestServer::Reply{}; },
         [](uint16_t port) {
             TlsConnection connection;
             connection.Open("other.example", port, 20s, 20s);
             connection.StartTls();
             std::string line;
             connection.ReadLine(line, 100);
         }},
        {"SMTP", "220 other.example ready\r\n", juvtest::SmtpScript(""),
         [](uint16_t port) {
             auto settings = juvtest::LocalSettings<SmtpSettings>(port, MailTls::Implicit);
             settings.host = "other.example";
             SmtpSender(settings).Verify();
         }},
        {"HTTPS", "",
         [](const std::string& line) {
             return line.empty() ? juvtest::MailTestServer::Reply{"HTTP/1.1 204 No Content\r\n\r\n", false, true}
                                 : juvtest::MailTestServer::Reply{};
         },
         [](uint16_t port) {
             HttpClient({.connectTimeout = 20s, .totalTimeout = 60s})
                 .Get("https://other.example:" + std::to_string(port) + "/");
         }},
    };
    for (const auto& client : clients) {
        for (const bool itsName : {true, false}) {
            SCOPED_TRACE(std::string(client.name) + (itsName ? ", its name" : ", localhost's certificate"));
            juvtest::MailTestServer::Options options;
            options.tlsAtOnce = true;
            options.certFile = itsName ? certs.otherHostCert : certs.localhostCert;
            options.keyFile = itsName ? certs.otherHostKey : certs.localhostKey;
            options.greeting = client.greeting;
            options.script = client.script;
            juvtest::MailTestServer server(options);
            EXPECT_EQ(Outcome([&] { client.connect(server.port()); }), itsName ? "connected" : "certificate refused");
        }
    }
}

}  // namespace

}  // namespace JUV_TEST_FILE
