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
using Clock = std::chrono::steady_clock;

namespace {

// Names of 127.0.0.1 in the older forms of an IPv4 address, which the resolver answers with another.
const std::vector<std::string> kNumericNames = {"127.1", "0x7f.0.0.1", "2130706433", "017700000001"};

class DnsResolverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<std::string> zone = {"example.test=mx1.mail.Example.COM,mx2.other.org",
                                         "empty.test=",
                                         "failing.test=!servfail",
                                         "garbled.test=!garbled",
                                         "silent.test=!silent",
                                         "other.example=@127.0.0.1",
                                         std::string(juvtest::kIdnHostAscii) + "=@127.0.0.1",
                                         "xn--mnchen-3ya.test=mx.muenchen.test"};
        for (const std::string& name : kNumericNames) zone.push_back(name + "=@127.0.0.2");
        peer_ = new juvtest::DnsPeer(zone);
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
    EXPECT_EQ(LookupMx("m\u00fcnchen.test"), Hosts{"mx.muenchen.test"}) << "asked in its ASCII form";
}

TEST_F(DnsResolverTest, ANameWithoutRecordOrThatDoesNotExistGivesNoExchanger) {
    EXPECT_EQ(LookupMx("empty.test"), Hosts{});
    EXPECT_EQ(LookupMx("unknown.test"), Hosts{});
}

TEST_F(DnsResolverTest, FailedLookupsThrow) {
    const struct {
        const char* name;
        std::chrono::milliseconds wait;
    } cases[] = {
        {"failing.test", kLookupWait},   {"garbled.test", kLookupWait}, {"silent.test", 300ms},
        {"two..dots.test", kLookupWait}, {"\xff.test", kLookupWait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            LookupMx(c.name, Clock::now() + c.wait);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("The DNS lookup failed: ")) << e.what();
        }
    }
}

