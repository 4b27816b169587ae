// The SMTP sender against the real Postfix of tests/peers (SMTPS and submission with STARTTLS),
// checked at the receiving end through Dovecot, and against small servers of our own that try to
// get the password without the TLS the sender insists on.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <thread>

#include "MailPeers.h"
#include "MailTestServer.h"
#include "crypto/Codecs.h"
#include "crypto/SecureMemory.h"
#include "platform/AsciiText.h"
#include "platform/Exception.h"
#include "platform/ImapClient.h"
#include "platform/MimeMessage.h"
#include "platform/SmtpSender.h"
#include "platform/TransportError.h"
#include "support/ProcessMemory.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

namespace {

using juv::MailTls;
using juv::MimeMessage;
using juv::SmtpSender;
using juv::TransportError;
using juvtest::MailPeers;
using juvtest::MailTestServer;
using namespace std::chrono_literals;

// Runs action and hands back the TransportError it throws; any other exception passes through.
// When nothing is thrown it records a failure and returns a Protocol error reading "none", so the
// caller's checks on kind and text can still run.
TransportError Failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const TransportError& e) {
        return e;
    }
    ADD_FAILURE() << "no TransportError";
    return TransportError(TransportError::Kind::Protocol, "none");
}

// Each TEST_P of this fixture runs once for every MailTls value in the instantiation below, and
// GetParam picks the port and mode of the sender's settings.
class SmtpPeers : public ::testing::TestWithParam<MailTls> {
protected:
    // A fresh sender per call, logged in as alice with the password given, so a wrong password can
    // be tried without touching other senders.
    SmtpSender Alice(const std::string& password) { return SmtpSender(peers.Smtp(GetParam(), peers.alice, password)); }

    // The one message in the user's INBOX whose subject holds tag, parsed.
    MimeMessage Received(const std::string& user, const std::string& password, const std::string& tag) {
        // The receiving end is always read over implicit TLS, whichever mode the sender is tested
        // with, so the check does not depend on the mode under test.
        juv::ImapClient client(peers.Imap(MailTls::Implicit));
        client.Connect();
        client.Login(user, password);
        // EXPECT rather than ASSERT, so that an empty result can still be returned below instead
        // of leaving the function without a value.
        const auto uids = juvtest::WaitForMail(client, tag, 1);
        EXPECT_EQ(uids.size(), 1u);
        // An empty message when none came, so the caller's own checks fail on its fields.
        if (uids.empty()) return {};
        juv::ImapFetchItems items;
        items.body = true;
        // Only the body of the first match is fetched and parsed; at(0) throws if the fetch
        // returns no item.
        return MimeMessage::Parse(*client.UidFetch(std::to_string(uids[0]), items).at(0).body);
    }

    const MailPeers& peers = MailPeers::Get();
};

TEST_P(SmtpPeers, DeliversToEveryEnvelopeRecipientAndKeepsBccOutOfTheHeaders) {
    const std::string tag = juvtest::UniqueTag();
    MimeMessage m;
    m.from = {"Alice", peers.alice};
    m.to = {{"Bob", peers.bob}};
    // Alice as the Bcc lets her mailbox show that EnvelopeRecipients kept her while ToBytes
    // dropped the header.
    m.bcc = {{"", peers.alice}};
    // The tag picks this message out of earlier runs' mail; the é checks that a non-ASCII subject
    // survives the header encoding.
    m.subject = "smtp " + tag + " caf\xc3\xa9";
    m.parts.push_back({"r\xc3\xa9sum\xc3\xa9.txt", "text/plain", "", true, {'h', 'i', '\n'}});
    // The envelope comes from the message itself: had EnvelopeRecipients dropped the Bcc, Received
    // for alice would find no message.
    Alice(peers.alicePassword).Send(peers.alice, m.EnvelopeRecipients(), m.ToBytes());

    // Both mailboxes must hold the same message, so the same checks run for each, and SCOPED_TRACE
    // names the one that failed.
    for (const auto& [user, password] :
         {std::pair{peers.bob, peers.bobPassword}, std::pair{peers.alice, peers.alicePassword}}) {
        SCOPED_TRACE(user);
        const MimeMessage got = Received(user, password, tag);
        EXPECT_EQ(got.subject, m.subject);
        ASSERT_EQ(got.to.size(), 1u);
        EXPECT_EQ(got.to[0].address, peers.bob);
        EXPECT_TRUE(got.bcc.empty());
        // Header names are compared lower-cased because they are case-insensitive, so a "BCC"
        // header would be caught too.
        for (const auto& header : got.headers) EXPECT_NE(juv::AsciiLower(header.first), "bcc");
        ASSERT_EQ(got.parts.size(), 1u);
        EXPECT_EQ(got.parts[0].fileName, "r\xc3\xa9sum\xc3\xa9.txt");
        EXPECT_EQ(got.parts[0].data, (std::vector<uint8_t>{'h', 'i', '\n'}));
    }
}

