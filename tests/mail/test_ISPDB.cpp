/*
 * Tests the lookup of mail server settings by domain: how an address yields its domain, how
 * answers from a local settings database are read into servers, when the domain of the first mail
 * exchanger is tried instead, and which answers throw or count as not found. The fixture builds
 * one set of peers for the whole suite: a temporary folder of answer files, a TLS setup, a
 * database peer serving those files by route, and a DNS responder. Each test object then points
 * the lookup environment at these peers. The database's request log is shared by all tests, so
 * NewRequests keeps an offset and returns only the requests made since its last call.
 */
#include "mail/ISPDB.h"

#include "platform/Exception.h"
#include "support/LookupPeers.h"

#include <gtest/gtest.h>

#include <memory>

namespace JUV_TEST_FILE {

using namespace juv;
using namespace std::chrono_literals;
using Requests = std::vector<std::string>;

namespace {

// Every rule of the answer in one document: server elements named in any case, child names compared
// exactly, the last of a repeated child counting, and values a server lacks taken from the one before.
constexpr const char* kServers = R"(<?xml version="1.0" encoding="UTF-8"?>
<clientConfig version="1.1">
  <emailProvider id="example.com">
    <domain>example.com</domain>
    <incomingServer type="imap">
      <hostname>imap.example.com</hostname>
      <port>993</port>
      <socketType>SSL</socketType>
      <username>%EMAILADDRESS%</username>
      <authentication>password-cleartext</authentication>
    </incomingServer>
    <INCOMINGSERVER type="IMAP">
      <hostname>starttls.example.com</hostname>
      <port>143</port>
      <socketType>starttls</socketType>
      <username>%EMAILLOCALPART%</username>
      <authentication>password-encrypted</authentication>
      <authentication>OAuth2</authentication>
    </INCOMINGSERVER>
    <incomingServer type="pop3">
      <hostname>pop.example.com</hostname>
      <HostName>ignored.example.com</HostName>
      <port>995</port>
      <socketType>SSL</socketType>
    </incomingServer>
    <!-- a comment between servers -->
    <outgoingServer type="smtp">
      <hostname>%EMAILDOMAIN%</hostname>
      <socketType>plain</socketType>
    </outgoingServer>
    <OutgoingServer>
      <hostname>smtp.example.com</hostname>
      <port>465</port>
    </OutgoingServer>
    <documentation url="https://example.com/help"><descr>not a server</descr></documentation>
  </emailProvider>
</clientConfig>
)";

// The answer reached through the mail exchanger fallback; its single server's host name is what
// the fallback test checks.
constexpr const char* kProvider = R"(<clientConfig><emailProvider>
<incomingServer type="imap"><hostname>imap.provider.example</hostname><port>993</port></incomingServer>
</emailProvider></clientConfig>)";

// Entities that a parser reading the DTD would expand into a file's content or a huge text.
constexpr const char* kDoctype = R"(<?xml version="1.0"?>
<!DOCTYPE clientConfig [
  <!ENTITY secret SYSTEM "file:///etc/passwd">
  <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
  <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
  <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
]>
<clientConfig><emailProvider>
<incomingServer type="imap"><hostname>&secret;</hostname><port>993</port></incomingServer>
<outgoingServer type="smtp"><hostname>&c;</hostname><port>465</port></outgoingServer>
</emailProvider></clientConfig>)";

// A first server that reads well, then a second whose port is the text given.
std::string WithSecondPort(const std::string& port) {
    // The first server has a valid port 993, so a failing second port can be shown to leave the
    // first server in the list.
    return "<clientConfig><emailProvider><incomingServer type=\"imap\"><port>993</port></incomingServer>"
           "<outgoingServer><port>" +
           port + "</port></outgoingServer></emailProvider></clientConfig>";
}

// Index i is served as domain port<i>.test. Only "1" and "65535" are expected to pass. 4294967297
// is 2^32 + 1, which would become 1 if cut to 32 bits, and it must still be refused.
const std::vector<std::string> kPorts = {"1", "65535", "0", "65536", "4294967297", "-1", "abc", "99x", " 25", ""};

// A first server without a port element, and none before it to take one from.
constexpr const char* kNoPort = R"(<clientConfig><emailProvider>
<incomingServer type="imap"><hostname>imap.noport.test</hostname></incomingServer>
<outgoingServer type="smtp"><hostname>smtp.noport.test</hostname><port>465</port></outgoingServer>
</emailProvider></clientConfig>)";