// Every lookup has a deadline, an exchangers' lookup given none that of a lookup before a connection.
TEST_F(DnsResolverTest, AnExchangersLookupEndsAtItsDeadline) {
    const auto start = Clock::now();
    EXPECT_THROW(LookupMx("silent.test"), Exception);
    EXPECT_LT(Clock::now() - start, kLookupWait + 5s);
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

// How a connection ended: "connected", "certificate refused", or what it threw otherwise.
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

// The three clients, each connecting to a server of the host and port with connect time-out.
struct Client {
    const char* name;
    std::string greeting;
    juvtest::MailTestServer::Script script;
    std::function<void(const std::string& host, uint16_t port, std::chrono::milliseconds timeout)> connect;
};

std::vector<Client> Clients() {
    return {
        {"TLS connection", "hello\r\n", [](const std::string&) { return juvtest::MailTestServer::Reply{}; },
         [](const std::string& host, uint16_t port, std::chrono::milliseconds timeout) {
             TlsConnection connection;
             connection.Open(host, port, timeout, 20s);
             connection.StartTls();
             std::string line;
             connection.ReadLine(line, 100);
         }},
        {"SMTP", "220 ready\r\n", juvtest::SmtpScript(""),
         [](const std::string& host, uint16_t port, std::chrono::milliseconds timeout) {
             auto settings = juvtest::LocalSettings<SmtpSettings>(port, MailTls::Implicit);
             settings.host = host;
             settings.connectTimeout = timeout;
             SmtpSender(settings).Verify();
         }},
        {"HTTPS", "",
         [](const std::string& line) {
             return line.empty() ? juvtest::MailTestServer::Reply{"HTTP/1.1 204 No Content\r\n\r\n", false, true}
                                 : juvtest::MailTestServer::Reply{};
         },
         [](const std::string& host, uint16_t port, std::chrono::milliseconds timeout) {
             const std::string inUrl = host.find(':') != std::string::npos ? "[" + host + "]" : host;
             HttpClient({.connectTimeout = timeout, .totalTimeout = 60s})
                 .Get("https://" + inUrl + ":" + std::to_string(port) + "/");
         }},
    };
}

// The environment of a connection straight to the test's servers, which the test CA vouches for.
juvtest::ScopedEnvironment Straight(const juvtest::TestCertificates& certs) {
    return juvtest::ScopedEnvironment({{"JUV_CA_FILE", certs.caFile},
                                       {"https_proxy", std::nullopt},
                                       {"HTTPS_PROXY", std::nullopt},
                                       {"all_proxy", std::nullopt},
                                       {"ALL_PROXY", std::nullopt}});
}

// Each client reaches the server at the address the name's lookup gave (other.example and the ASCII
// form of the internationalised name are known to the deployment's resolver only), or at the IPv6
// address given, and checks the server's certificate against that name or address.
TEST_F(DnsResolverTest, EveryClientConnectsToEachFormOfServerNameAndChecksItsCertificate) {
    const juvtest::TestCertificates& certs = juvtest::TestCertificates::Get();
    const juvtest::ScopedEnvironment environment = Straight(certs);
    const struct {
        std::string host;
        bool ipv6;
        std::string cert, key;            // for that host
        std::string otherCert, otherKey;  // for another
    } hosts[] = {
        {"other.example", false, certs.otherHostCert, certs.otherHostKey, certs.localhostCert, certs.localhostKey},
        {juvtest::kIdnHost, false, certs.idnHostCert, certs.idnHostKey, certs.localhostCert, certs.localhostKey},
        {"::1", true, certs.localhostCert, certs.localhostKey, certs.otherHostCert, certs.otherHostKey},
    };
    for (const Client& client : Clients()) {
        for (const auto& host : hosts) {
            for (const bool itsCertificate : {true, false}) {
                SCOPED_TRACE(std::string(client.name) + ", " + host.host +
                             (itsCertificate ? ", its certificate" : ", another's certificate"));
                juvtest::MailTestServer::Options options;
                options.tlsAtOnce = true;
                options.ipv6 = host.ipv6;
                options.certFile = itsCertificate ? host.cert : host.otherCert;
                options.keyFile = itsCertificate ? host.key : host.otherKey;
                options.greeting = client.greeting;
                options.script = client.script;
                juvtest::MailTestServer server(options);
                EXPECT_EQ(Outcome([&] { client.connect(host.host, server.port(), 20s); }),
                          itsCertificate ? "connected" : "certificate refused");
            }
        }
    }
}

// A name that spells an IPv4 address in an older form is that address for every client, whatever the
// resolver would answer (another address here, where nothing listens): each connects to it and checks
// the certificate against it, as libcurl reads the name.
TEST_F(DnsResolverTest, EveryClientTakesANameEndingInANumberForTheAddressItSpells) {
    const juvtest::TestCertificates& certs = juvtest::TestCertificates::Get();
    const juvtest::ScopedEnvironment environment = Straight(certs);
    for (const Client& client : Clients()) {
        for (const std::string& name : kNumericNames) {
            for (const bool itsCertificate : {true, false}) {
                SCOPED_TRACE(std::string(client.name) + ", " + name +
                             (itsCertificate ? ", a certificate of 127.0.0.1" : ", another's certificate"));
                juvtest::MailTestServer::Options options;
                options.tlsAtOnce = true;
                options.certFile = itsCertificate ? certs.localhostCert : certs.otherHostCert;
                options.keyFile = itsCertificate ? certs.localhostKey : certs.otherHostKey;
                options.greeting = client.greeting;
                options.script = client.script;
                juvtest::MailTestServer server(options);
                EXPECT_EQ(Outcome([&] { client.connect(name, server.port(), 20s); }),
                          itsCertificate ? "connected" : "certificate refused");
            }
        }
    }
}

// A name that is not a host name (RFC 1123: letters, digits and inner hyphens in each label) is refused
// by every client before any lookup: libcurl would read one that begins with "-" as the removal of the
// addresses we hand it, and look the name up itself, past any cancel. So is a name ending in a number
// that spells no IPv4 address.
TEST_F(DnsResolverTest, EveryClientRefusesANameThatIsNotAHostNameBeforeAnyLookup) {
    const juvtest::ScopedEnvironment environment = Straight(juvtest::TestCertificates::Get());
    for (const Client& client : Clients()) {
        for (const char* name : {"-smtp.example", "smtp-.example", "smtp_1.example", "1.2.3.256"}) {
            SCOPED_TRACE(std::string(client.name) + ", " + name);
            juvtest::SilentResolver silent;
            const juvtest::ScopedEnvironment resolver({{"JUV_DNS_RESOLVER", silent.Address()}});
            const std::string outcome = Outcome([&] { client.connect(name, 465, 1s); });
            EXPECT_NE(outcome.find("\"" + std::string(name) + "\" is not a valid host name"), std::string::npos)
                << outcome;
            EXPECT_FALSE(silent.AwaitQuery([] { return true; })) << "a lookup";
        }
    }
}

}  // namespace

}  // namespace JUV_TEST_FILE
