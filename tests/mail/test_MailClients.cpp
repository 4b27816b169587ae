// The client set-up against the real Dovecot and Postfix of tests/peers, reached on the ports that
// decide the TLS mode through port aliases, and against small servers that refuse, stay silent or
// try to get the password without verified TLS.
#include "mail/MailClients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

#include <random>
#include "PortAliases.h"
#include "mail/AccountManagement.h"
#include "pki/StoreFixture.h"
#include "platform/Exception.h"
#include "platform/MailPeers.h"
#include "platform/MailTestServer.h"
#include "services/ErrorManagement.h"
#include "support/ProcessMemory.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace storetest;
using juvtest::MailPeers;
using juvtest::MailTestServer;
using mailtest::PortAliases;
using namespace std::chrono_literals;

namespace {

// The machine running the tests is loaded: the peers may take seconds to answer. The program's own
// limits are those of MailTimeouts{}.
const MailTimeouts kPatient{20s, 20s};

// Fixture that opens the certificate manager for "JUVCert" and builds an account management over
// the store's parameters folder, so every test gets its own accounts.
class ClientsTest : public StoreTest {
protected:
    // master_ is declared before accounts_, so it is built first and *master_ is valid when
    // accounts_ takes it; swapping the two field declarations would hand accounts_ a manager not
    // yet made.
    ClientsTest() : master_(Open("JUVCert")), accounts_(parameters_->GetParametersDir(), *master_, *parameters_) {}

    // Counts the log lines equal to line as a whole; the tests apply it to the lines after a
    // LogMark, so only their own "Start 150" and "End 150" lines are counted.
    size_t Count(const std::vector<std::string>& lines, const std::string& line) const {
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    std::unique_ptr<TCertManager> master_;
    AccountManagement accounts_;
};

}  // namespace

// Only the port decides: 993 alone gives implicit TLS for IMAP and 465 alone for SMTP; every other
// port, down to 1 and up to 65535, gives STARTTLS.
TEST(MailClients, ThePortDecidesTheTlsMode) {
    // 995 and 465 are implicit-TLS ports of other protocols, yet for IMAP they still give
    // StartTls: ImapTlsForPort(465) is StartTls.
    for (const uint16_t port : {993, 143, 995, 465, 1, 65535})
        EXPECT_EQ(ImapTlsForPort(port), port == 993 ? MailTls::Implicit : MailTls::StartTls) << port;
    for (const uint16_t port : {465, 587, 25, 993, 2525})
        EXPECT_EQ(SmtpTlsForPort(port), port == 465 ? MailTls::Implicit : MailTls::StartTls) << port;
}

// Each setting comes from the stored account; the timeouts are the ones the setup applies when it
// is given none.
TEST_F(ClientsTest, SetUpFromTheAccount) {
    const DateTime created = DateTime::Now();
    // AddAccount returns 0 on success, and the later lookups by address need the account to be
    // there.
    ASSERT_EQ(accounts_.AddAccount(std::make_unique<Account>("alice@example.org", "a-secret", 0, "imap.example.org",
                                                             993, "smtp.example.org", 587, created, 0)),
              0);
    ASSERT_EQ(accounts_.AddAccount(std::make_unique<Account>("bob@example.org", "b-secret", 0, "mail.example.org", 143,
                                                             "mail.example.org", 465, created, 0)),
              0);
    // Alice and bob take opposite modes: alice's 993 and 587 give Implicit and StartTls, bob's 143
    // and 465 give StartTls and Implicit, with one host for both of bob's servers.
    const struct {
        std::string address, imapHost, smtpHost, password;
        uint16_t imapPort, smtpPort;
        MailTls imapTls, smtpTls;
    } cases[] = {
        {"alice@example.org", "imap.example.org", "smtp.example.org", "a-secret", 993, 587, MailTls::Implicit,
         MailTls::StartTls},
        {"bob@example.org", "mail.example.org", "mail.example.org", "b-secret", 143, 465, MailTls::StartTls,
         MailTls::Implicit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const SmtpSettings smtp = SetupSmtpClient(*parameters_, accounts_, c.address);
        EXPECT_EQ(smtp.host, c.smtpHost);
        EXPECT_EQ(smtp.port, c.smtpPort);
        EXPECT_EQ(smtp.tls, c.smtpTls);
        EXPECT_EQ(smtp.user, c.address);
        EXPECT_EQ(smtp.password.get(), c.password);
        // With no MailTimeouts passed, the setup uses 1000 ms to connect and 30 s to read, the
        // same for SMTP and IMAP.
        EXPECT_EQ(smtp.connectTimeout, 1000ms);
        EXPECT_EQ(smtp.readTimeout, 30s);
        const ImapLogin imap = SetupImapClient(*parameters_, accounts_, c.address);
        EXPECT_EQ(imap.settings.host, c.imapHost);
        EXPECT_EQ(imap.settings.port, c.imapPort);
        EXPECT_EQ(imap.settings.tls, c.imapTls);
        EXPECT_EQ(imap.user, c.address);
        EXPECT_EQ(imap.password.get(), c.password);
        EXPECT_EQ(imap.settings.connectTimeout, 1000ms);
        EXPECT_EQ(imap.settings.readTimeout, 30s);
    }

    // An address with no account makes both setups throw an Exception whose text is that of
    // kAccountNotListed.
    const std::string text = GetErrorText(kAccountNotListed, 0);
    const std::string unknown = "carol@example.org";
    for (const bool imap : {false, true}) {
        // The log size before the call, so only the lines written since are checked.
        const size_t mark = LogMark();
        try {
            // Each arm is cast to void because the two calls return different types and a
            // conditional expression needs one.
            imap ? (void)SetupImapClient(*parameters_, accounts_, unknown)
                 : (void)SetupSmtpClient(*parameters_, accounts_, unknown);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), text);
        }
        const auto lines = parameters_->GetLogLines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end()).back(),
                  imap ? text + unknown : text);
    }
}

