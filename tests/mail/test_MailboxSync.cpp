// The mailbox synchronisation, its listing and the new-mail check against the real Dovecot and Postfix
// of tests/peers: mail reaches carol's INBOX through Postfix, and python's imaplib (imap_peer.py) plays
// the user's other mail program, setting flags and reading the mailboxes apart from our client. A
// scripted server on loopback plays a hostile one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "FolderWatch.h"
#include "HeapPeak.h"
#include "HostileImap.h"
#include "PeerMailFixture.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/Email.h"
#include "mail/MailList.h"
#include "platform/AsciiText.h"
#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "platform/MailTestServer.h"
#include "platform/MimeMessage.h"
#include "platform/PrivateTemp.h"
#include "platform/TransportError.h"
#include "services/Language.h"

namespace JUV_TEST_FILE {

using namespace mailtest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct ServerMail {
    uint32_t uid;
    std::string subject;
    std::vector<std::string> flags;
    bool Has(const std::string& flag) const { return std::count(flags.begin(), flags.end(), flag) != 0; }
};

struct Mailbox {
    bool exists = false;
    uint32_t uidValidity = 0;
    std::vector<ServerMail> mails;  // in UID order
    std::vector<std::string> Subjects() const {
        std::vector<std::string> subjects;
        for (const ServerMail& m : mails) subjects.push_back(m.subject);
        return subjects;
    }
};

class SyncTest : public PeerMailTest {
protected:
    SyncTest() {
        Person(peers_.alice);
        Person(peers_.carol);
        AddPeerAccount(peers_.carol, peers_.carolPassword);
        carol_ = accounts_.GetAccount(0);
        Peer("reset");
    }

    // What python's imaplib does or sees as carol.
    std::string Peer(const std::string& command, const std::vector<std::string>& args = {}) {
        return ImapPeer(peers_.carol, peers_.carolPassword, command, args);
    }
    Mailbox Dump(const std::string& mailbox) {
        const auto json = nlohmann::json::parse(Peer("dump", {mailbox}));
        Mailbox box;
        if (json.contains("missing")) return box;
        box.exists = true;
        box.uidValidity = json["uidvalidity"];
        for (const auto& m : json["mails"]) box.mails.push_back({m["uid"], m["subject"], m["flags"]});
        return box;
    }
    void Flag(const std::string& text, const std::string& flags) { Peer("flag", {"INBOX", text, flags}); }

    void Send(const std::string& from, const std::string& password, const MimeMessage& message) {
        SmtpSender(peers_.Smtp(MailTls::StartTls, from, password))
            .Send(from, message.EnvelopeRecipients(), message.ToBytes());
        ++sent_;
    }
    // A program mail from alice to carol whose typed subject is `subject`, with `files` attached files.
    void SendProgramMail(const std::string& subject, size_t files = 0) {
        Send(peers_.alice, peers_.alicePassword, ProgramMessage(subject, files));
    }
    MimeMessage ProgramMessage(const std::string& subject, size_t files = 0) {
        TEmail mail = NewMail();
        MimeMessage message = ProgramMail(mail, {peers_.alice, {peers_.carol}, subject, files});
        // Encrypt gives each of alice's mails a second of its own: their tags differ.
        typed_[mail.GetSubject()] = subject;
        return message;
    }
    // Puts the message into the mailbox as the user's other program would, newest of all.
    void Append(const std::string& mailbox, const MimeMessage& message, const std::string& flags = "") {
        const std::string path = dir_.file("appended.eml");
        juvtest::WriteFile(path, juvtest::AsBytes(message.ToBytes()));
        Peer("append", {mailbox, flags, path});
    }
    // Another program's mail to carol.
    MimeMessage OtherMessage(const std::string& subject) {
        MimeMessage message;
        message.from = {"Bob", peers_.bob};
        message.to = {{"", peers_.carol}};
        message.subject = subject;
        message.text = "Hello\r\n";
        return message;
    }
    void SendOtherMail(const std::string& subject) { Send(peers_.bob, peers_.bobPassword, OtherMessage(subject)); }
    // A certificate mail to carol, from the sender's account, carrying the certificate text.
    void SendCertificateMail(const std::string& from, const std::string& password, const std::string& text) {
        MimeMessage message;
        message.from = {"", from};
        message.to = {{"", peers_.carol}};
        message.subject = std::string(kCertificateMailSubject);
        message.text = text.empty() ? text : text + "\r\n";
        Send(from, password, message);
    }
    // Waits until every mail sent has reached carol's INBOX.
    void WaitForDelivery() { peers_.WaitForInbox(peers_.carol, peers_.carolPassword, sent_); }

