// The IMAP client against the real Dovecot of tests/peers, on its implicit-TLS port and on its
// STARTTLS port, and against small servers of our own that try to get the password without the
// TLS the client insists on.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "MailPeers.h"
#include "MailTestServer.h"
#include "platform/Exception.h"
#include "platform/ImapClient.h"
#include "platform/MimeMessage.h"
#include "platform/SmtpSender.h"
#include "platform/TransportError.h"

namespace {

using juv::ImapArg;
using juv::ImapClient;
using juv::MailTls;
using juv::TransportError;
using juvtest::MailPeers;
using juvtest::MailTestServer;
using namespace std::chrono_literals;

std::string Base64(const std::string& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    out.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                   reinterpret_cast<const unsigned char*>(data.data()),
                                                   static_cast<int>(data.size()))));
    return out;
}

// Sends count messages from alice to bob, the second one with an attachment.
void SendToBob(const std::string& tag, int count) {
    const MailPeers& peers = MailPeers::Get();
    juv::SmtpSender sender(peers.Smtp(MailTls::Implicit, peers.alice, peers.alicePassword));
    for (int i = 0; i < count; ++i) {
        juv::MimeMessage m;
        m.from = {"Alice", peers.alice};
        m.to = {{"Bob", peers.bob}};
        m.subject = "fetch " + tag + " " + std::to_string(i);
        m.text = "message " + std::to_string(i) + "\n";
        if (i == 1) m.parts.push_back({"data.bin", "application/octet-stream", "", true, {0, 1, 2, 255}});
        sender.Send(peers.alice, m.EnvelopeRecipients(), m.ToBytes());
    }
}

class ImapPeers : public ::testing::TestWithParam<MailTls> {
protected:
    ImapClient LoggedIn(juv::ImapSettings settings, const std::string& user, const std::string& password) {
        ImapClient client(std::move(settings));
        client.Connect();
        client.Login(user, password);
        return client;
    }
    ImapClient Bob() { return LoggedIn(peers.Imap(GetParam()), peers.bob, peers.bobPassword); }

    const MailPeers& peers = MailPeers::Get();
};

TEST_P(ImapPeers, LogsInWithEachMethodAndPassesOnTheServersRefusal) {
    for (auto how : {juv::ImapAuth::Automatic, juv::ImapAuth::Login, juv::ImapAuth::Plain}) {
        ImapClient client(peers.Imap(GetParam()));
        client.Connect();
        EXPECT_TRUE(client.HasCapability("imap4rev1"));
        client.Login(peers.alice, peers.alicePassword, how);
        EXPECT_TRUE(client.HasCapability("UIDPLUS"));  // offered only once logged in
        client.Logout();
        EXPECT_FALSE(client.IsConnected());
    }
    ImapClient client(peers.Imap(GetParam()));
    client.Connect();
    try {
        client.Login(peers.alice, "wrong password");
        FAIL() << "wrong password accepted";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::Refused);
        EXPECT_EQ(e.serverText(), "[AUTHENTICATIONFAILED] Authentication failed.");
    }
    client.Login(peers.alice, peers.alicePassword);  // a refusal leaves the connection usable
    EXPECT_EQ(client.Status("INBOX").uidValidity != 0, true);
}

TEST_P(ImapPeers, CreatesListsAndOpensMailboxes) {
    ImapClient client = Bob();
    const std::string tag = juvtest::UniqueTag();
    const std::string plain = "box-" + tag;
    const std::string quoted = "box \"" + tag + "\" q";
    client.Create(plain);
    client.Create(quoted);
    const auto listed = client.List("", "box*" + tag + "*");
    std::vector<std::string> names;
    for (const auto& entry : listed) {
        names.push_back(entry.name);
        EXPECT_EQ(entry.delimiter, "/");
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{quoted, plain}));

    const juv::ImapStatus status = client.Status(quoted);
    EXPECT_EQ(status.messages, 0u);
    EXPECT_EQ(status.uidNext, 1u);
    EXPECT_NE(status.uidValidity, 0u);

    const juv::ImapMailbox selected = client.Select(plain);
    EXPECT_FALSE(selected.readOnly);
    EXPECT_EQ(selected.exists, 0u);
    EXPECT_NE(selected.uidValidity, 0u);
    EXPECT_NE(std::find(selected.flags.begin(), selected.flags.end(), "\\Seen"), selected.flags.end());
    EXPECT_NE(std::find(selected.permanentFlags.begin(), selected.permanentFlags.end(), "\\*"),
              selected.permanentFlags.end());
    EXPECT_TRUE(client.Examine(plain).readOnly);

    try {
        client.Create(plain);
        FAIL() << "created twice";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::Refused);
        EXPECT_NE(e.serverText().find("ALREADYEXISTS"), std::string::npos) << e.serverText();
    }
    EXPECT_THROW(client.Select("no such box " + tag), TransportError);
    EXPECT_TRUE(client.IsConnected());
}

