// The IMAP client against the real Dovecot of tests/peers, on its implicit-TLS port and on its
// STARTTLS port, and against small servers of our own that try to get the password without the
// TLS the client insists on, or answer otherwise than they were asked.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <functional>
#include <map>
#include <sstream>

#include "MailPeers.h"
#include "MailTestServer.h"
#include "platform/AsciiText.h"
#include "platform/Exception.h"
#include "platform/ImapClient.h"
#include "platform/MimeMessage.h"
#include "platform/SmtpSender.h"
#include "platform/TransportError.h"

namespace JUV_TEST_FILE {

namespace {

using juv::ImapArg;
using juv::ImapClient;
using juv::MailTls;
using juv::TransportError;
using juvtest::MailPeers;
using juvtest::MailTestServer;
using juvtest::UidsOfSet;
using juvtest::WordsOf;
using namespace std::chrono_literals;

// The buffer holds four characters for every three input bytes, rounded up, plus one for the NUL
// that EVP_EncodeBlock writes after them. For 13 bytes that is 4 * 5 + 1 = 21.
std::string Base64(const std::string& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    // EVP_EncodeBlock returns the number of characters it wrote, not counting the NUL, so resizing
    // to that count leaves exactly the Base64 text (20 characters for 13 bytes).
    out.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                   reinterpret_cast<const unsigned char*>(data.data()),
                                                   static_cast<int>(data.size()))));
    return out;
}

// Sends count messages from alice to bob, the second one with an attachment.
void SendToBob(const std::string& tag, int count) {
    // One SmtpSender carries every message. Subjects end in the message's index, which later tests
    // rely on to tell the messages apart.
    const MailPeers& peers = MailPeers::Get();
    juv::SmtpSender sender(peers.Smtp(MailTls::Implicit, peers.alice, peers.alicePassword));
    for (int i = 0; i < count; ++i) {
        juv::MimeMessage m;
        m.from = {"Alice", peers.alice};
        m.to = {{"Bob", peers.bob}};
        m.subject = "fetch " + tag + " " + std::to_string(i);
        m.text = "message " + std::to_string(i) + "\n";
        // Only index 1 gets the four-byte attachment, so a count below 2 sends none. The bytes are
        // compared again after they are fetched back.
        if (i == 1) m.parts.push_back({"data.bin", "application/octet-stream", "", true, {0, 1, 2, 255}});
        sender.Send(peers.alice, m.EnvelopeRecipients(), m.ToBytes());
    }
}

// Parameterised by MailTls, so each test below runs once over implicit TLS and once over STARTTLS.
class ImapPeers : public ::testing::TestWithParam<MailTls> {
protected:
    // Connect must come before Login. The logged-in client is handed back by value, so the tests
    // rely on ImapClient being movable.
    ImapClient LoggedIn(juv::ImapSettings settings, const std::string& user, const std::string& password) {
        ImapClient client(std::move(settings));
        client.Connect();
        client.Login(user, password);
        return client;
    }
    // Logs in as bob with the settings for the port under test.
    ImapClient Bob() { return LoggedIn(peers.Imap(GetParam()), peers.bob, peers.bobPassword); }

    // Taken from MailPeers::Get when the fixture is built, before the test body runs.
    const MailPeers& peers = MailPeers::Get();
};

TEST_P(ImapPeers, LogsInWithEachMethodAndPassesOnTheServersRefusal) {
    // Each method gets a fresh connection, so each login starts from an unauthenticated state.
    for (auto how : {juv::ImapAuth::Automatic, juv::ImapAuth::Login, juv::ImapAuth::Plain}) {
        ImapClient client(peers.Imap(GetParam()));
        client.Connect();
        EXPECT_TRUE(client.HasCapability("imap4rev1"));
        client.Login(peers.alice, peers.alicePassword, how);
        // Passes only if the client refreshes its capability list after login, since UIDPLUS is
        // expected only then.
        EXPECT_TRUE(client.HasCapability("UIDPLUS"));  // offered only once logged in
        client.Logout();
        // Logout ends the connection as well as the session.
        EXPECT_FALSE(client.IsConnected());
    }
    ImapClient client(peers.Imap(GetParam()));
    client.Connect();
    try {
        client.Login(peers.alice, "wrong password");
        FAIL() << "wrong password accepted";
    } catch (const TransportError& e) {
        // A wrong password is a Refused error, and serverText carries the server's words after the
        // tag and status, response code included.
        EXPECT_EQ(e.kind(), TransportError::Kind::Refused);
        EXPECT_EQ(e.serverText(), "[AUTHENTICATIONFAILED] Authentication failed.");
    }
    // The same client logs in after the refusal, with no reconnect in between.
    client.Login(peers.alice, peers.alicePassword);  // a refusal leaves the connection usable
    // A nonzero uidValidity shows that STATUS worked on the connection that saw the refusal.
    EXPECT_EQ(client.Status("INBOX").uidValidity != 0, true);
}