    int32_t Synchronize() { return carol_->SynchronizeInbox(list_, kSalt, context_); }
    // Synchronises an account on the server instead.
    int32_t SynchronizeWith(const juvtest::MailTestServer& server) {
        AddPeerAccount("eve@example.test", "secret", server.port());
        setenv("JUV_CA_FILE", juvtest::TestCertificates::Get().caFile.c_str(), 1);
        return accounts_.GetAccount(1)->SynchronizeInbox(list_, kSalt, context_);
    }

    // The typed subjects of INBOX's program mails, newest (highest UID) first.
    std::vector<std::string> ProgramMailsNewestFirst() {
        std::vector<std::string> subjects;
        for (const ServerMail& m : Dump("INBOX").mails)
            if (typed_.count(m.subject) != 0) subjects.insert(subjects.begin(), typed_.at(m.subject));
        return subjects;
    }
    std::vector<std::string> RowSubjects() const {
        std::vector<std::string> subjects;
        for (const MailListRow& row : list_.rows) subjects.push_back(row.subject);
        return subjects;
    }

    Account* carol_ = nullptr;
    MailList list_;
    uint32_t sent_ = 0;
    std::map<std::string, std::string> typed_;  // the typed subject of each program mail's tag
};

}  // namespace

TEST_F(SyncTest, ProgramMailsMoveIntoJuvInTheirOrderAndTheRestOfInboxStaysAsItWas) {
    SendOtherMail("Lunch on Friday");
    SendProgramMail("first", 1);
    SendOtherMail("Old news");
    SendProgramMail("second");
    SendProgramMail("third");
    WaitForDelivery();
    Flag("Lunch", "\\Seen \\Flagged");
    Flag("Old news", "\\Deleted");  // the user's other program deletes it, but has not expunged yet
    const Mailbox before = Dump("INBOX");
    std::vector<ServerMail> programMails, otherMails;
    for (const ServerMail& m : before.mails) (m.subject.starts_with("[JUV_") ? programMails : otherMails).push_back(m);
    ASSERT_EQ(programMails.size(), 3u);
    Flag(programMails[1].subject, "\\Seen");  // read elsewhere already
    EXPECT_FALSE(Dump("JUV").exists);
    const std::vector<std::string> newestFirst = ProgramMailsNewestFirst();

    std::vector<int32_t> progress;
    accounts_.SetOnProgress([&progress](AccountManagement& sender) { progress.push_back(sender.GetProgress()); });
    ASSERT_EQ(Synchronize(), 0) << carol_->GetErrorMessage();

    const Mailbox inbox = Dump("INBOX");
    ASSERT_EQ(inbox.mails.size(), otherMails.size());
    for (size_t i = 0; i < otherMails.size(); ++i) {
        EXPECT_EQ(inbox.mails[i].uid, otherMails[i].uid);
        EXPECT_EQ(inbox.mails[i].flags, otherMails[i].flags) << otherMails[i].subject;
    }
    const Mailbox juv = Dump("JUV");
    std::vector<std::string> arrival;
    for (const ServerMail& m : programMails) arrival.push_back(m.subject);
    EXPECT_EQ(juv.Subjects(), arrival) << "moved in the order they arrived";
    ASSERT_EQ(juv.mails.size(), 3u);
    EXPECT_FALSE(juv.mails[0].Has("\\Seen"));
    EXPECT_TRUE(juv.mails[1].Has("\\Seen"));
    EXPECT_FALSE(juv.mails[2].Has("\\Seen")) << "listing does not read the mail on the server";

    EXPECT_EQ(list_.correspondentCaption, "From: ");
    ASSERT_EQ(list_.rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const MailListRow& row = list_.rows[i];
        const ServerMail& onServer = juv.mails[2 - i];  // newest first
        EXPECT_EQ(row.uid, onServer.uid);
        EXPECT_EQ(row.uidValidity, juv.uidValidity);
        EXPECT_EQ(row.correspondent, peers_.alice);
        EXPECT_EQ(row.read, onServer.Has("\\Seen"));
        EXPECT_EQ(row.attachmentMark, row.subject == "first" ? "\xF0\x9F\x93\x8E" : "");
        EXPECT_EQ(row.date.size(), 19u);
        EXPECT_TRUE(row.rowId == 0 && row.storeSubject.empty());
    }
    EXPECT_EQ(RowSubjects(), newestFirst) << "decrypted, newest first";
    EXPECT_EQ(carol_->GetMessageCount(), 3);
    EXPECT_EQ(carol_->GetNewMessageCount(), 2);
    EXPECT_EQ(progress, (std::vector<int32_t>{0, 10, 20, 30, 100}));

    // Once more: nothing moves, nothing is listed twice.
    ASSERT_EQ(Synchronize(), 0);
    EXPECT_EQ(Dump("JUV").mails.size(), 3u);
    EXPECT_EQ(Dump("INBOX").mails.size(), otherMails.size());
    EXPECT_EQ(list_.rows.size(), 3u);
    MailList offline;
    ASSERT_EQ(carol_->ListInbox(offline, kSalt, context_), 0);
    EXPECT_EQ(offline.rows.size(), 3u) << "each listed mail kept once in the inbox store, to be read offline";
}