TEST_P(ImapPeers, FetchesStoresCopiesMovesAndExpungesByUid) {
    const std::string tag = juvtest::UniqueTag();
    SendToBob(tag, 3);
    ImapClient client = Bob();
    const std::vector<uint32_t> uids = juvtest::WaitForMail(client, tag, 3);
    ASSERT_EQ(uids.size(), 3u);
    const std::string all = juv::FormatUidSet(uids);

    const auto fetched = client.UidFetch(all, {true, true, true, true, true});
    ASSERT_EQ(fetched.size(), 3u);
    for (const auto& m : fetched) {
        SCOPED_TRACE(m.uid);
        EXPECT_NE(std::find(uids.begin(), uids.end(), m.uid), uids.end());
        ASSERT_TRUE(m.envelope && m.body && m.size && m.structure);
        EXPECT_EQ(m.envelope->subject.rfind("fetch " + tag, 0), 0u);
        EXPECT_EQ(m.envelope->from.at(0).Address(), peers.alice);
        EXPECT_EQ(m.envelope->to.at(0).Address(), peers.bob);
        EXPECT_EQ(*m.size, m.body->size());
        EXPECT_FALSE(m.HasFlag("\\Seen"));  // BODY.PEEK leaves it unread
        const juv::MimeMessage parsed = juv::MimeMessage::Parse(*m.body);
        EXPECT_EQ(parsed.subject, m.envelope->subject);
        const bool withAttachment = parsed.subject.back() == '1';
        EXPECT_EQ(m.structure->type, withAttachment ? "multipart" : "text");
        if (withAttachment) EXPECT_EQ(parsed.parts.at(0).data, (std::vector<uint8_t>{0, 1, 2, 255}));
    }
    EXPECT_FALSE(client.UidFetch(all, {true}).at(0).HasFlag("\\Seen"));

    const std::string first = std::to_string(uids[0]);
    client.UidStore(first, juv::ImapStoreMode::Add, {"\\Seen", "\\Flagged"});
    auto flags = client.UidFetch(first, {true}).at(0);
    EXPECT_TRUE(flags.HasFlag("\\Seen") && flags.HasFlag("\\Flagged"));
    client.UidStore(first, juv::ImapStoreMode::Remove, {"\\Flagged"});
    flags = client.UidFetch(first, {true}).at(0);
    EXPECT_TRUE(flags.HasFlag("\\Seen") && !flags.HasFlag("\\Flagged"));
    EXPECT_EQ(client.UidSearch({ImapArg::Atom("UNSEEN"), ImapArg::Atom("SUBJECT"), ImapArg::String(tag)}).size(), 2u);
    client.UidStore(first, juv::ImapStoreMode::Replace, {"$Label1"});
    flags = client.UidFetch(first, {true}).at(0);
    EXPECT_TRUE(flags.HasFlag("$Label1") && !flags.HasFlag("\\Seen"));

    // The moves and expunges work on copies in mailboxes of this test alone.
    const std::string from = "copies-" + tag, to = "moved-" + tag;
    client.Create(from);
    client.Create(to);
    client.UidCopy(all, from);
    EXPECT_EQ(client.Status(from).messages, 3u);
    EXPECT_EQ(client.UidSearch({ImapArg::Atom("SUBJECT"), ImapArg::String(tag)}).size(), 3u);  // still in INBOX

    client.Select(from);
    const std::vector<uint32_t> copies = client.UidSearch({});
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_TRUE(client.UidMove(std::to_string(copies[0]), to));  // UID MOVE
    EXPECT_EQ(client.UidSearch({}).size(), 2u);

    juv::ImapSettings old = peers.Imap(GetParam());
    old.ignoredCapabilities = {"MOVE", "UIDPLUS"};
    ImapClient oldStyle = LoggedIn(old, peers.bob, peers.bobPassword);
    EXPECT_FALSE(oldStyle.HasCapability("MOVE"));
    oldStyle.Select(from);
    // COPY and \Deleted: without UID EXPUNGE the source stays, flagged (no plain EXPUNGE).
    EXPECT_FALSE(oldStyle.UidMove(std::to_string(copies[1]), to));
    EXPECT_EQ(oldStyle.UidSearch({ImapArg::Atom("UNDELETED")}), std::vector<uint32_t>{copies[2]});
    EXPECT_FALSE(oldStyle.UidExpunge(std::to_string(copies[1])));
    EXPECT_EQ(oldStyle.UidSearch({}).size(), 2u);
    EXPECT_EQ(oldStyle.Status(to).messages, 2u);

    client.Select(from);
    client.UidStore(std::to_string(copies[2]), juv::ImapStoreMode::Add, {"\\Deleted"});
    EXPECT_TRUE(client.UidExpunge(std::to_string(copies[2])));
    EXPECT_EQ(client.UidSearch({}), std::vector<uint32_t>{copies[1]});  // the other flagged one stays

    juv::ImapMailbox moved = client.Select(to);
    EXPECT_EQ(moved.exists, 2u);
    const auto movedMessages = client.UidFetch("1:*", {false, false, true});
    ASSERT_EQ(movedMessages.size(), 2u);
    EXPECT_NE(movedMessages[0].envelope->subject, movedMessages[1].envelope->subject);
    for (const auto& m : movedMessages) EXPECT_EQ(m.envelope->subject.rfind("fetch " + tag, 0), 0u);
}