TEST_P(SmtpPeers, VerifiesTheLoginAndPassesOnTheServersReplies) {
    EXPECT_NO_THROW(Alice(peers.alicePassword).Verify());
    const TransportError wrong = Failure([&] { Alice("wrong password").Verify(); });
    EXPECT_EQ(wrong.kind(), TransportError::Kind::Refused);
    // rfind(x, 0) == 0 tests that the server's text starts with x: the reply code and enhanced
    // status reach the caller unchanged.
    EXPECT_EQ(wrong.serverText().rfind("535 5.7.8", 0), 0u) << wrong.serverText();

    const std::string body = "Subject: x\r\n\r\nx\r\n";
    struct Case {
        const char* name;
        std::string user, from, to, reply;
    };
    // Each case expects the server's refusal passed on from its start: a recipient it does not
    // know, an address outside its domains, and a sender address alice does not own.
    const std::vector<Case> cases = {
        {"unknown recipient", peers.alice, peers.alice, "nobody@example.test", "550 5.1.1 <nobody@example.test>"},
        {"outside mail", peers.alice, peers.alice, "someone@example.com", "550 5.1.1 <someone@example.com>"},
        {"sender not owned", peers.alice, peers.bob, peers.bob, "553 5.7.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TransportError e = Failure([&] { Alice(peers.alicePassword).Send(c.from, {c.to}, body); });
        EXPECT_EQ(e.kind(), TransportError::Kind::Refused) << e.what();
        EXPECT_EQ(e.serverText().rfind(c.reply, 0), 0u) << e.serverText();
    }
    // No user and no password: a send without logging in must be refused by the server, not
    // accepted.
    const TransportError anonymous = Failure(
        [&] { SmtpSender(peers.Smtp(GetParam(), "", "")).Send(peers.alice, {peers.bob}, body); });
    EXPECT_EQ(anonymous.kind(), TransportError::Kind::Refused) << anonymous.what();
}

TEST_P(SmtpPeers, RefusesWhatCouldBreakTheEnvelope) {
    SmtpSender sender = Alice(peers.alicePassword);
    EXPECT_THROW(sender.Send(peers.alice, {}, "x"), juv::ArgumentError);
    // A recipient holding CRLF and a second RCPT TO, and a sender with '>' and an ESMTP parameter,
    // would each add to the commands sent; both throw ArgumentError, as does an empty recipient
    // list.
    EXPECT_THROW(sender.Send(peers.alice, {"bob@example.test>\r\nRCPT TO:<x@y"}, "x"), juv::ArgumentError);
    EXPECT_THROW(sender.Send("a@b> SIZE=1", {peers.bob}, "x"), juv::ArgumentError);
    juv::SmtpSettings s = peers.Smtp(GetParam(), peers.alice, peers.alicePassword);
    // A host holding URL characters must fail to connect rather than reach some other path or
    // query.
    s.host = "localhost/evil?x";
    EXPECT_EQ(Failure([&] { SmtpSender(s).Verify(); }).kind(), TransportError::Kind::Connect);
}

// The hex of the text's bytes but its first eight, which AddressSanitizer writes over in a block it
// has freed, for the memory search; its argument is wiped.
std::string HexAndWipe(std::string& text) {
    // Both strings searched for are longer than eight bytes: the password has 40, its base64 at
    // least 56.
    std::string hex = juvtest::Hex(reinterpret_cast<const uint8_t*>(text.data()) + 8, text.size() - 8);
    // Wiped once its hex is taken, so the test's own copy is not counted as a leftover.
    juv::WipeText(text);
    return hex;
}

// A log-in leaves no copy of the password in memory that is not wiped, nor of the credentials made of
// it (AUTH PLAIN's base64), libcurl's own included. The server refuses this password, but it went out.
TEST_P(SmtpPeers, ALogInLeavesNoCopyOfThePasswordInMemory) {
    // Patterns are found in the order they are added: hits[0] for the credentials, hits[1] for the
    // password.
    juvtest::MemorySearch search;
    {
        // Each made at its full size, so that making it leaves no partial copy behind.
        std::random_device random;
        std::string password;
        // Reserving the full size means the appends never reallocate, so no freed smaller buffer
        // keeps a prefix of the password.
        password.reserve(40);
        while (password.size() < 40) password += "0123456789abcdef"[random() % 16];
        std::string credentials;
        // The two extra bytes are AUTH PLAIN's two NULs: empty authorization name, NUL, user, NUL,
        // password.
        credentials.reserve(peers.alice.size() + password.size() + 2);
        ((credentials += '\0') += peers.alice) += '\0';
        credentials += password;
        // Base64 size is four characters per three bytes, rounded up: for 59 bytes, 4 * (61 / 3) =
        // 80.
        std::string plain(4 * ((credentials.size() + 2) / 3), '\0');
        juv::Base64Encode(reinterpret_cast<const uint8_t*>(credentials.data()),
                          static_cast<uint32_t>(credentials.size()), plain.data());
        juv::WipeText(credentials);
        search.AddBytes(HexAndWipe(plain));
        // The settings take their own copy before the test's is wiped; it is the one copy the
        // search should see at this point.
        juv::SmtpSettings settings = peers.Smtp(GetParam(), peers.alice, password);
        search.AddBytes(HexAndWipe(password));
        // Proves the search can find the password while a copy lives; without this, finding
        // nothing later would prove nothing.
        ASSERT_FALSE(search.Find()[1].empty()) << "the search sees the password";

        // Moved in, so the sender holds the last copy; it and the lambda are gone before the block
        // ends.
        const TransportError refused = Failure([&] { SmtpSender(std::move(settings)).Verify(); });
        EXPECT_EQ(refused.kind(), TransportError::Kind::Refused) << refused.what();
    }
    // Searched again only after every holder above has been destroyed.
    const auto hits = search.Find();
    EXPECT_EQ(hits[0].size(), 0u) << "copies of the credentials left";
    EXPECT_EQ(hits[1].size(), 0u) << "copies of the password left";
}

INSTANTIATE_TEST_SUITE_P(BothPorts, SmtpPeers, ::testing::Values(MailTls::Implicit, MailTls::StartTls),
                         juvtest::TlsModeName);

// ---------- servers that must not get the password ----------

juv::SmtpSettings Local(uint16_t port, MailTls tls) {
    // Settings for a local test server on the given port and mode, carrying a password that must
    // never reach it.
    juv::SmtpSettings s = juvtest::LocalSettings<juv::SmtpSettings>(port, tls);
    s.user = "alice@example.test";
    s.password = std::string(juvtest::kPasswordNobodyMayLearn);
    return s;
}

// tlsAtOnce has the server start TLS on accept, as for implicit TLS; extensions are the capability
// lines its script offers after EHLO.
MailTestServer::Options Smtp(bool tlsAtOnce, const std::string& cert, const std::string& key,
                             const std::string& extensions) {
    MailTestServer::Options o;
    o.tlsAtOnce = tlsAtOnce;
    o.certFile = cert;
    o.keyFile = key;
    o.greeting = "220 hostile.example ESMTP\r\n";
    o.script = juvtest::SmtpScript(extensions);
    return o;
}

TEST(SmtpSenderSafety, NeverAuthenticatesWithoutVerifiedTls) {
    const auto& certs = juvtest::TestCertificates::Get();
    // The test CA becomes trusted through the environment; setenv overwrites any earlier value and
    // it stays set for the rest of the process.
    setenv("JUV_CA_FILE", certs.caFile.c_str(), 1);
    struct Case {
        const char* name;
        MailTls tls;
        MailTestServer::Options server;
    };
    // Every case leaves the sender without verified TLS: an untrusted certificate, one for another
    // host, or, in the third, AUTH offered but no STARTTLS, where it must not go on in the clear.
    const std::vector<Case> cases = {
        {"implicit, self-signed", MailTls::Implicit,
         Smtp(true, certs.selfSignedCert, certs.selfSignedKey, "250-AUTH PLAIN\r\n")},
        {"implicit, another host", MailTls::Implicit,
         Smtp(true, certs.otherHostCert, certs.otherHostKey, "250-AUTH PLAIN\r\n")},
        {"no STARTTLS offered", MailTls::StartTls, Smtp(false, "", "", "250-AUTH PLAIN LOGIN\r\n")},
        {"STARTTLS to a self-signed certificate", MailTls::StartTls,
         Smtp(false, certs.selfSignedCert, certs.selfSignedKey, "250-STARTTLS\r\n250-AUTH PLAIN\r\n")},
        {"STARTTLS to another host", MailTls::StartTls,
         Smtp(false, certs.otherHostCert, certs.otherHostKey, "250-STARTTLS\r\n250-AUTH PLAIN\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailTestServer server(c.server);
        const TransportError e = Failure(
            [&] { SmtpSender(Local(server.port(), c.tls)).Send("alice@example.test", {"bob@example.test"}, "x\r\n"); });
        EXPECT_EQ(e.kind(), TransportError::Kind::Tls) << e.what();
        const std::string sent = server.Received();
        // Neither the login nor the envelope reached the server, so the password and the addresses
        // stayed unsent.
        EXPECT_EQ(sent.find("AUTH"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("MAIL FROM"), std::string::npos) << sent;
    }
}

TEST(SmtpSenderSafety, SendsOnceTlsIsVerifiedToExactlyTheGivenRecipients) {
    // The control for the test above: the same server with a trusted certificate gets everything.
    const auto& certs = juvtest::TestCertificates::Get();
    setenv("JUV_CA_FILE", certs.caFile.c_str(), 1);
    for (MailTls tls : {MailTls::Implicit, MailTls::StartTls}) {
        MailTestServer server(
            Smtp(tls == MailTls::Implicit, certs.localhostCert, certs.localhostKey,
                 tls == MailTls::Implicit ? "250-AUTH PLAIN\r\n" : "250-STARTTLS\r\n250-AUTH PLAIN\r\n"));
        // Each recipient needs a RCPT TO line of its own, checked below.
        SmtpSender(Local(server.port(), tls))
            .Send("alice@example.test", {"bob@example.test", "carol@example.test"},
                  "Subject: hi\r\n\r\n.leading dot\r\n");
        const std::string sent = server.Received();
        EXPECT_NE(sent.find("AUTH PLAIN"), std::string::npos) << sent;
        EXPECT_NE(sent.find("MAIL FROM:<alice@example.test>"), std::string::npos) << sent;
        EXPECT_NE(sent.find("RCPT TO:<bob@example.test>"), std::string::npos) << sent;
        EXPECT_NE(sent.find("RCPT TO:<carol@example.test>"), std::string::npos) << sent;
        // A body line starting with a dot gets a second dot, as SMTP data transparency requires,
        // so the server does not take it for the end of the data.
        EXPECT_NE(sent.find("\r\n..leading dot\r\n"), std::string::npos) << sent;  // dot-stuffed
    }
}

TEST(SmtpSenderSafety, ASilentServerTimesOut) {
    for (MailTls tls : {MailTls::Implicit, MailTls::StartTls}) {
        MailTestServer server(MailTestServer::Silent());
        juv::SmtpSettings s = Local(server.port(), tls);
        // Short time-outs keep the test fast; the failure must be reported as Timeout, not as a
        // connection failure.
        s.readTimeout = 1s;
        s.connectTimeout = 1s;
        const TransportError e = Failure([&] { SmtpSender(s).Verify(); });
        EXPECT_EQ(e.kind(), TransportError::Kind::Timeout) << e.what();
    }
}

// A server that answers the end of the data only after a while, as one that scans the mail first:
// that one answer is awaited up to its own time-out, every other one (QUIT's too) up to the read
// time-out only.
TEST(SmtpSenderSafety, TheAnswerToTheEndOfTheDataMayComeAfterTheReadTimeOut) {
    const auto& certs = juvtest::TestCertificates::Get();
    setenv("JUV_CA_FILE", certs.caFile.c_str(), 1);
    // Longer than the two-second read time-out below and shorter than the 60 s end-of-data
    // time-out of the first case.
    constexpr auto kLate = 4s;
    struct Case {
        const char* name;
        std::string line;                          // whose answer comes late
        std::optional<std::chrono::seconds> late;  // none: never
        std::chrono::milliseconds dataEndTimeout;
        std::optional<TransportError::Kind> failure;
    };
    // With kLate at 4 s and reads at 2 s, only the first case's 60 s wait covers the late answer;
    // 0 s falls back to the read time-out; a RCPT or AUTH never answered times out at 2 s, while
    // an unanswered QUIT still leaves the send successful.
    const std::vector<Case> cases = {
        {"the end of the data, awaited longer", ".", kLate, 60s, std::nullopt},
        {"the end of the data, no longer wait", ".", kLate, 0s, TransportError::Kind::Timeout},
        {"a recipient, never awaited longer", "RCPT TO:<bob@example.test>", std::nullopt, 600s,
         TransportError::Kind::Timeout},
        {"the log-in, never awaited longer", "AUTH", std::nullopt, 600s, TransportError::Kind::Timeout},
        {"QUIT, never awaited longer", "QUIT", std::nullopt, 600s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailTestServer::Options options = Smtp(false, certs.localhostCert, certs.localhostKey,
                                               "250-STARTTLS\r\n250-AUTH PLAIN\r\n");
        // Lines that do not start with c.line go to the normal script; the matching one gets no
        // answer at all, or its normal answer after the delay; c is captured by reference and
        // outlives the server of this iteration.
        options.script = [smtp = options.script, &c](const std::string& line) {
            if (!line.starts_with(c.line)) return smtp(line);
            if (!c.late) return MailTestServer::Reply{""};
            std::this_thread::sleep_for(*c.late);
            return smtp(line);
        };
        MailTestServer server(options);
        juv::SmtpSettings s = Local(server.port(), MailTls::StartTls);
        s.readTimeout = 2s;
        s.dataEndTimeout = c.dataEndTimeout;
        const auto started = std::chrono::steady_clock::now();
        const auto send = [&] {
            SmtpSender(s).Send("alice@example.test", {"bob@example.test"}, "Subject: hi\r\n\r\nhi\r\n");
        };
        if (c.failure) {
            const TransportError e = Failure(send);
            EXPECT_EQ(e.kind(), *c.failure) << e.what();
        } else {
            EXPECT_NO_THROW(send());
        }
        // Half the end-of-data time-out plus 30 s: for the 600 s cases that is 330 s, so a wait of
        // 600 s on RCPT, AUTH or QUIT would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.dataEndTimeout / 2 + 30s) << "not the longer wait";
    }
}

}  // namespace

}  // namespace JUV_TEST_FILE