// A received body is opened in the private temporary folder, which no other user enters and every start
// empties; never in the Parameters folder, where a run killed meanwhile would leave it plain.
TEST_F(SyncTest, ReceivedBodiesAreOpenedInThePrivateFolderOnly) {
    SendProgramMail("private");
    WaitForDelivery();
    FolderWatch parameters(parameters_->GetParametersDir());
    FolderWatch bodies(PrivateTempFolder("bodies"));
    ASSERT_EQ(Synchronize(), 0) << carol_->GetErrorMessage();
    EXPECT_EQ(RowSubjects(), std::vector<std::string>{"private"});
    EXPECT_EQ(parameters.Made("__juv__"), std::vector<std::string>{});
    EXPECT_FALSE(bodies.Made("__juv__").empty());
}

TEST_F(SyncTest, APageIsTenMailsFromThePageStartNewestFirst) {
    for (int i = 0; i < 25; ++i) SendProgramMail("mail " + std::to_string(i));
    WaitForDelivery();
    // Their arrival (Postfix may deliver them in any order) makes them newer or older.
    const std::vector<std::string> newestFirst = ProgramMailsNewestFirst();
    ASSERT_EQ(newestFirst.size(), 25u);
    carol_->NextPage();
    ASSERT_EQ(Synchronize(), 0) << carol_->GetErrorMessage();

    EXPECT_EQ(RowSubjects(), std::vector<std::string>(newestFirst.begin() + 10, newestFirst.begin() + 20));
    const Mailbox juv = Dump("JUV");
    ASSERT_EQ(juv.mails.size(), 25u);
    std::vector<uint32_t> expected;
    for (size_t i = 10; i < 20; ++i) expected.push_back(juv.mails[24 - i].uid);
    std::vector<uint32_t> listed;
    for (const MailListRow& row : list_.rows) listed.push_back(row.uid);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(carol_->GetMessageCount(), 25);
    EXPECT_EQ(carol_->GetNewMessageCount(), 10);
}

TEST_F(SyncTest, ManyProgramMailsBetweenOtherMailsAllMoveIntoJuv) {
    // Their UIDs make no range: in one command their set (10 KB) would pass the peer's 8 KB line limit.
    SendProgramMail("one of many");
    SendOtherMail("between them");
    WaitForDelivery();
    Peer("fill", {"INBOX", "4096"});

    ASSERT_EQ(Synchronize(), 0) << carol_->GetErrorMessage();
    EXPECT_EQ(Dump("JUV").mails.size(), 2048u);
    EXPECT_EQ(Dump("INBOX").Subjects(), std::vector<std::string>(2048, "between them"));
    EXPECT_EQ(RowSubjects(), std::vector<std::string>(10, "one of many"));
}