TEST_P(ImapPeers, SearchesWithUtf8Strings) {
    ImapClient client = Bob();
    client.Select("INBOX");
    EXPECT_TRUE(
        client.UidSearch({ImapArg::Atom("SUBJECT"), ImapArg::String("caf\xc3\xa9 " + juvtest::UniqueTag())}).empty());
    EXPECT_THROW(ImapArg::Atom("UNSEEN) (ALL"), juv::ArgumentError);
    EXPECT_THROW(client.UidFetch("1:*) (x", {}), juv::ArgumentError);
    EXPECT_THROW(client.UidStore("1", juv::ImapStoreMode::Add, {"\\Seen)"}), juv::ArgumentError);
}

INSTANTIATE_TEST_SUITE_P(BothPorts, ImapPeers, ::testing::Values(MailTls::Implicit, MailTls::StartTls),
                         juvtest::TlsModeName);

// ---------- servers that must not get the password ----------

juv::ImapSettings Local(uint16_t port, MailTls tls) { return juvtest::LocalSettings<juv::ImapSettings>(port, tls); }

MailTestServer::Options Imap(bool tlsAtOnce, const std::string& cert, const std::string& key, std::string greeting,
                             MailTestServer::Script script) {
    MailTestServer::Options o;
    o.tlsAtOnce = tlsAtOnce;
    o.certFile = cert;
    o.keyFile = key;
    o.greeting = std::move(greeting);
    o.script = std::move(script);
    return o;
}

TEST(ImapClientSafety, NeverLogsInWithoutVerifiedTls) {
    const auto& certs = juvtest::TestCertificates::Get();
    setenv("JUV_CA_FILE", certs.caFile.c_str(), 1);
    const std::string hello = "* OK [CAPABILITY IMAP4rev1 STARTTLS AUTH=PLAIN SASL-IR] hostile\r\n";
    const std::string noStartTls = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] hostile\r\n";
    struct Case {
        const char* name;
        MailTls tls;
        MailTestServer::Options server;
        TransportError::Kind expected;
    };
    const std::vector<Case> cases = {
        {"implicit, self-signed", MailTls::Implicit,
         Imap(true, certs.selfSignedCert, certs.selfSignedKey, hello, juvtest::ImapScript("IMAP4rev1 AUTH=PLAIN")),
         TransportError::Kind::Tls},
        {"implicit, another host", MailTls::Implicit,
         Imap(true, certs.otherHostCert, certs.otherHostKey, hello, juvtest::ImapScript("IMAP4rev1 AUTH=PLAIN")),
         TransportError::Kind::Tls},
        {"no STARTTLS offered", MailTls::StartTls,
         Imap(false, "", "", noStartTls, juvtest::ImapScript("IMAP4rev1 AUTH=PLAIN SASL-IR")),
         TransportError::Kind::Tls},
        {"no STARTTLS in CAPABILITY", MailTls::StartTls,
         Imap(false, "", "", "* OK hostile\r\n", juvtest::ImapScript("IMAP4rev1 LOGIN")), TransportError::Kind::Tls},
        {"STARTTLS refused", MailTls::StartTls,
         Imap(false, "", "", hello, juvtest::ImapScript("IMAP4rev1", "NO not today")), TransportError::Kind::Tls},
        {"data injected after STARTTLS", MailTls::StartTls,
         Imap(false, certs.localhostCert, certs.localhostKey, hello,
              juvtest::ImapScript("IMAP4rev1", "OK go\r\n* OK injected")),
         TransportError::Kind::Tls},
        {"PREAUTH before STARTTLS", MailTls::StartTls,
         Imap(false, "", "", "* PREAUTH [CAPABILITY IMAP4rev1 STARTTLS] hostile\r\n", juvtest::ImapScript("IMAP4rev1")),
         TransportError::Kind::Tls},
        {"STARTTLS to a self-signed certificate", MailTls::StartTls,
         Imap(false, certs.selfSignedCert, certs.selfSignedKey, hello, juvtest::ImapScript("IMAP4rev1 STARTTLS")),
         TransportError::Kind::Tls},
        {"greeting BYE", MailTls::Implicit,
         Imap(true, certs.localhostCert, certs.localhostKey, "* BYE [UNAVAILABLE] go away\r\n",
              juvtest::ImapScript("")),
         TransportError::Kind::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailTestServer server(c.server);
        ImapClient client(Local(server.port(), c.tls));
        try {
            client.Connect();
            client.Login("alice", juvtest::kPasswordNobodyMayLearn);
            ADD_FAILURE() << "logged in";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.kind(), c.expected) << e.what();
        }
        EXPECT_FALSE(client.IsConnected());
        const std::string sent = server.Received();
        EXPECT_EQ(sent.find("LOGIN"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("AUTHENTICATE"), std::string::npos) << sent;
        EXPECT_EQ(sent.find(juvtest::kPasswordNobodyMayLearn), std::string::npos) << sent;
    }
}