TEST_P(ImapPeers, CreatesListsAndOpensMailboxes) {
    ImapClient client = Bob();
    const std::string tag = juvtest::UniqueTag();
    const std::string plain = "box-" + tag;
    // The quotes and spaces keep this name from being an atom, so the client must quote it in
    // CREATE, STATUS and LIST.
    const std::string quoted = "box \"" + tag + "\" q";
    client.Create(plain);
    client.Create(quoted);
    // An empty reference and a pattern with two '*' wildcards around the tag match both new
    // mailboxes and nothing another test made.
    const auto listed = client.List("", "box*" + tag + "*");
    std::vector<std::string> names;
    for (const auto& entry : listed) {
        names.push_back(entry.name);
        EXPECT_EQ(entry.delimiter, "/");
    }
    // Sorted because LIST gives no order. The quoted name sorts first because a space (0x20) comes
    // before '-' (0x2D) right after "box".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{quoted, plain}));

    const juv::ImapStatus status = client.Status(quoted);
    EXPECT_EQ(status.messages, 0u);
    // A mailbox that has just been created has no messages and hands out UID 1 next.
    EXPECT_EQ(status.uidNext, 1u);
    EXPECT_NE(status.uidValidity, 0u);

    const juv::ImapMailbox selected = client.Select(plain);
    EXPECT_FALSE(selected.readOnly);
    EXPECT_EQ(selected.exists, 0u);
    EXPECT_NE(selected.uidValidity, 0u);
    EXPECT_NE(std::find(selected.flags.begin(), selected.flags.end(), "\\Seen"), selected.flags.end());
    // "\\*" among the permanent flags means new keywords may be stored, which the "$Label1" store
    // in the next test needs.
    EXPECT_NE(std::find(selected.permanentFlags.begin(), selected.permanentFlags.end(), "\\*"),
              selected.permanentFlags.end());
    // EXAMINE opens the same mailbox read-only.
    EXPECT_TRUE(client.Examine(plain).readOnly);

    try {
        client.Create(plain);
        FAIL() << "created twice";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::Refused);
        // The server's ALREADYEXISTS response code reaches the caller inside serverText.
        EXPECT_NE(e.serverText().find("ALREADYEXISTS"), std::string::npos) << e.serverText();
    }
    EXPECT_THROW(client.Select("no such box " + tag), TransportError);
    // A refused SELECT throws but leaves the connection open.
    EXPECT_TRUE(client.IsConnected());
}