// One database stand-in and one DNS responder for the suite; each test points the lookups at them.
class ISPDBTest : public ::testing::Test {
protected:
    // files_ must exist before Route writes into it, and tls_ must exist before the database peer
    // that takes it.
    static void SetUpTestSuite() {
        files_ = std::make_unique<juvtest::TempDir>();
        std::vector<std::string> routes = {
            Route("example.com", kServers),
            Route("provider.example", kProvider),
            Route("malformed.test", "<clientConfig><emailProvider><incomingServer></emailProvider></clientConfig>"),
            Route("doctype.test", kDoctype),
            Route("noprovider.test", "<clientConfig version=\"1.1\"><other/></clientConfig>"),
            Route("empty.test", ""),
            Route("moved.test", kServers, "301"),
            Route("noport.test", kNoPort),
        };
        // Gives port0.test to port9.test, one for each entry of kPorts.
        for (size_t i = 0; i < kPorts.size(); ++i)
            routes.push_back(Route("port" + std::to_string(i) + ".test", WithSecondPort(kPorts[i])));
        tls_ = std::make_unique<juvtest::TestTls>();
        database_ = std::make_unique<juvtest::AutoconfigPeer>(*tls_, routes);
        // mx1 has the larger preference value: the answer's order counts, not the preferences.
        resolver_ = std::make_unique<juvtest::DnsPeer>(std::vector<std::string>{
            "hosted.test=mx1.mail.Provider.EXAMPLE,mx0.example.com", "Mixed.Case.test=mx.provider.example",
            "nomx.test=", "silent.test=", "single.test=localhost", "elsewhere.test=mx.unknown.example",
            "silentdns.test=!silent"});
    }
    // Destroys in the reverse order of creation, so the database peer goes before the TLS setup it
    // was given.
    static void TearDownTestSuite() {
        resolver_.reset();
        database_.reset();
        tls_.reset();
        files_.reset();
    }

    // Writes the body to <domain>.xml in the temporary folder and returns its route. For example,
    // Route("empty.test", "") gives "/v1.1/empty.test=200:" followed by that file's path.
    static std::string Route(const std::string& domain, const std::string& body, const std::string& status = "200") {
        const std::string file = files_->file(domain + ".xml");
        juvtest::WriteFile(file, juvtest::AsBytes(body));
        return "/v1.1/" + domain + "=" + status + ":" + file;
    }