TEST(ImapClientSafety, SendsThePasswordOnlyOnceTlsIsVerified) {
    // The control for the test above: the same kind of server with a trusted certificate gets it.
    const auto& certs = juvtest::TestCertificates::Get();
    setenv("JUV_CA_FILE", certs.caFile.c_str(), 1);
    for (MailTls tls : {MailTls::Implicit, MailTls::StartTls}) {
        MailTestServer server(Imap(tls == MailTls::Implicit, certs.localhostCert, certs.localhostKey,
                                   "* OK [CAPABILITY IMAP4rev1 STARTTLS AUTH=PLAIN SASL-IR] test\r\n",
                                   juvtest::ImapScript("IMAP4rev1 AUTH=PLAIN SASL-IR")));
        ImapClient client(Local(server.port(), tls));
        client.Connect();
        client.Login("alice", juvtest::kPasswordNobodyMayLearn);
        EXPECT_NE(server.Received().find("AUTHENTICATE PLAIN " +
                                         Base64(std::string("\0alice\0", 7) + juvtest::kPasswordNobodyMayLearn)),
                  std::string::npos)
            << server.Received();
    }
}

TEST(ImapClientSafety, QuotesOrSendsAsLiteralsWhatCannotBeAnAtom) {
    const auto& certs = juvtest::TestCertificates::Get();
    setenv("JUV_CA_FILE", certs.caFile.c_str(), 1);
    struct Case {
        std::string capabilities, password, expected;
    };
    const std::string utf8 = "p\xc3\xa4ss \"x\"";
    const std::vector<Case> cases = {
        {"IMAP4rev1", "plain-atom", "LOGIN alice plain-atom\r\n"},
        {"IMAP4rev1", "pa\"ss\\word (x)", "LOGIN alice \"pa\\\"ss\\\\word (x)\"\r\n"},
        {"IMAP4rev1", "NIL", "LOGIN alice \"NIL\"\r\n"},
        {"IMAP4rev1", utf8, "LOGIN alice {" + std::to_string(utf8.size()) + "}\r\n" + utf8 + "\r\n"},
        {"IMAP4rev1 LITERAL+", utf8, "LOGIN alice {" + std::to_string(utf8.size()) + "+}\r\n" + utf8 + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        MailTestServer server(
            Imap(true, certs.localhostCert, certs.localhostKey, "* OK ready\r\n", juvtest::ImapScript(c.capabilities)));
        ImapClient client(Local(server.port(), MailTls::Implicit));
        client.Connect();
        client.Login("alice", c.password, juv::ImapAuth::Login);
        EXPECT_NE(server.Received().find(c.expected), std::string::npos) << server.Received();
    }
}

TEST(ImapClientSafety, ASilentServerTimesOut) {
    for (MailTls tls : {MailTls::Implicit, MailTls::StartTls}) {
        MailTestServer server(MailTestServer::Silent());
        juv::ImapSettings s = Local(server.port(), tls);
        s.readTimeout = 300ms;
        ImapClient client(s);
        try {
            client.Connect();
            FAIL() << "connected to a silent server";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.kind(), TransportError::Kind::Timeout) << e.what();
        }
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST(ImapClientSafety, FormatsUidSets) {
    EXPECT_EQ(juv::FormatUidSet({7, 1, 2, 3, 3, 9, 10}), "1:3,7,9:10");
    EXPECT_EQ(juv::FormatUidSet({42}), "42");
    EXPECT_EQ(juv::FormatUidSet({4294967295u, 4294967294u}), "4294967294:4294967295");
    EXPECT_THROW(juv::FormatUidSet({}), juv::ArgumentError);
    EXPECT_THROW(juv::FormatUidSet({0, 1}), juv::ArgumentError);
}

}  // namespace