TEST_P(ImapPeers, FetchesStoresCopiesMovesAndExpungesByUid) {
    const std::string tag = juvtest::UniqueTag();
    SendToBob(tag, 3);
    ImapClient client = Bob();
    // ASSERT stops the test if WaitForMail did not hand back three UIDs for this tag.
    const std::vector<uint32_t> uids = juvtest::WaitForMail(client, tag, 3);
    ASSERT_EQ(uids.size(), 3u);
    // One UID set string for all three messages, used by the full fetch and by the copy.
    const std::string all = juv::FormatUidSet(uids);

    // All five fetch items. The later calls show that the first field asks for flags and the third
    // for the envelope.
    const auto fetched = client.UidFetch(all, {true, true, true, true, true});
    ASSERT_EQ(fetched.size(), 3u);
    for (const auto& m : fetched) {
        SCOPED_TRACE(m.uid);
        EXPECT_NE(std::find(uids.begin(), uids.end(), m.uid), uids.end());
        ASSERT_TRUE(m.envelope && m.body && m.size && m.structure);
        EXPECT_EQ(m.envelope->subject.rfind("fetch " + tag, 0), 0u);
        EXPECT_EQ(m.envelope->from.at(0).Address(), peers.alice);
        EXPECT_EQ(m.envelope->to.at(0).Address(), peers.bob);
        // RFC822.SIZE must equal the byte count of the BODY[] text fetched alongside it.
        EXPECT_EQ(*m.size, m.body->size());
        EXPECT_FALSE(m.HasFlag("\\Seen"));  // BODY.PEEK leaves it unread
        const juv::MimeMessage parsed = juv::MimeMessage::Parse(*m.body);
        EXPECT_EQ(parsed.subject, m.envelope->subject);
        // The subject ends in SendToBob's index, so '1' marks the message that has the attachment
        // and a multipart structure.
        const bool withAttachment = parsed.subject.back() == '1';
        EXPECT_EQ(m.structure->type, withAttachment ? "multipart" : "text");
        if (withAttachment) EXPECT_EQ(parsed.parts.at(0).data, (std::vector<uint8_t>{0, 1, 2, 255}));
    }
    // A fetch of flags alone, after the full fetch, still finds the message unread.
    EXPECT_FALSE(client.UidFetch(all, {true}).at(0).HasFlag("\\Seen"));

    const std::string first = std::to_string(uids[0]);
    client.UidStore(first, juv::ImapStoreMode::Add, {"\\Seen", "\\Flagged"});
    auto flags = client.UidFetch(first, {true}).at(0);
    EXPECT_TRUE(flags.HasFlag("\\Seen") && flags.HasFlag("\\Flagged"));
    client.UidStore(first, juv::ImapStoreMode::Remove, {"\\Flagged"});
    flags = client.UidFetch(first, {true}).at(0);
    EXPECT_TRUE(flags.HasFlag("\\Seen") && !flags.HasFlag("\\Flagged"));
    // Only the first message is \Seen now, so the unseen search over the tag finds the other two:
    // 3 - 1 = 2.
    EXPECT_EQ(client.UidSearch({ImapArg::Atom("UNSEEN"), ImapArg::Atom("SUBJECT"), ImapArg::String(tag)}).size(), 2u);
    client.UidStore(first, juv::ImapStoreMode::Replace, {"$Label1"});
    flags = client.UidFetch(first, {true}).at(0);
    // Replace sets the flag list to exactly the given flags, so \Seen is gone again.
    EXPECT_TRUE(flags.HasFlag("$Label1") && !flags.HasFlag("\\Seen"));

    // The moves and expunges work on copies in mailboxes of this test alone.
    const std::string from = "copies-" + tag, to = "moved-" + tag;
    client.Create(from);
    client.Create(to);
    // COPY leaves the originals in INBOX, as the search right below checks.
    client.UidCopy(all, from);
    EXPECT_EQ(client.Status(from).messages, 3u);
    EXPECT_EQ(client.UidSearch({ImapArg::Atom("SUBJECT"), ImapArg::String(tag)}).size(), 3u);  // still in INBOX

    client.Select(from);
    // An empty criteria list searches every message of the selected mailbox. These are the copies'
    // UIDs in the new mailbox, not the INBOX UIDs.
    const std::vector<uint32_t> copies = client.UidSearch({});
    ASSERT_EQ(copies.size(), 3u);
    // True means the server moved the message itself, so the source drops from three messages to
    // two.
    EXPECT_TRUE(client.UidMove(std::to_string(copies[0]), to));  // UID MOVE
    EXPECT_EQ(client.UidSearch({}).size(), 2u);

    juv::ImapSettings old = peers.Imap(GetParam());
    // A second connection that acts as if the server lacked MOVE and UIDPLUS, so the fallback
    // paths run against the same mailboxes.
    old.ignoredCapabilities = {"MOVE", "UIDPLUS"};
    ImapClient oldStyle = LoggedIn(old, peers.bob, peers.bobPassword);
    EXPECT_FALSE(oldStyle.HasCapability("MOVE"));
    oldStyle.Select(from);
    // COPY and \Deleted: without UID EXPUNGE the source stays, flagged (no plain EXPUNGE).
    EXPECT_FALSE(oldStyle.UidMove(std::to_string(copies[1]), to));
    // After the fallback, copies[1] carries \Deleted, so only copies[2] is left undeleted.
    EXPECT_EQ(oldStyle.UidSearch({ImapArg::Atom("UNDELETED")}), std::vector<uint32_t>{copies[2]});
    // Without UIDPLUS, UidExpunge returns false and removes nothing, so both remaining messages
    // are still there.
    EXPECT_FALSE(oldStyle.UidExpunge(std::to_string(copies[1])));
    EXPECT_EQ(oldStyle.UidSearch({}).size(), 2u);
    // The target now holds the message moved by MOVE and the one copied by the fallback.
    EXPECT_EQ(oldStyle.Status(to).messages, 2u);

    client.Select(from);
    client.UidStore(std::to_string(copies[2]), juv::ImapStoreMode::Add, {"\\Deleted"});
    // With UIDPLUS, UID EXPUNGE removes only the UIDs it names. copies[1] is also flagged \Deleted
    // but is not named, so it survives.
    EXPECT_TRUE(client.UidExpunge(std::to_string(copies[2])));
    EXPECT_EQ(client.UidSearch({}), std::vector<uint32_t>{copies[1]});  // the other flagged one stays

    juv::ImapMailbox moved = client.Select(to);
    EXPECT_EQ(moved.exists, 2u);
    // "1:*" covers every UID in the target. The third item asks for the envelope alone.
    const auto movedMessages = client.UidFetch("1:*", {false, false, true});
    ASSERT_EQ(movedMessages.size(), 2u);
    // The two messages came from copies[0] and copies[1], which are different mails, so their
    // subjects differ.
    EXPECT_NE(movedMessages[0].envelope->subject, movedMessages[1].envelope->subject);
    for (const auto& m : movedMessages) EXPECT_EQ(m.envelope->subject.rfind("fetch " + tag, 0), 0u);
}