// A synchronisation keeps the UIDs it acts on and the envelopes of its page, never every envelope of
// INBOX and "JUV": what it adds to the heap at its peak does not grow with the mailboxes.
TEST_F(SyncTest, ASynchronisationKeepsTheEnvelopesOfItsPageOnly) {
    Append("JUV", ProgramMessage("one of many"));
    Peer("fill", {"JUV", "2048"});
    Append("INBOX", OtherMessage("not ours"));
    Peer("fill", {"INBOX", "4096"});
    ASSERT_EQ(Synchronize(), 0) << carol_->GetErrorMessage();  // what a first one sets up in the process

    const HeapPeak heap;
    ASSERT_EQ(Synchronize(), 0) << carol_->GetErrorMessage();
    EXPECT_LT(heap.Added(), 512 << 10) << "its 6,144 envelopes kept took 1.5 MB";
    EXPECT_EQ(RowSubjects(), std::vector<std::string>(10, "one of many"));
    EXPECT_EQ(carol_->GetMessageCount(), 2048);
}

TEST_F(SyncTest, CertificatesFromTheirOwnersAreImportedAndEveryCertificateMailIsRemoved) {
    const Identity bob = MakeIdentity(peers_.bob, "Durand");
    const Identity stranger = MakeIdentity("mallory@example.test", "Mallet");
    const Identity aliceAgain = MakeIdentity(peers_.alice, "Faux");  // alice's own row is never replaced
    SendCertificateMail(peers_.bob, peers_.bobPassword, bob.cert->ToString(true));
    SendCertificateMail(peers_.bob, peers_.bobPassword, stranger.cert->ToString(true));
    SendCertificateMail(peers_.alice, peers_.alicePassword, aliceAgain.cert->ToString(true));
    SendCertificateMail(peers_.bob, peers_.bobPassword, "");  // an empty body: removed, nothing imported
    SendOtherMail("Deleted elsewhere");
    WaitForDelivery();
    Flag("Deleted elsewhere", "\\Deleted");
    const size_t mark = LogMark();

    ASSERT_EQ(Synchronize(), 0) << carol_->GetErrorMessage();
    EXPECT_GE(store_->GetIndexByUID(bob.Uid()), 0);
    EXPECT_LT(store_->GetIndexByUID(stranger.Uid()), 0);
    EXPECT_LT(store_->GetIndexByUID(aliceAgain.Uid()), 0);
    ASSERT_EQ(book_.GetCount(), 1);
    const auto contact = book_.GetContact(0);
    EXPECT_EQ(contact->GetEmailAddress(), peers_.bob);
    EXPECT_EQ(contact->GetName(), "Jeanne Durand");
    EXPECT_TRUE(contact->GetHasCertificate());
    const Mailbox inbox = Dump("INBOX");
    ASSERT_EQ(inbox.mails.size(), 1u) << "the certificate mails are gone";
    EXPECT_EQ(inbox.mails[0].subject, "Deleted elsewhere");
    EXPECT_TRUE(inbox.mails[0].Has("\\Deleted"));
    const auto logged = LogFrom(mark);
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& line) { return line.starts_with("Certificate mail from "); }),
              2);

    // A refused certificate never comes back to stop a later synchronisation.
    ASSERT_EQ(Synchronize(), 0);
    EXPECT_EQ(Dump("INBOX").mails.size(), 1u);
}