TEST_F(ClientsTest, AccountTestsAgainstThePeersOnEveryPort) {
    const MailPeers& peers = MailPeers::Get();
    struct Case {
        const char* name;
        bool imap;
        uint16_t port;
        std::string password;
        int32_t result;
    };
    // For SMTP only the result is checked; for IMAP the client must also be left connected exactly
    // when the result is 1.
    const auto run = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        if (!c.imap) {
            EXPECT_EQ(TestSmtpAccount(*parameters_, peers.alice, peers.host, c.password, c.port, kPatient), c.result);
            return;
        }
        std::unique_ptr<ImapClient> client;
        EXPECT_EQ(TestImapAccount(*parameters_, client, peers.alice, peers.host, c.password, c.port, kPatient),
                  c.result);
        // A failed test must leave no connected client behind, so the pointer is either null or
        // disconnected when the result is 0.
        EXPECT_EQ(client != nullptr && client->IsConnected(), c.result == 1);
    };
    // The peers' own ports, reached directly; by their case names both ask for STARTTLS.
    for (const Case& c : std::vector<Case>{{"IMAP, STARTTLS", true, peers.imapPort, peers.alicePassword, 1},
                                           {"IMAP, wrong password", true, peers.imapPort, "wrong", 0},
                                           {"SMTP, STARTTLS", false, peers.submissionPort, peers.alicePassword, 1},
                                           {"SMTP, wrong password", false, peers.submissionPort, "wrong", 0}})
        run(c);

    // The well-known ports: 993 and 465 talk TLS at once, 143 and 587 ask for STARTTLS.
    PortAliases aliases(
        {{993, peers.imapsPort}, {143, peers.imapPort}, {465, peers.smtpsPort}, {587, peers.submissionPort}});
    // While aliases lives, connections to these well-known ports reach the peers' ports, so the
    // client picks its TLS mode from 993, 143, 465 or 587 as it would in real use.
    for (const Case& c : std::vector<Case>{{"IMAP 993", true, 993, peers.alicePassword, 1},
                                           {"IMAP 143", true, 143, peers.alicePassword, 1},
                                           {"IMAP 993, wrong password", true, 993, "wrong", 0},
                                           {"SMTP 465", false, 465, peers.alicePassword, 1},
                                           {"SMTP 587", false, 587, peers.alicePassword, 1},
                                           {"SMTP 465, wrong password", false, 465, "wrong", 0}})
        run(c);
}

// Each test is given the same pointer: a successful one replaces the previous connection, and a
// failed one leaves the pointer null.
TEST_F(ClientsTest, ATestClosesTheConnectionOfTheLastOne) {
    const MailPeers& peers = MailPeers::Get();
    std::unique_ptr<ImapClient> client;
    ASSERT_EQ(
        TestImapAccount(*parameters_, client, peers.alice, peers.host, peers.alicePassword, peers.imapPort, kPatient),
        1);
    // Kept only to compare addresses; once the next test replaces the client, it is never
    // dereferenced.
    ImapClient* first = client.get();
    const size_t mark = LogMark();
    EXPECT_EQ(TestImapAccount(*parameters_, client, peers.bob, peers.host, peers.bobPassword, peers.imapPort, kPatient),
              1);
    // Bob's test makes a new client rather than reusing alice's connection.
    EXPECT_NE(client.get(), first);
    // A nonzero UIDVALIDITY from selecting INBOX shows this connection is logged in.
    EXPECT_NE(client->Select("INBOX").uidValidity, 0u);  // Bob's connection, logged in
    EXPECT_EQ(TestImapAccount(*parameters_, client, peers.bob, peers.host, "wrong", peers.imapPort, kPatient), 0);
    // The wrong password resets the pointer even though it held bob's live connection.
    EXPECT_EQ(client, nullptr);
    const auto lines = parameters_->GetLogLines();
    const std::vector<std::string> since(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end());
    // Two tests ran since the mark, bob's success and bob's failure, and each logs one "Start 150"
    // and one "End 150"; alice's pair came before the mark.
    EXPECT_EQ(Count(since, "Start 150"), 2u);
    EXPECT_EQ(Count(since, "End 150"), 2u);
}