TEST_P(ImapPeers, SearchesWithUtf8Strings) {
    ImapClient client = Bob();
    client.Select("INBOX");
    EXPECT_TRUE(
        client.UidSearch({ImapArg::Atom("SUBJECT"), ImapArg::String("caf\xc3\xa9 " + juvtest::UniqueTag())}).empty());
    // Parentheses inside an atom, a UID set or a flag would change the command's structure. They
    // are refused as ArgumentError, not as an answer from the server.
    EXPECT_THROW(ImapArg::Atom("UNSEEN) (ALL"), juv::ArgumentError);
    EXPECT_THROW(client.UidFetch("1:*) (x", {}), juv::ArgumentError);
    EXPECT_THROW(client.UidStore("1", juv::ImapStoreMode::Add, {"\\Seen)"}), juv::ArgumentError);
}

// TlsModeName gives each instantiation a readable suffix for the TLS mode.
INSTANTIATE_TEST_SUITE_P(BothPorts, ImapPeers, ::testing::Values(MailTls::Implicit, MailTls::StartTls),
                         juvtest::TlsModeName);

// ---------- servers that must not get the password ----------

juv::ImapSettings Local(uint16_t port, MailTls tls) { return juvtest::LocalSettings<juv::ImapSettings>(port, tls); }

// tlsAtOnce selects implicit TLS. An empty certificate and key make a server that has no TLS to
// offer. The greeting goes out first, and the script answers each line the client sends.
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
    // Replaces any earlier value of JUV_CA_FILE. Against this CA the localhost certificate passes,
    // and the self-signed and other-host ones fail in the cases below.
    setenv("JUV_CA_FILE", certs.caFile.c_str(), 1);
    // The greeting offers STARTTLS and PLAIN with an initial response. The next greeting offers
    // the same without STARTTLS.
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
    // Each case gets a fresh server and client, so no state carries over between cases.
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
        // Whatever failed, the client is disconnected afterwards.
        EXPECT_FALSE(client.IsConnected());
        const std::string sent = server.Received();
        EXPECT_EQ(sent.find("LOGIN"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("AUTHENTICATE"), std::string::npos) << sent;
        // The password must not appear anywhere in what the server got, not only inside a LOGIN or
        // AUTHENTICATE line.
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
        // PLAIN sends an empty authorisation identity, NUL, user, NUL, password. The explicit
        // length 7 keeps the two NULs, which a C-string literal would stop at. SASL-IR lets the
        // encoded text follow AUTHENTICATE PLAIN on the same line.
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
    // Non-ASCII bytes plus quotes and a space. The literal length is counted in bytes by size().
    const std::string utf8 = "p\xc3\xa4ss \"x\"";
    // In order: an atom goes as is; quotes and backslashes are escaped inside a quoted string; NIL
    // is quoted so it is not read as nil; non-ASCII goes as a literal, synchronising by default
    // and as {n+} once LITERAL+ is offered.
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
        // ImapAuth::Login forces the LOGIN command, even though these servers offer no AUTH
        // mechanism.
        client.Login("alice", c.password, juv::ImapAuth::Login);
        EXPECT_NE(server.Received().find(c.expected), std::string::npos) << server.Received();
    }
}