TEST_F(SyncTest, WithoutMoveOrUidplusOnlyOurMailsAreTouched) {
    const Identity bob = MakeIdentity(peers_.bob, "Durand");
    const struct {
        const char* name;
        std::vector<std::string> hidden;
        bool expunged;
    } cases[] = {
        {"COPY, STORE and UID EXPUNGE", {"MOVE"}, true},
        {"COPY and STORE, left flagged", {"MOVE", "UIDPLUS"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer("reset");
        sent_ = 0;
        SendProgramMail("one");
        SendCertificateMail(peers_.bob, peers_.bobPassword, bob.cert->ToString(true));
        SendOtherMail("Deleted elsewhere");
        SendProgramMail("two");
        WaitForDelivery();
        Flag("Deleted elsewhere", "\\Deleted");
        const std::vector<std::string> arrival = [&] {
            std::vector<std::string> subjects = Dump("INBOX").Subjects();
            std::erase_if(subjects, [](const std::string& s) { return !s.starts_with("[JUV_"); });
            return subjects;
        }();
        context_.ignoredImapCapabilities = c.hidden;

        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            ASSERT_EQ(Synchronize(), 0) << carol_->GetErrorMessage();
            EXPECT_EQ(Dump("JUV").Subjects(), arrival);
            EXPECT_EQ(list_.rows.size(), 2u);
            const Mailbox inbox = Dump("INBOX");
            EXPECT_EQ(inbox.mails.size(), c.expunged ? 1u : 4u);
            for (const ServerMail& m : inbox.mails) EXPECT_TRUE(m.Has("\\Deleted")) << m.subject;
            EXPECT_EQ(std::count_if(inbox.mails.begin(), inbox.mails.end(),
                                    [](const ServerMail& m) { return m.subject == "Deleted elsewhere"; }),
                      1);
        }
    }
}

TEST_F(SyncTest, AMailTheServerSlipsInAmongTheCertificateMailsIsNeverRemoved) {
    // Asked for the certificate mail, the server also sends the user's holiday photos as one.
    const std::string certificateMail =
        "From: bob@example.test\r\nSubject: [JUV]Certificate\r\n\r\nnot a certificate\r\n";
    juvtest::MailTestServer server(
        HostileImap({{"INBOX", {{1, "[JUV]Certificate", 80}, {2, "Holiday photos", 80}}}, {"JUV", {}}},
                    [&](const std::vector<uint32_t>&) {
                        std::string answer;
                        for (const uint32_t uid : {1u, 2u}) AppendBodyAnswer(answer, uid, certificateMail);
                        return answer;
                    }));
    const size_t mark = LogMark();

    ASSERT_EQ(SynchronizeWith(server), 0);
    const std::string sent = server.Received();
    EXPECT_EQ(SetsOf(sent, "UID STORE"), std::vector<std::string>{"1"}) << sent;
    EXPECT_EQ(SetsOf(sent, "UID EXPUNGE"), std::vector<std::string>{"1"});
    EXPECT_TRUE(SetsOf(sent, "UID MOVE").empty());
    const auto logged = LogFrom(mark);
    EXPECT_NE(std::find(logged.begin(), logged.end(), "The server sent mail 2, not asked for: ignored"), logged.end());
}

TEST_F(SyncTest, MailsLargerThanDeclaredAreFetchedABatchAtATimeAndAllListed) {
    // Three program mails declared as 1 byte; the server sends 33, 33 and 65 MB. A batch holds 64 MB:
    // the mails it leaves out come in later batches, and the one larger than that is listed without.
    const UnderstatedMails juv = Understated({{1u, 33u << 20}, {2u, 33u << 20}, {3u, 65u << 20}});
    juvtest::MailTestServer server(HostileImap({{"INBOX", {}}, {"JUV", juv.declared}}, juv.bodies));
    const size_t mark = LogMark();

    ASSERT_EQ(SynchronizeWith(server), 0) << accounts_.GetAccount(1)->GetErrorMessage();
    std::vector<uint32_t> listed;
    for (const MailListRow& row : list_.rows) listed.push_back(row.uid);
    EXPECT_EQ(listed, (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(SetsOf(server.Received(), "UID FETCH"), (std::vector<std::string>{"1:*", "1:3", "1:3", "1:2", "2", "1"}))
        << "the UIDs, the page's envelopes, then its mails";
    const auto logged = LogFrom(mark);
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "Mail of more than " + std::to_string((64u << 20) + (64u << 10)) +
                             " bytes listed without its content"),
              1);
}

TEST_F(SyncTest, TheNewMailCheckAnnouncesEachUnreadProgramMailOnce) {
    SendProgramMail("unread");
    SendProgramMail("read");
    SendProgramMail("unread too");
    SendOtherMail("Not ours");
    WaitForDelivery();
    std::vector<std::string> programMails = Dump("INBOX").Subjects();
    std::erase_if(programMails, [](const std::string& s) { return !s.starts_with("[JUV_"); });
    ASSERT_EQ(programMails.size(), 3u);
    Flag(programMails[1], "\\Seen");
    const std::vector<ServerMail> before = Dump("INBOX").mails;

    EXPECT_EQ(carol_->CheckNewMessages(context_), 2);
    EXPECT_EQ(carol_->GetNewMessageCount(), 2);
    EXPECT_EQ(carol_->CheckNewMessages(context_), 0) << "announced already";
    EXPECT_EQ(carol_->GetNewMessageCount(), 0);
    const std::vector<ServerMail> after = Dump("INBOX").mails;
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].flags, before[i].flags);

    AddPeerAccount("nobody@example.test", "no password");
    const size_t mark = LogMark();
    const std::string text = "Could not connect to imap server, please check your connection details";
    try {
        accounts_.GetAccount(1)->CheckNewMessages(context_);
        ADD_FAILURE() << "no exception";
    } catch (const MailError& e) {
        EXPECT_EQ(e.what(), text);
    }
    EXPECT_EQ(LogFrom(mark).back(), text);
}