TEST_F(ClientsTest, TheProvidersRequestForABrowserLogIn) {
    // Points JUV_CA_FILE at the test CA file, overwriting any earlier value because the third
    // argument is 1.
    setenv("JUV_CA_FILE", juvtest::TestCertificates::Get().caFile.c_str(), 1);
    const struct {
        std::string user, refusal;
        int32_t result;
    } cases[] = {
        {"someone@gmail.com", juvtest::kBrowserLogInRefusal, -1},
        {"someone.gmail@example.org", juvtest::kBrowserLogInRefusal, -1},
        {"someone@example.org", juvtest::kBrowserLogInRefusal, 0},
        {"someone@GMAIL.com", juvtest::kBrowserLogInRefusal, 0},
        {"someone@gmail.com", "[AUTHENTICATIONFAILED] Invalid credentials (Failure)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user + ": " + c.refusal);
        // A fresh refusing server for each case; finding LOGIN in what it received shows the
        // refusal came only after the password was sent.
        MailTestServer server(juvtest::RefusingImapLogin(c.refusal));
        const size_t mark = LogMark();
        std::unique_ptr<ImapClient> client;
        EXPECT_EQ(TestImapAccount(*parameters_, client, c.user, "localhost", "secret", server.port(), kPatient),
                  c.result);
        EXPECT_NE(server.Received().find("LOGIN"), std::string::npos);
        const auto lines = parameters_->GetLogLines();
        const std::vector<std::string> since(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end());
        EXPECT_EQ(Count(since, "Start 150"), 1u);
        // A failure for a user name holding "gmail" ends without its "End" line, whatever the refusal.
        EXPECT_EQ(Count(since, "End 150"), c.user.find("gmail") != std::string::npos ? 0u : 1u);
    }
}

// Each server either shows a certificate the test CA cannot verify for localhost or offers no
// STARTTLS at all; the test must return 0 with no LOGIN, no AUTH and no password ever reaching the
// server.
TEST_F(ClientsTest, NoPasswordReachesAServerBeforeVerifiedTls) {
    const auto& certs = juvtest::TestCertificates::Get();
    setenv("JUV_CA_FILE", certs.caFile.c_str(), 1);
    const std::string imapHello = "* OK [CAPABILITY IMAP4rev1 STARTTLS] hostile\r\n";
    const std::string imapNoTls = "* OK [CAPABILITY IMAP4rev1] hostile\r\n";
    // atOnce starts TLS on the first byte; SMTP servers ignore the greeting argument and send a
    // fixed 220 line; offers is the capability list the script answers with.
    const auto server = [](bool imap, bool atOnce, const std::string& cert, const std::string& key,
                           const std::string& greeting, const std::string& offers) {
        MailTestServer::Options o;
        o.tlsAtOnce = atOnce;
        o.certFile = cert;
        o.keyFile = key;
        o.greeting = imap ? greeting : "220 hostile.example ESMTP\r\n";
        o.script = imap ? juvtest::ImapScript(offers) : juvtest::SmtpScript(offers);
        return o;
    };
    struct Case {
        const char* name;
        bool imap;
        uint16_t wellKnownPort;  // 0: the server's own port
        MailTestServer::Options options;
    };
    const std::vector<Case> cases = {
        {"IMAP 993, self-signed", true, 993,
         server(true, true, certs.selfSignedCert, certs.selfSignedKey, imapHello, "IMAP4rev1")},
        {"IMAP 993, another host", true, 993,
         server(true, true, certs.otherHostCert, certs.otherHostKey, imapHello, "IMAP4rev1")},
        {"IMAP STARTTLS, self-signed", true, 0,
         server(true, false, certs.selfSignedCert, certs.selfSignedKey, imapHello, "IMAP4rev1 STARTTLS")},
        {"IMAP STARTTLS, another host", true, 0,
         server(true, false, certs.otherHostCert, certs.otherHostKey, imapHello, "IMAP4rev1 STARTTLS")},
        {"IMAP, no STARTTLS", true, 0, server(true, false, "", "", imapNoTls, "IMAP4rev1")},
        {"SMTP 465, self-signed", false, 465,
         server(false, true, certs.selfSignedCert, certs.selfSignedKey, "", "250-AUTH PLAIN\r\n")},
        {"SMTP STARTTLS, another host", false, 0,
         server(false, false, certs.otherHostCert, certs.otherHostKey, "", "250-STARTTLS\r\n250-AUTH PLAIN\r\n")},
        {"SMTP, no STARTTLS", false, 0, server(false, false, "", "", "", "250-AUTH PLAIN LOGIN\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailTestServer hostile(c.options);
        // A well-known port makes the client choose implicit TLS; the alias then carries that port
        // to the hostile server's real one.
        const uint16_t port = c.wellKnownPort != 0 ? c.wellKnownPort : hostile.port();
        // Optional, so that only the cases with a well-known port install aliases.
        std::optional<PortAliases> aliases;
        if (c.wellKnownPort != 0) aliases.emplace(std::vector<std::pair<uint16_t, uint16_t>>{{port, hostile.port()}});
        const std::string user = "alice@example.test";
        const std::string password = juvtest::kPasswordNobodyMayLearn;
        std::unique_ptr<ImapClient> client;
        EXPECT_EQ(c.imap ? TestImapAccount(*parameters_, client, user, "localhost", password, port, kPatient)
                         : TestSmtpAccount(*parameters_, user, "localhost", password, port, kPatient),
                  0);
        aliases.reset();
        const std::string sent = hostile.Received();
        // Neither the password nor the login command may appear in anything the server received,
        // not even inside a refused handshake.
        EXPECT_EQ(sent.find(password), std::string::npos) << sent;
        EXPECT_EQ(sent.find(c.imap ? "LOGIN" : "AUTH"), std::string::npos) << sent;
    }
}

// The server accepts connections but never answers; only the read limit can end each test, and
// both must return 0.
TEST_F(ClientsTest, ASilentServerCannotHoldTheProgram) {
    MailTestServer silent(MailTestServer::Silent());
    // A 1 s read limit keeps the test short, while the 20 s connect limit leaves room for a loaded
    // machine.
    const MailTimeouts shortRead{20s, 1s};
    std::unique_ptr<ImapClient> client;
    EXPECT_EQ(
        TestImapAccount(*parameters_, client, "alice@example.test", "localhost", "secret", silent.port(), shortRead),
        0);
    EXPECT_EQ(TestSmtpAccount(*parameters_, "alice@example.test", "localhost", "secret", silent.port(), shortRead), 0);
}

// An account's log-ins, as the mailbox listings and the sending make them, leave no copy of its
// password in memory that is not wiped once the account is gone. The servers refuse this password,
// which has gone out all the same.
TEST_F(ClientsTest, AnAccountsLogInsLeaveNoCopyOfItsPasswordInMemory) {
    const MailPeers& peers = MailPeers::Get();
    const struct {
        const char* name;
        // Logs in with the given accounts the way the program does; the peers refuse the random
        // password, so each call is expected to throw.
        std::function<void(AccountManagement&)> logIn;
    } cases[] = {
        {"IMAP",
         [&](AccountManagement& accounts) { ConnectImapAccount(*parameters_, accounts, peers.alice, kPatient); }},
        {"SMTP",
         [&](AccountManagement& accounts) {
             SmtpSender(SetupSmtpClient(*parameters_, accounts, peers.alice, kPatient)).Verify();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Collects the byte patterns to look for in process memory once the account is gone.
        juvtest::MemorySearch search;
        {
            // 40 random hex characters, so no copy can be in memory by chance or be left over from
            // an earlier case.
            std::random_device random;
            std::string password;
            password.reserve(40);
            while (password.size() < 40) password += "0123456789abcdef"[random() % 16];
            // Its first eight bytes left out: AddressSanitizer writes over them in a block it has freed.
            search.AddBytes(juvtest::Hex(reinterpret_cast<const uint8_t*>(password.data()) + 8, password.size() - 8));
            // Built inside the block, so the accounts and everything holding the password are
            // destroyed before the search.
            AccountManagement accounts(parameters_->GetParametersDir(), *master_, *parameters_);
            // The password is moved into the Account, so the local string gives up its buffer to
            // it.
            ASSERT_EQ(accounts.AddAccount(std::make_unique<Account>(peers.alice, std::move(password), 0, peers.host,
                                                                    peers.imapPort, peers.host, peers.submissionPort,
                                                                    DateTime::Now(), 0)),
                      0);
            EXPECT_ANY_THROW(c.logIn(accounts));
        }
        // The hits for the one pattern added; zero means every copy of the password was wiped when
        // the block ended.
        EXPECT_EQ(search.Find()[0].size(), 0u) << "copies left";
    }
}

}  // namespace JUV_TEST_FILE