TEST(ImapClientSafety, ASilentServerTimesOut) {
    for (MailTls tls : {MailTls::Implicit, MailTls::StartTls}) {
        // The silent server never sends a greeting, so with STARTTLS the wait also ends before any
        // command is sent.
        MailTestServer server(MailTestServer::Silent());
        juv::ImapSettings s = Local(server.port(), tls);
        // A short read timeout turns the missing greeting into a Timeout error within 300 ms.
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

// ---------- servers that answer otherwise than they were asked ----------

// The command lines the client sent, without their line ends.
std::vector<std::string> LinesOf(const std::string& received) {
    std::vector<std::string> lines;
    std::istringstream in(received);
    // getline splits on '\n' and the substr cuts at the first '\r'. A last line without '\n' is
    // still kept.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('\r')));
    return lines;
}

// A server behind implicit TLS offering the capabilities, that answers each UID command with
// answer(the command's words after "UID") followed by its tagged OK, and the others as ImapScript.
using UidAnswer = std::function<std::string(const std::vector<std::string>& words)>;
MailTestServer::Options ScriptedUidCommands(const std::string& capabilities, UidAnswer answer) {
    const auto& certs = juvtest::TestCertificates::Get();
    setenv("JUV_CA_FILE", certs.caFile.c_str(), 1);
    return Imap(true, certs.localhostCert, certs.localhostKey, "* OK ready\r\n",
                [base = juvtest::ImapScript(capabilities), answer](const std::string& line) {
                    const std::vector<std::string> words = WordsOf(line);
                    // words[0] is the tag. The "UID" check is made in upper case, and shorter
                    // lines or other commands go to the plain script.
                    if (words.size() < 3 || juv::AsciiUpper(words[1]) != "UID") return base(line);
                    // answer gets the words from the verb on. For "a5 UID FETCH 3:5 (BODY[])" it
                    // receives {"FETCH", "3:5", "(BODY[])"} and its text is followed by "a5 OK
                    // done".
                    return MailTestServer::Reply{answer({words.begin() + 2, words.end()}) + words[0] + " OK done\r\n"};
                });
}

ImapClient LoggedInTo(const MailTestServer& server) {
    ImapClient client(Local(server.port(), MailTls::Implicit));
    client.Connect();
    // Implicit TLS with the LOGIN command, so no SASL exchange has to be scripted.
    client.Login("alice", "secret", juv::ImapAuth::Login);
    return client;
}

std::string FetchAnswer(uint32_t sequence, uint32_t uid, const std::string& body) {
    // The sequence number and the UID are separate arguments, and the body goes as a literal whose
    // length counts its bytes.
    return "* " + std::to_string(sequence) + " FETCH (UID " + std::to_string(uid) + " BODY[] {" +
           std::to_string(body.size()) + "}\r\n" + body + ")\r\n";
}

std::vector<uint32_t> UidsOf(const std::vector<juv::ImapFetchedMessage>& messages) {
    std::vector<uint32_t> uids;
    for (const auto& m : messages) uids.push_back(m.uid);
    return uids;
}

TEST(ImapClientSafety, KeepsOnlyTheFetchAnswersForTheUidsAsked) {
    struct Case {
        std::string set;
        // answered is what the server sends whatever the set, kept is what lies inside the set,
        // and unasked is the rest. For "8,3:5" with {4, 7, 8}: 4 falls in 3:5 and 8 is named, so 7
        // alone is unasked.
        std::vector<uint32_t> answered, kept, unasked;
    };
    const std::vector<Case> cases = {
        {"5", {9, 5}, {5}, {9}},
        {"3:5,8", {2, 3, 4, 5, 6, 8, 9}, {3, 4, 5, 8}, {2, 6, 9}},
        {"8,3:5", {4, 7, 8}, {4, 8}, {7}},
        {"1:*", {1, 7, 4294967295u}, {1, 7, 4294967295u}, {}},
    };
    // Atomic because the server's thread reads it while the test's loop moves it on.
    std::atomic<size_t> current = 0;  // read by the server's thread
    MailTestServer server(ScriptedUidCommands("IMAP4rev1", [&](const std::vector<std::string>&) {
        // An untagged FETCH without a UID must end up neither among the kept messages nor among
        // the unasked UIDs.
        std::string answer = "* 2 FETCH (FLAGS (\\Seen))\r\n";  // news about a message, without its UID
        for (uint32_t uid : cases[current].answered) answer += FetchAnswer(uid, uid, "mail " + std::to_string(uid));
        return answer;
    }));
    ImapClient client = LoggedInTo(server);
    juv::ImapFetchItems body;
    body.body = true;
    // Each case asks three times on one connection: a plain fetch, a budgeted fetch with no real
    // limit, and a fetch that hands each message to a callback.
    for (current = 0; current < cases.size(); ++current) {
        const Case& c = cases[current];
        SCOPED_TRACE(c.set);
        const auto fetched = client.UidFetch(c.set, body);
        EXPECT_EQ(UidsOf(fetched), c.kept);
        for (const auto& m : fetched) EXPECT_EQ(m.body, "mail " + std::to_string(m.uid));
        // With UINT64_MAX as budget, no message is deferred for size, so kept and unasked are the
        // only outcomes.
        const juv::ImapFetchAnswer answer = client.UidFetchWithin(c.set, body, UINT64_MAX);
        EXPECT_EQ(UidsOf(answer.messages), c.kept);
        EXPECT_EQ(answer.unasked, c.unasked);
        std::vector<juv::ImapFetchedMessage> handed;
        // The callback gets a mutable reference, so it may move the message out.
        client.UidFetchEach(c.set, body, [&](juv::ImapFetchedMessage& m) { handed.push_back(std::move(m)); });
        EXPECT_EQ(UidsOf(handed), c.kept) << "answers handed over as they come";
    }
    EXPECT_TRUE(client.IsConnected());
}

TEST(ImapClientSafety, KeepsNoMoreThanItsBudgetWhateverSizesTheServerDeclares) {
    // Ten mails the server declares as 1 byte and sends as 50 to 140 KB, one of them as 300 KB: a
    // budget of 256 KB keeps a few at a time, and those left out come in the next fetches.
    constexpr uint64_t kBudget = 256u << 10;
    std::map<uint32_t, std::string> mails;
    for (uint32_t uid = 1; uid <= 10; ++uid)
        mails[uid] = std::string(uid == 7 ? 300000 : 40000 + 10000 * uid, static_cast<char>('a' + uid));
    MailTestServer server(ScriptedUidCommands("IMAP4rev1", [&](const std::vector<std::string>& words) {
        std::string answer;
        for (uint32_t uid : UidsOfSet(words.at(1))) {
            const std::string& body = mails.at(uid);
            const std::string literal = "BODY[] {" + std::to_string(body.size()) + "}\r\n" + body;
            const std::string id = "UID " + std::to_string(uid);
            // Every message declares RFC822.SIZE 1. Even UIDs put the literal before the UID, so
            // the client learns the UID only after holding the body.
            answer += "* " + std::to_string(uid) + " FETCH (RFC822.SIZE 1 " +
                      (uid % 2 == 0 ? literal + " " + id : id + " " + literal) + ")\r\n";
        }
        return answer;
    }));
    ImapClient client = LoggedInTo(server);
    juv::ImapFetchItems items;
    items.size = items.body = true;
    std::vector<uint32_t> left = UidsOfSet("1:10"), tooLarge;
    std::map<uint32_t, std::string> fetched;
    // Each round asks for what was deferred in the last one. The cap of ten rounds fails the test
    // if deferring never ends.
    for (int round = 0; !left.empty(); ++round) {
        ASSERT_LT(round, 10);
        const juv::ImapFetchAnswer answer = client.UidFetchWithin(juv::FormatUidSet(left), items, kBudget);
        uint64_t held = 0;
        for (const auto& m : answer.messages) {
            held += m.body->size();
            fetched[m.uid] = *m.body;
        }
        // The bodies kept in one round never add up to more than the budget, whatever sizes were
        // declared.
        EXPECT_LE(held, kBudget);
        EXPECT_FALSE(answer.messages.empty());
        // Every answer matches a UID that was asked for.
        EXPECT_TRUE(answer.unasked.empty());
        tooLarge.insert(tooLarge.end(), answer.tooLarge.begin(), answer.tooLarge.end());
        left = answer.deferred;
    }
    // Only uid 7 is too large to fit any round, and it is reported once rather than deferred
    // again.
    EXPECT_EQ(tooLarge, std::vector<uint32_t>{7});
    std::vector<uint32_t> all;
    for (const auto& [uid, body] : fetched) {
        all.push_back(uid);
        EXPECT_TRUE(body == mails.at(uid)) << uid;  // not printed: 100 KB
    }
    // Every other message arrives once, in full, over the rounds.
    EXPECT_EQ(all, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 8, 9, 10}));
}