TEST_F(SyncTest, AllAccountsAreSynchronisedAndTheFirstFailureIsReportedAtTheEnd) {
    SendProgramMail("for carol");
    WaitForDelivery();
    AddPeerAccount("nobody@example.test", "no password");  // synchronised first: the last account goes first
    const size_t mark = LogMark();
    EXPECT_THROW(accounts_.SynchronizeAllAccounts(list_, HttpClient(), kSalt, context_), TransportError);
    EXPECT_EQ(RowSubjects(), std::vector<std::string>{"for carol"}) << "carol's page, after the failure";
    const auto logged = LogFrom(mark);
    EXPECT_NE(std::find_if(
                  logged.begin(), logged.end(),
                  [](const std::string& line) { return line.starts_with("Synchronisation of nobody@example.test: "); }),
              logged.end());
}

namespace {

// The files a folder holds under the program's part names, in its subfolders too.
std::vector<std::string> PartFilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && (name.starts_with("__juv__") || name.starts_with("PJ_")))
            files.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// Mails that no store can keep or no key can open are listed from their envelopes, tag as subject, and
// the listing goes on, now and at every later synchronisation; a mail whose bodies are two keeps the
// later, and no part file stays that no stored mail names.
TEST_F(SyncTest, ACraftedMailIsListedFromItsEnvelopeAndBlocksNoOther) {
    const MimeMessage genuine = ProgramMessage("genuine", 1);
    MimeMessage sameNames = ProgramMessage("same names", 2);
    sameNames.parts[2].fileName = sameNames.parts[1].fileName;
    const MimeMessage other = ProgramMessage("other");
    MimeMessage twoBodies = ProgramMessage("two bodies");
    twoBodies.parts.insert(twoBodies.parts.begin(), other.parts[0]);
    MimeMessage garbled = ProgramMessage("garbled");
    garbled.parts[0].data.resize(garbled.parts[0].data.size() - 5);
    for (const MimeMessage* message :
         std::initializer_list<const MimeMessage*>{&genuine, &sameNames, &twoBodies, &garbled})
        Append("JUV", *message);
    const std::string inboxFolder = GetAppDataRoot() + "/JUV/Inbox/";

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const size_t mark = LogMark();
        ASSERT_EQ(Synchronize(), 0) << carol_->GetErrorMessage();
        EXPECT_EQ(RowSubjects(),
                  (std::vector<std::string>{garbled.subject, "two bodies", sameNames.subject, "genuine"}));
        EXPECT_EQ(carol_->GetMessageCount(), 4);
        const auto logged = LogFrom(mark);
        for (const std::string& tag : {garbled.subject, sameNames.subject})
            EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                                    [&](const std::string& line) { return line.find(tag) != std::string::npos; }),
                      1)
                << tag;
        EXPECT_EQ(PartFilesUnder(Folder()), std::vector<std::string>{}) << "nothing left in the Parameters folder";
        EXPECT_EQ(PartFilesUnder(inboxFolder).size(), 4u)
            << "the genuine mail's two parts, the later body, the garbled body: "
            << ::testing::PrintToString(PartFilesUnder(inboxFolder));
    }

    MailList offline;
    ASSERT_EQ(carol_->ListInbox(offline, kSalt, context_), 0) << carol_->GetErrorMessage();
    std::vector<std::string> stored;
    for (const MailListRow& row : offline.rows) stored.push_back(row.subject);
    EXPECT_EQ(stored, (std::vector<std::string>{garbled.subject, "two bodies", "genuine"})) << "in the order stored";
}