    // The request targets the database received since the last call.
    static Requests NewRequests() {
        Requests all = database_->Requests();
        Requests fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    // Drops requests left by earlier tests, including late ones, so a test's first NewRequests
    // shows only its own.
    void SetUp() override { NewRequests(); }

    static std::unique_ptr<juvtest::TempDir> files_;
    static std::unique_ptr<juvtest::TestTls> tls_;
    static std::unique_ptr<juvtest::AutoconfigPeer> database_;
    static std::unique_ptr<juvtest::DnsPeer> resolver_;
    static size_t seen_;
    // Built for each test after SetUpTestSuite has run, so the peers it names already exist. It
    // holds the lookup settings for the test's lifetime.
    juvtest::ScopedEnvironment environment_{juvtest::LookupEnvironment(*database_, *resolver_, *tls_)};
};

// Static members need these definitions outside the class. seen_ starts at 0, the start of an
// empty log.
std::unique_ptr<juvtest::TempDir> ISPDBTest::files_;
std::unique_ptr<juvtest::TestTls> ISPDBTest::tls_;
std::unique_ptr<juvtest::AutoconfigPeer> ISPDBTest::database_;
std::unique_ptr<juvtest::DnsPeer> ISPDBTest::resolver_;
size_t ISPDBTest::seen_ = 0;

// A plain copy of one server's values, so whole lists can be compared with == in a single
// expectation.
struct Server {
    TServerType type;
    TSocketType socket;
    uint32_t port;
    std::string host;
    TUserName user;
    TPassType authentication;
    bool operator==(const Server&) const = default;
};

// Copies the servers in the order the lookup holds them.
std::vector<Server> Read(const TISPDB& lookup) {
    std::vector<Server> servers;
    for (const TServerOptions& s : lookup.Servers())
        servers.push_back({s.ServerType(), s.SocketType(), s.Port(), s.HostName(), s.UserName(), s.Authentication()});
    return servers;
}

// Found by gtest through argument-dependent lookup to print a Server in failure messages. Enums
// are printed as their integer values.
void PrintTo(const Server& s, std::ostream* out) {
    *out << int(s.type) << "/" << int(s.socket) << "/" << s.port << "/" << s.host << "/" << int(s.user) << "/"
         << int(s.authentication);
}

// Ignores FindOptions' result and returns the message of a thrown Exception. Any other exception
// type propagates and fails the test.
std::string Failure(TISPDB& lookup, const std::string& address) {
    try {
        lookup.FindOptions(address);
    } catch (const Exception& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace

// The domain is the text after the first @, trimmed of blanks and control characters at both ends.
// Inner blanks and letter case are kept, and an address without @ gives "".
TEST(ISPDB, TheDomainIsWhatFollowsTheFirstAtSignWithoutBlanksAndControlsAround) {
    const struct {
        const char* address;
        const char* domain;
    } cases[] = {
        {"user@example.com", "example.com"},
        {"user", ""},
        {"user@", ""},
        {"user@ \t\r\n", ""},
        {"@example.com", "example.com"},
        {"user@ \tExample.COM \r\n", "Example.COM"},
        {"a@b@c.test", "b@c.test"},
        {"user@exa mple.com", "exa mple.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(TISPDB::GetDomain(c.address), c.domain) << c.address;
}

TEST_F(ISPDBTest, AnAnswerGivesOneServerPerServerElementWithTheValuesBeforeKept) {
    TISPDB lookup;
    ASSERT_TRUE(lookup.FindOptions("someone@example.com"));
    EXPECT_EQ(NewRequests(), Requests{"/v1.1/example.com"});
    using enum TServerType;
    using enum TSocketType;
    using enum TUserName;
    using enum TPassType;
    // The second element matches despite its upper-case name; of its two authentication values,
    // the last one, OAuth2, gives ptOther. The pop3 server ignores HostName and takes the user
    // name and authentication from the server before it. The first SMTP server has no port and
    // takes 995 from the POP server. The untyped OutgoingServer takes SMTP and plain from the
    // server before it.
    EXPECT_EQ(Read(lookup), (std::vector<Server>{
                                {stIMAP, sSSL, 993, "imap.example.com", unAddress, ptClearText},
                                {stIMAP, sSTARTTLS, 143, "starttls.example.com", unLocalPart, ptOther},
                                {stPOP, sSSL, 995, "pop.example.com", unLocalPart, ptOther},
                                {stSMTP, sPlain, 995, "%EMAILDOMAIN%", unLocalPart, ptOther},
                                {stSMTP, sPlain, 465, "smtp.example.com", unLocalPart, ptOther},
                            }));
    // Servers 3 and 4 are both SMTP, but only server 3 is plain, so it is the one returned. The
    // result is a pointer into Servers().
    EXPECT_EQ(lookup.FindServer(stIMAP, sSTARTTLS), &lookup.Servers()[1]);
    EXPECT_EQ(lookup.FindServer(stSMTP, sPlain), &lookup.Servers()[3]);
    EXPECT_EQ(lookup.FindServer(stPOP, sSTARTTLS), nullptr);
    // A second lookup on the same object starts from an empty list.
    EXPECT_TRUE(lookup.FindOptions("someone@noprovider.test"));
    EXPECT_TRUE(lookup.Servers().empty());
    EXPECT_EQ(lookup.FindServer(stIMAP, sSSL), nullptr);
}

// The second request asks for the last two labels of the first exchanger, in lower case. For
// hosted.test, mx1.mail.Provider.EXAMPLE gives provider.example.
TEST_F(ISPDBTest, AnUnknownDomainFallsBackOnTheDomainOfItsFirstMailExchanger) {
    const struct {
        const char* address;
        bool found;
        Requests requests;
    } cases[] = {
        // The first exchanger of the answer, its last two labels lower-cased; preferences play no part.
        {"user@hosted.test", true, {"/v1.1/hosted.test", "/v1.1/provider.example"}},
        // The first request keeps the domain's case.
        {"user@ Mixed.Case.test ", true, {"/v1.1/Mixed.Case.test", "/v1.1/provider.example"}},
        {"user@elsewhere.test", false, {"/v1.1/elsewhere.test", "/v1.1/unknown.example"}},
        {"user@nomx.test", false, {"/v1.1/nomx.test"}},
        {"user@unknown.test", false, {"/v1.1/unknown.test"}},
        // An exchanger of one label makes no second request.
        {"user@single.test", false, {"/v1.1/single.test"}},
        // A redirect is not followed.
        {"user@moved.test", false, {"/v1.1/moved.test"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // A fresh object for each case. NewRequests is called once per case, so each list holds
        // only that case's requests.
        TISPDB lookup;
        EXPECT_EQ(lookup.FindOptions(c.address), c.found);
        EXPECT_EQ(NewRequests(), c.requests);
        EXPECT_EQ(lookup.Servers().size(), c.found ? 1u : 0u);
        if (c.found) EXPECT_EQ(lookup.Servers()[0].HostName(), "imap.provider.example");
    }
}

// '/', '?', '#' and '@' are percent-encoded, which keeps the whole domain inside one segment after
// /v1.1/.
TEST_F(ISPDBTest, TheDomainTravelsAsOnePathSegment) {
    TISPDB lookup;
    // Not a name the resolver can ask either, once the database has said no.
    EXPECT_TRUE(Failure(lookup, "user@evil.test/../../admin?q=1#frag").starts_with("The DNS lookup failed: "));
    EXPECT_FALSE(lookup.FindOptions("a@b@c.test"));
    EXPECT_EQ(NewRequests(), (Requests{"/v1.1/evil.test%2F..%2F..%2Fadmin%3Fq%3D1%23frag", "/v1.1/b%40c.test"}));
}

// Addresses whose domain is only dots count as having no domain. The empty log shows the check
// comes before any request.
TEST_F(ISPDBTest, AnAddressWithoutADomainIsRefusedBeforeAnyRequest) {
    for (const char* address : {"user", "user@", "user@ \t ", "user@..", "user@."}) {
        TISPDB lookup;
        EXPECT_EQ(Failure(lookup, address), "Error wrong email address") << address;
    }
    EXPECT_EQ(NewRequests(), Requests{});
}

TEST_F(ISPDBTest, ADatabaseThatCannotAnswerCountsAsNotKnowingTheDomain) {
    // A database that never answers, apart from the suite's so that its late requests stay out of the log.
    const juvtest::AutoconfigPeer silent(*tls_, {"/v1.1/silent.test=silent"});
    {
        // Only this block sends the lookup to the silent peer. The short limits keep the wait to
        // about a second and a half.
        juvtest::ScopedEnvironment silentDatabase({{"JUV_ISPDB_URL", silent.Url()}});
        TLookupLimits quick;
        quick.http.connectTimeout = 1000ms;
        quick.http.totalTimeout = 1500ms;
        // A timeout gives false rather than an exception.
        EXPECT_FALSE(TISPDB(quick).FindOptions("user@silent.test"));
    }
    // A database whose certificate is not trusted is not asked at all.
    juvtest::ScopedEnvironment untrusted({{"JUV_CA_FILE", std::nullopt}});
    EXPECT_FALSE(TISPDB().FindOptions("user@example.com"));
    EXPECT_EQ(NewRequests(), Requests{});
}

// Unlike a silent database, a failed exchanger lookup throws. The 300 ms limit keeps the test
// short.
TEST_F(ISPDBTest, AFailedMailExchangerLookupPassesToTheCaller) {
    TLookupLimits quick;
    quick.dns = 300ms;
    TISPDB lookup(quick);
    EXPECT_TRUE(Failure(lookup, "user@silentdns.test").starts_with("The DNS lookup failed: "));
    EXPECT_TRUE(lookup.Servers().empty());
}

// Both failures use one object; neither leaves a server behind.
TEST_F(ISPDBTest, AnswersThatAreNotXmlThrow) {
    TISPDB lookup;
    EXPECT_EQ(Failure(lookup, "user@empty.test"), "Error empty xml");
    EXPECT_TRUE(Failure(lookup, "user@malformed.test").starts_with("The server settings are not well-formed XML"));
    EXPECT_TRUE(lookup.Servers().empty());
}

// Entity references come back as their literal text, so nothing is read from a file or grown into
// a huge string.
TEST_F(ISPDBTest, NoEntityOfADoctypeIsExpanded) {
    TISPDB lookup;
    ASSERT_TRUE(lookup.FindOptions("user@doctype.test"));
    ASSERT_EQ(lookup.Servers().size(), 2u);
    EXPECT_EQ(lookup.Servers()[0].HostName(), "&secret;");
    EXPECT_EQ(lookup.Servers()[1].HostName(), "&c;");
}

TEST_F(ISPDBTest, APortMustBeADecimalNumberFrom1To65535) {
    for (size_t i = 0; i < kPorts.size(); ++i) {
        SCOPED_TRACE("port \"" + kPorts[i] + "\"");
        TISPDB lookup;
        const std::string address = "user@port" + std::to_string(i) + ".test";
        // Only the two ends of the range convert; every other text throws.
        if (kPorts[i] == "1" || kPorts[i] == "65535") {
            ASSERT_TRUE(lookup.FindOptions(address));
            EXPECT_EQ(std::to_string(lookup.Servers()[1].Port()), kPorts[i]);
        } else {
            EXPECT_EQ(Failure(lookup, address),
                      "The port of a server in the settings answer is not a number from 1 to 65535");
            // The server read before the failure stays.
            ASSERT_EQ(lookup.Servers().size(), 1u);
            EXPECT_EQ(lookup.Servers()[0].Port(), 993u);
        }
    }
    // No port at all does not convert either: never port 0.
    TISPDB lookup;
    // A first server with no port and no earlier server to inherit from throws at once, so the
    // list stays empty.
    EXPECT_EQ(Failure(lookup, "user@noport.test"),
              "The port of a server in the settings answer is not a number from 1 to 65535");
    EXPECT_TRUE(lookup.Servers().empty());
}

}  // namespace JUV_TEST_FILE