TEST(ImapClientSafety, CutsLongUidSetsIntoShortCommandsInAscendingOrder) {
    // Every other UID of a large mailbox: a set without ranges, some 21 KB long.
    std::vector<uint32_t> uids;
    // UIDs 100001, 100003, ..., 105999 with no two adjacent, so no ranges form. Six digits and a
    // comma each give 3000 * 7 - 1 = 20999 characters.
    for (uint32_t i = 0; i < 3000; ++i) uids.push_back(100001 + 2 * i);
    const std::string set = juv::FormatUidSet(uids);
    ASSERT_GT(set.size(), 20000u);
    struct Case {
        const char* name;
        std::string capabilities;
        std::function<void(ImapClient&)> run;
        // Without MOVE, every part of the set goes through COPY, STORE and EXPUNGE before the next
        // part starts.
        std::vector<std::string> verbs;  // the commands each part of the set goes through, in order
    };
    const std::vector<Case> cases = {
        {"MOVE", "IMAP4rev1 MOVE UIDPLUS", [&](ImapClient& c) { EXPECT_TRUE(c.UidMove(set, "JUV")); }, {"MOVE"}},
        {"MOVE by COPY",
         "IMAP4rev1 UIDPLUS",
         [&](ImapClient& c) { EXPECT_TRUE(c.UidMove(set, "JUV")); },
         {"COPY", "STORE", "EXPUNGE"}},
        {"COPY", "IMAP4rev1", [&](ImapClient& c) { c.UidCopy(set, "JUV"); }, {"COPY"}},
        {"STORE", "IMAP4rev1", [&](ImapClient& c) { c.UidStore(set, juv::ImapStoreMode::Add, {"\\Seen"}); }, {"STORE"}},
        {"EXPUNGE", "IMAP4rev1 UIDPLUS", [&](ImapClient& c) { EXPECT_TRUE(c.UidExpunge(set)); }, {"EXPUNGE"}},
        {"FETCH", "IMAP4rev1", [&](ImapClient& c) { c.UidFetch(set, {true}); }, {"FETCH"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server answers each UID command with its tagged OK alone.
        MailTestServer server(ScriptedUidCommands(c.capabilities, [](const std::vector<std::string>&) { return ""; }));
        ImapClient client = LoggedInTo(server);
        c.run(client);
        std::vector<std::string> verbs;
        std::vector<uint32_t> named;
        for (const std::string& line : LinesOf(server.Received())) {
            const std::vector<std::string> words = WordsOf(line);
            // Only lines of the form tag, UID, verb, set count.
            if (words.size() < 4 || words[1] != "UID") continue;
            // No command line may exceed 1000 characters.
            EXPECT_LE(line.size(), 1000u) << line.substr(0, 80);
            verbs.push_back(words[2]);
            // UIDs are taken only from the first verb of each cycle, so a part's STORE and EXPUNGE
            // do not count it twice.
            if (words[2] != c.verbs.front()) continue;  // each part once
            for (uint32_t uid : UidsOfSet(words[3])) named.push_back(uid);
        }
        EXPECT_EQ(named, uids) << "every UID once, ascending across the commands";
        ASSERT_EQ(verbs.size() % c.verbs.size(), 0u);
        // More commands than one cycle proves that the set was actually split.
        EXPECT_GT(verbs.size(), c.verbs.size());
        // Verbs repeat in cycle order, so one part's COPY, STORE and EXPUNGE finish before the
        // next part's COPY.
        for (size_t i = 0; i < verbs.size(); ++i) EXPECT_EQ(verbs[i], c.verbs[i % c.verbs.size()]) << i;
    }
}

}  // namespace

}  // namespace JUV_TEST_FILE