// Someone who saw a mail sends one with its Date, From, tag and part names but other containers: both
// are kept apart, each with its own bytes, and deleting the forgery leaves the genuine mail whole.
TEST_F(SyncTest, AForgeryNeverTakesThePlaceOfTheMailItCopies) {
    const MimeMessage genuine = ProgramMessage("genuine", 1);
    const MimeMessage other = ProgramMessage("forged", 1);
    MimeMessage forgery = genuine;
    for (size_t i = 0; i < forgery.parts.size(); ++i) forgery.parts[i].data = other.parts[i].data;
    forgery.messageId.clear();
    Append("JUV", genuine);
    Append("JUV", forgery);  // newer: listed, and stored, first

    ASSERT_EQ(Synchronize(), 0) << carol_->GetErrorMessage();
    EXPECT_EQ(RowSubjects(), (std::vector<std::string>{"forged", "genuine"}));
    ASSERT_EQ(Synchronize(), 0) << carol_->GetErrorMessage();

    const auto subjects = [&] {
        MailList offline;
        EXPECT_EQ(carol_->ListInbox(offline, kSalt, context_), 0) << carol_->GetErrorMessage();
        std::vector<std::string> stored;
        for (const MailListRow& row : offline.rows) stored.push_back(row.subject);
        return stored;
    };
    EXPECT_EQ(subjects(), (std::vector<std::string>{"forged", "genuine"}));
    const auto genuineMail = context_.inbox.Load(1, peers_.carol, kSalt);
    ASSERT_EQ(genuineMail->GetAttachments().size(), 1u);
    EXPECT_EQ(juvtest::ReadFile(context_.inbox.GetFolder(*genuineMail) + genuineMail->GetAttachments()[0]),
              genuine.parts[1].data);

    context_.inbox.Delete(*context_.inbox.Load(0, peers_.carol, kSalt));
    ASSERT_EQ(context_.inbox.GetError(), 0);
    EXPECT_EQ(subjects(), std::vector<std::string>{"genuine"});
    const auto kept = context_.inbox.Load(0, peers_.carol, kSalt);
    EXPECT_EQ(kept->GetError(), 0) << kept->GetErrorMessage();
    EXPECT_EQ(juvtest::ReadFile(context_.inbox.GetFolder(*kept) + kept->GetAttachments().at(0)), genuine.parts[1].data);
}

// The message count is what the listing counts, the program mails not flagged \Deleted: a mail of
// another program in "JUV" opens no empty page, and a deleted mail inside the page leaves no hole.
TEST_F(SyncTest, TheCountAndThePagesHoldOnlyTheListedMails) {
    std::vector<std::string> newestFirst;
    for (int i = 0; i < 11; ++i) {
        const std::string subject = "mail " + std::to_string(i);
        Append("JUV", ProgramMessage(subject), i == 8 ? "\\Deleted" : "");
        if (i != 8) newestFirst.insert(newestFirst.begin(), subject);
    }
    MimeMessage notes;
    notes.from = {"", peers_.bob};
    notes.to = {{"", peers_.carol}};
    notes.subject = "Notes kept by another program";
    notes.text = "Hello\r\n";
    Append("JUV", notes);

    ASSERT_EQ(Synchronize(), 0) << carol_->GetErrorMessage();
    EXPECT_EQ(RowSubjects(), newestFirst);
    EXPECT_EQ(carol_->GetMessageCount(), 10) << "no next page";
    EXPECT_EQ(carol_->GetNewMessageCount(), 10);
    EXPECT_TRUE(Dump("JUV").mails.at(8).Has("\\Deleted")) << "left to the program that flagged it";
}

}  // namespace JUV_TEST_FILE
