// The compose dialog's handlers without a display, over real stores, certificates and address book, with
// scripted picks and answers, and as alice against the real Postfix and Dovecot of tests/peers: heidi's
// mailbox serves this suite alone, and her mail view reads what arrived. The toolbar's texts for an
// answer are tables of their own.
#include "ui/presenters/NewMessagePresenter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "UiFakes.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/Email.h"
#include "mail/PeerMailFixture.h"
#include "mail/SendLater.h"
#include "pki/Certificate.h"
#include "platform/MailTestServer.h"
#include "platform/MimeMessage.h"
#include "platform/PrivateTemp.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "support/RaisedText.h"
#include "support/TestUi.h"
#include "testing/NoAddressRows.h"
#include "testing/RecordingComposeView.h"
#include "testing/RecordingMailView.h"
#include "ui/presenters/AddressListPresenter.h"
#include "ui/presenters/DeleteAccountPresenter.h"
#include "ui/presenters/ImportCertificateBoxPresenter.h"
#include "ui/presenters/MailViewPresenter.h"
#include "ui/presenters/PlainAttachments.h"
#include "ui/presenters/SaveOrOpenPresenter.h"

namespace JUV_TEST_FILE {

using namespace mailtest;
using juvtest::RaisedText;
using namespace std::chrono_literals;

namespace {

// Postfix takes the domain but has no such mailbox: it refuses the recipient.
const std::string kRefused = "nobody@example.test";
const std::string kStranger = "stranger@example.test";  // in no address book

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

class ComposeTest : public PeerMailTest {
protected:
    ComposeTest()
        : importBox_(*store_, book_, *parameters_),
          addressList_(listView_, *store_, book_, dialogs_, host_, importBox_, *parameters_),
          presenter_(view_, ComposeServices{context_, stores_.later, host_, addressList_, [this] { return online_; }},
                     dialogs_) {
        view_.presenter = &presenter_;
        for (const std::string& person : {peers_.alice, peers_.heidi, kRefused}) {
            Person(person);
            book_.AddContact(TContact(person, person, true));
        }
        AddPeerAccount(peers_.alice, peers_.alicePassword);
        AddPeerAccount(peers_.heidi, peers_.heidiPassword);
        accounts_.SetCurrentAccount(peers_.alice);
        ImapPeer(peers_.heidi, peers_.heidiPassword, "reset");
        host_.onShow[Dialog::AddressList] = [this] {
            pickModes_.push_back(addressList_.pickMode);
            if (!picks_.empty()) {
                addressList_.checkedAddresses = picks_.front();
                picks_.pop_front();
            }
        };
    }
    ~ComposeTest() override {
        EXPECT_EQ(mailView_.openedWhileBusy, 0) << "the cursor is back before the dialog shows";
        EmptyPrivateFolders();
    }

    // The dialog shown for the request, as the main window shows it.
    void Show(const ComposeRequest& request = {}) {
        presenter_.Prepare(request);
        presenter_.FormShow();
    }
    void PickTo(std::vector<std::string> addresses) {
        picks_.push_back(std::move(addresses));
        presenter_.edToClick();
    }
    // A file of the size attached through the open picker; its bytes.
    std::vector<uint8_t> Attach(const std::string& name, size_t size, uint64_t seed = 1) {
        const std::string path = dir_.file("files/" + name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::vector<uint8_t> bytes = juvtest::SeededBytes(size, seed);
        juvtest::WriteFile(path, bytes);
        dialogs_.openPaths.push_back(path);
        presenter_.btBrowseClick();
        return bytes;
    }
    // What a build leaves in the Parameters folder: containers and plain copies.
    std::vector<std::string> MailFilesLeft() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("__juv__") || name.starts_with("PJ_")) names.push_back(name);
        }
        return names;
    }
    // The account's folder opened in a mail view, and the mail of the row; the view shows it.
    std::unique_ptr<MailViewPresenter> Open(const std::string& account, MailFolder folder, size_t row = 0) {
        auto mailView = std::make_unique<MailViewPresenter>(mailView_, context_, dialogs_, [this] { return online_; });
        mailView->TreeViewAccountsClick(TreeNode{account, folder});
        EXPECT_GT(mailView->Rows().rows.size(), row);
        mailView->ListViewEmailClick(row);
        return mailView;
    }
    std::string OpenedAttachment(MailViewPresenter& mailView, size_t index = 0) {
        mailView_.opened.clear();
        mailView.ListViewAttachmentsClick(index);
        EXPECT_EQ(mailView_.opened.size(), 1u);
        return Text(juvtest::ReadFile(SaveOrOpenPresenter::PlainPath(mailView_.opened.at(0))));
    }
    void WaitForHeidi(uint32_t count) { peers_.WaitForInbox(peers_.heidi, peers_.heidiPassword, count); }
    // The queue's worker finishes alice's one mail: filed once among her sent mails, and heidi has it once.
    void TheQueueFinishes(const std::string& subject) {
        juvtest::TestUi ui;
        EXPECT_TRUE(SendLaterMails(context_, stores_.later, ui, true, {}, [] { return true; }).SendQueued());
        EXPECT_EQ(stores_.later.Count(), 0);
        ASSERT_EQ(stores_.sent.Count(peers_.alice), 1);
        EXPECT_EQ(stores_.sent.Load(0, peers_.alice, kSalt)->GetSubject(), subject);
        WaitForHeidi(1);
    }

    juvtest::NoAddressRows listView_;
    juvtest::ScriptedDialogs dialogs_;
    juvtest::RecordingDialogHost host_;
    ImportCertBoxPresenter importBox_;
    AddressListPresenter addressList_;
    std::deque<std::vector<std::string>> picks_;
    std::vector<int32_t> pickModes_;
    juvtest::RecordingComposeView view_;
    juvtest::RecordingMailView mailView_;
    bool online_ = true;
    NewMessagePresenter presenter_;
};

// alice writes to heidi; Postfix delivers; heidi's synchronisation and opening give back the subject, the
// text, the labels and the attached file; alice's sent store has the mail, and she reads her own copy.
TEST_F(ComposeTest, AMailReachesItsRecipientAndTheSendersSentStore) {
    Show();
    PickTo({peers_.heidi});
    const std::string subject = "Привет, 日本 ✓";
    presenter_.fields.subject = subject;
    presenter_.fields.body = {"Ένα κείμενο", "ligne deux — é"};
    presenter_.fields.labels = {3, 2, 5};
    const std::vector<uint8_t> bytes = Attach("report.pdf", 3 * 1024 * 1024);
    presenter_.btMsgClick();

    EXPECT_TRUE(view_.closed);
    EXPECT_TRUE(presenter_.MailSent());
    EXPECT_TRUE(dialogs_.questions.empty()) << "a sent mail closes without the draft question";
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(MailFilesLeft().empty()) << ::testing::PrintToString(MailFilesLeft());
    EXPECT_EQ(stores_.later.Count(), 0);
    EXPECT_EQ(pickModes_, std::vector<int32_t>{kPickRecipientsMode});
    EXPECT_EQ(addressList_.pickMode, kBrowseMode);

    WaitForHeidi(1);
    accounts_.SetCurrentAccount(peers_.heidi);
    auto heidi = Open(peers_.heidi, MailFolder::Inbox);
    EXPECT_EQ(mailView_.pane[PaneLabel::Object], "Object: " + subject);
    EXPECT_EQ(mailView_.pane[PaneLabel::From], "From: " + peers_.alice);
    EXPECT_EQ(mailView_.pane[PaneLabel::Department], "Budget and Finance");
    EXPECT_EQ(mailView_.pane[PaneLabel::Domain], "Business");
    EXPECT_EQ(mailView_.pane[PaneLabel::Classification], "Secret");
    EXPECT_EQ(mailView_.body, presenter_.fields.body);
    EXPECT_EQ(mailView_.attachments.size(), 1u);
    EXPECT_TRUE(OpenedAttachment(*heidi) == Text(bytes));

    ASSERT_EQ(stores_.sent.Count(peers_.alice), 1);
    accounts_.SetCurrentAccount(peers_.alice);
    auto alice = Open(peers_.alice, MailFolder::Sent);
    EXPECT_EQ(mailView_.pane[PaneLabel::Object], "Object: " + subject);
    EXPECT_EQ(mailView_.pane[PaneLabel::To], "To: " + peers_.heidi + "; ");
    EXPECT_EQ(mailView_.body, presenter_.fields.body);
    EXPECT_TRUE(OpenedAttachment(*alice) == Text(bytes));
}

// The program killed once the server took the mail: the next run files it, and sends it no more.
TEST_F(ComposeTest, AMailWhoseRunWasKilledAfterTheServerTookItIsFiledByTheNextRun) {
    constexpr int kSentProgress = 90;  // built, encrypted, and the server's answer
    ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
        LocalStores run(*parameters_, *store_);
        MailContext context{*parameters_, accounts_, *store_, book_, run.inbox, run.sent, run.drafts, kPatient, {}};
        juvtest::RecordingComposeView view;
        NewMessagePresenter compose(view, ComposeServices{context, run.later, host_, addressList_, [] { return true; }},
                                    dialogs_);
        view.presenter = &compose;
        view.onProgress = [&](int progress) {
            if (progress == kSentProgress) halt();
        };
        compose.Prepare({});
        compose.FormShow();
        picks_.push_back({peers_.heidi});
        compose.edToClick();
        compose.fields.subject = "cut short";
        compose.btMsgClick();
    }));
    WaitForHeidi(1);
    stores_.later.ReleaseClaims();  // as the next run starts
    TheQueueFinishes("cut short");
}

// A mail that left but cannot be filed is not offered for sending again: the user is told, the window
// closes, and the queue's worker files it once it can.
TEST_F(ComposeTest, AMailThatLeftButCouldNotBeFiledClosesTheWindowAndIsFiledLater) {
    const std::string blocked = GetAppDataRoot() + "/JUV/SentMails/Transit";
    std::filesystem::remove_all(blocked);
    juvtest::WriteFile(blocked, juvtest::AsBytes("not a folder"));
    Show();
    PickTo({peers_.heidi});
    presenter_.fields.subject = "filed later";
    presenter_.btMsgClick();
    EXPECT_TRUE(view_.closed);
    EXPECT_TRUE(presenter_.MailSent());
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{"error: The output file could not be opened"});
    EXPECT_EQ(stores_.sent.Count(peers_.alice), 0);
    EXPECT_EQ(stores_.later.Count(), 1);

    std::filesystem::remove(blocked);
    TheQueueFinishes("filed later");
}

// alice's SMTP server takes the connection and never answers: only the user's cancel ends the wait. The
// mail is neither sent nor left in the queue, the window stays open with the bar at 0 and says nothing,
// and Send once the server answers again sends it once.
TEST_F(ComposeTest, ASendingCancelledBeforeTheServerTookTheMailLeavesItUnsentAndTheWindowOpen) {
    juvtest::MailTestServer silent(juvtest::MailTestServer::Silent());
    Account& alice = *accounts_.GetAccount(accounts_.FindAccount(peers_.alice));
    const int32_t submissionPort = alice.GetSMTPPort();
    alice.SetSMTPPort(silent.port());
    Show();
    PickTo({peers_.heidi});
    presenter_.fields.subject = "cancelled";
    auto click = std::async(std::launch::async, [&] { return RaisedText([&] { presenter_.btMsgClick(); }); });
    silent.WaitForClient();
    view_.waiting.Cancel();
    EXPECT_EQ(click.get(), "");
    EXPECT_FALSE(view_.closed);
    EXPECT_FALSE(presenter_.MailSent());
    EXPECT_EQ(view_.progress.back(), 0);
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(stores_.later.Count(), 0);
    EXPECT_EQ(stores_.sent.Count(peers_.alice), 0);

    alice.SetSMTPPort(submissionPort);
    presenter_.btMsgClick();
    EXPECT_TRUE(view_.closed);
    EXPECT_EQ(stores_.later.Count(), 0);
    ASSERT_EQ(stores_.sent.Count(peers_.alice), 1);
    WaitForHeidi(1);
}

// A cancel that comes once the server took the mail changes nothing: the mail is filed once and the
// window closes, so that the user never sends it a second time.
TEST_F(ComposeTest, ACancelThatComesOnceTheServerTookTheMailIsTooLate) {
    // The work ends, and only then the user's cancel is seen.
    struct LateCancel : ServerWait {
        bool Run(const ServerWork& work) override {
            work();
            return false;
        }
    };
    struct LateCancelView : juvtest::RecordingComposeView {
        ServerWait& Waiting() override { return late; }
        LateCancel late;
    } view;
    NewMessagePresenter compose(
        view, ComposeServices{context_, stores_.later, host_, addressList_, [] { return true; }}, dialogs_);
    view.presenter = &compose;
    compose.Prepare({});
    compose.FormShow();
    picks_.push_back({peers_.heidi});
    compose.edToClick();
    compose.fields.subject = "taken";
    compose.btMsgClick();
    EXPECT_TRUE(view.closed);
    EXPECT_TRUE(compose.MailSent());
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(stores_.later.Count(), 0);
    ASSERT_EQ(stores_.sent.Count(peers_.alice), 1);
    EXPECT_EQ(stores_.sent.Load(0, peers_.alice, kSalt)->GetSubject(), "taken");
    WaitForHeidi(1);
}

// Offline the mail is queued, encrypted, the user is told, the window closes and nothing stays behind.
TEST_F(ComposeTest, OfflineTheMailIsQueuedWithItsNotice) {
    online_ = false;
    Show();
    PickTo({peers_.heidi});
    presenter_.fields.subject = "later";
    Attach("a.txt", 100);
    Attach("b.txt", 200, 2);
    presenter_.btMsgClick();

    EXPECT_TRUE(view_.closed);
    EXPECT_EQ(dialogs_.messages,
              std::vector<std::string>{"This email will be sent when you are connected to the network"});
    ASSERT_EQ(stores_.later.Count(), 1);
    const std::unique_ptr<TEmail> queued = stores_.later.Load(0);
    EXPECT_TRUE(queued->GetSubject().starts_with("[JUV_02_")) << queued->GetSubject();
    EXPECT_EQ(queued->GetAttachments().size(), 3u) << "the body's container and one per file";
    for (const std::string& container : queued->GetAttachments()) EXPECT_TRUE(std::filesystem::exists(container));
    EXPECT_TRUE(MailFilesLeft().empty()) << ::testing::PrintToString(MailFilesLeft());
    EXPECT_EQ(stores_.sent.Count(peers_.alice), 0);
}

// The tag counts the files with at least two digits, and the body's line 0 is the tag and the typed
// subject with nothing between; a file removed with the Delete key is neither counted nor sent.
TEST_F(ComposeTest, TheTagCountsTheFilesLeft) {
    online_ = false;
    const std::vector<std::pair<size_t, std::string>> cases = {{0, "00"}, {7, "07"}, {10, "10"}, {123, "123"}};
    int32_t queued = 0;
    for (const auto& [files, count] : cases) {
        SCOPED_TRACE(files);
        Show();
        PickTo({peers_.heidi});
        presenter_.fields.subject = "count " + count;
        for (size_t i = 0; i <= files; ++i) Attach("f" + std::to_string(i) + ".txt", 10, i);
        presenter_.lvAttachmentsKeyDown(kDeleteKey + 1, {0});  // another key does nothing
        presenter_.lvAttachmentsKeyDown(kDeleteKey, {files});  // the extra one
        ASSERT_EQ(view_.fields.attachments.size(), files);
        presenter_.btMsgClick();
        ASSERT_EQ(stores_.later.Count(), ++queued);
        const std::unique_ptr<TEmail> mail = stores_.later.Load(queued - 1);
        EXPECT_TRUE(mail->GetSubject().starts_with("[JUV_" + count + "_")) << mail->GetSubject();
        EXPECT_EQ(mail->GetAttachments().size(), files + 1);
    }

    // Sent online: the body's line 0 as heidi decrypts it.
    online_ = true;
    Show();
    PickTo({peers_.heidi});
    presenter_.fields.subject = "joined";
    presenter_.btMsgClick();
    ASSERT_EQ(stores_.sent.Count(peers_.alice), 1);
    const std::unique_ptr<TEmail> sent = stores_.sent.Load(0, peers_.alice, parameters_->GetSalt());
    EXPECT_EQ(sent->GetSubject(), "joined");
}

// The recipients are checked on the lists the build uses, typed ones included, before anything is built
// or sent; CC needs no address book; a recipient whose certificate cannot be used is refused with its
// text. Each refusal keeps the window open.
TEST_F(ComposeTest, RecipientsAreRefusedBeforeAnythingIsSent) {
    book_.AddContact(TContact("nocert@example.test", "No certificate", false));
    const std::string kExpired = "expired@example.test";
    const Identity expired = MakeIdentity(kExpired, "Old", DateTime::Now().AddMonths(-24),
                                          DateTime::Now().AddMonths(-12));
    ASSERT_EQ(AddCorrespondent(*store_, expired), 0);
    book_.AddContact(TContact(kExpired, "Old", true));
    struct Case {
        const char* name;
        std::function<void()> fill;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"CC only", [&] { presenter_.fields.cc = peers_.heidi + "; "; },
         "You do not choose a recipient to your message!"},
        {"a picked To not in the book", [&] { PickTo({kStranger}); }, kStranger + " is not in your address book!"},
        {"a typed Bcc not in the book",
         [&] {
             PickTo({peers_.heidi});
             presenter_.fields.bcc = kStranger + ";";
         },
         kStranger + " is not in your address book!"},
        {"a typed To after a known one", [&] { presenter_.fields.to = peers_.heidi + "; " + kStranger + "; "; },
         kStranger + " is not in your address book!"},
        {"a contact without certificate", [&] { presenter_.fields.to = "nocert@example.test;"; },
         GetErrorText(kStoreNotFound)},
        {"an expired certificate", [&] { PickTo({kExpired}); }, GetErrorText(kCertExpired)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show();
        c.fill();
        const std::string refusal = RaisedText([&] { presenter_.btMsgClick(); });
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(view_.progress.back(), 0);
        EXPECT_FALSE(view_.closed);
        EXPECT_FALSE(presenter_.MailSent());
        EXPECT_TRUE(MailFilesLeft().empty()) << ::testing::PrintToString(MailFilesLeft());
    }
    EXPECT_EQ(stores_.sent.Count(peers_.alice), 0);
    EXPECT_EQ(stores_.later.Count(), 0);
}

// A send that Postfix refuses keeps the window and its content; the retry is built again from the
// user's files, and so is the draft saved after it.
TEST_F(ComposeTest, AfterARefusedSendTheRetryAndTheDraftCarryTheUsersFiles) {
    Show();
    PickTo({kRefused});
    presenter_.fields.subject = "retried";
    const std::vector<uint8_t> bytes = Attach("notes.txt", 5000);
    EXPECT_EQ(RaisedText([&] { presenter_.btMsgClick(); }), "Could not send message");
    EXPECT_FALSE(view_.closed);
    EXPECT_EQ(view_.progress.back(), 0);
    EXPECT_EQ(view_.fields.attachments, std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(stores_.sent.Count(peers_.alice), 0);

    // Saved as a draft now: one file, the user's own.
    dialogs_.answers = {Answer::Yes};
    EXPECT_TRUE(presenter_.FormClose());
    EXPECT_EQ(dialogs_.questions, std::vector<std::string>{"Do you want to save this draft?"});
    ASSERT_EQ(stores_.drafts.Count(peers_.alice), 1);
    EXPECT_TRUE(MailFilesLeft().empty()) << ::testing::PrintToString(MailFilesLeft());
    auto draft = Open(peers_.alice, MailFolder::Drafts);
    EXPECT_EQ(mailView_.attachments.size(), 1u);
    EXPECT_TRUE(OpenedAttachment(*draft) == Text(bytes));

    // Refused again, then sent to heidi.
    Show();
    PickTo({kRefused});
    Attach("notes.txt", 5000);
    EXPECT_EQ(RaisedText([&] { presenter_.btMsgClick(); }), "Could not send message");
    PickTo({peers_.heidi});
    presenter_.btMsgClick();
    EXPECT_TRUE(view_.closed);
    EXPECT_TRUE(MailFilesLeft().empty()) << ::testing::PrintToString(MailFilesLeft());
    ASSERT_EQ(stores_.sent.Count(peers_.alice), 1);
    auto sent = Open(peers_.alice, MailFolder::Sent);
    EXPECT_EQ(mailView_.attachments.size(), 1u);
    EXPECT_TRUE(OpenedAttachment(*sent) == Text(bytes));
    WaitForHeidi(1);
}

// The current account deleted: New offers the first account left as the sender, and the mail view
// closes what was open of a deleted account; with no account left New is refused and shows nothing.
TEST_F(ComposeTest, TheSenderIsAlwaysAnAccountThatIsLeft) {
    parameters_->EnsureSalt();  // the deletion archives the key under the session's salt
    TEmailBoxManager mailClient(*parameters_);
    HttpClient client;
    juvtest::RecordingAccountList rows;
    DeleteAccountPresenter remove(
        rows, AccountServices{*parameters_, accounts_, book_, *store_, mailClient, client, kPatient}, dialogs_);
    const auto deleteFirst = [&] {
        remove.FormShow();
        rows.selected = 0;
        ASSERT_EQ(RaisedText([&] { remove.ButtonOKClick(); }), "");
    };
    MailViewPresenter mailView(mailView_, context_, dialogs_, [this] { return online_; });
    mailView.TreeViewAccountsClick(TreeNode{peers_.alice, MailFolder::Drafts});

    deleteFirst();
    Show();
    EXPECT_EQ(view_.fields.from, peers_.heidi);
    mailView.FillAccountsTree();
    EXPECT_EQ(mailView_.tree.open.address, "");
    EXPECT_EQ(mailView_.tree.open.folder, MailFolder::None);
    EXPECT_EQ(mailView.CurrentAccountName(), "");

    deleteFirst();
    view_.fields = {};
    EXPECT_EQ(RaisedText([&] { Show(); }), "You have not set up an email account");
    EXPECT_EQ(view_.fields.from, "");
}

// Cancel keeps the window and stores nothing; Yes then stores what was written; No discards.
TEST_F(ComposeTest, TheDraftQuestion) {
    Show();
    PickTo({peers_.heidi});
    presenter_.fields.subject = "kept?";
    dialogs_.answers = {Answer::Cancel};
    EXPECT_FALSE(presenter_.FormClose());
    EXPECT_EQ(stores_.drafts.Count(peers_.alice), 0);
    dialogs_.answers = {Answer::Yes};
    EXPECT_TRUE(presenter_.FormClose());
    ASSERT_EQ(stores_.drafts.Count(peers_.alice), 1);
    EXPECT_EQ(stores_.drafts.Load(0, peers_.alice, parameters_->GetSalt())->GetSubject(), "kept?");

    Show();
    PickTo({peers_.heidi});
    dialogs_.answers = {Answer::No};
    EXPECT_TRUE(presenter_.FormClose());
    EXPECT_EQ(stores_.drafts.Count(peers_.alice), 1);
    EXPECT_EQ(dialogs_.questions.size(), 3u);
    EXPECT_TRUE(MailFilesLeft().empty());
}

// Reply to all goes to the sender, copies the other To recipients and the CC recipients, and the
// joined lists of its edits give back exactly those addresses.
TEST_F(ComposeTest, ReplyToAllReachesEveryOtherRecipient) {
    online_ = false;
    TEmail mail = NewMail();
    mail.SetFrom(peers_.heidi);
    mail.SetTo({peers_.alice, kRefused});
    mail.SetCc({peers_.heidi});
    mail.SetSubject("plan");
    Show(AnswerRequest(mail, kComposeReplyAll, {}, peers_.alice, *parameters_));
    presenter_.btMsgClick();
    ASSERT_EQ(stores_.later.Count(), 1);
    const std::unique_ptr<TEmail> queued = stores_.later.Load(0);
    EXPECT_EQ(queued->GetTo(), std::vector<std::string>{peers_.heidi});
    EXPECT_EQ(queued->GetCc(), (std::vector<std::string>{kRefused, peers_.heidi}));
}

// A reworked draft keeps its files (decrypted privately while the window is open), saving rewrites its
// one row, and sending removes it.
TEST_F(ComposeTest, AReworkedDraftKeepsItsFilesAndItsOneRow) {
    Show();
    PickTo({peers_.heidi});
    presenter_.fields.subject = "first version";
    presenter_.fields.labels = {1, 1, 1};
    const std::vector<uint8_t> bytes = Attach("plan.odt", 4000);
    dialogs_.answers = {Answer::Yes};
    ASSERT_TRUE(presenter_.FormClose());

    const auto rework = [&] {
        auto drafts = Open(peers_.alice, MailFolder::Drafts);
        ComposeRequest request = DraftRequest(*drafts->GetCurrentMail(), *parameters_);
        Show(request);
        EXPECT_EQ(view_.fields.attachments, std::vector<std::string>{"plan.odt"});
        EXPECT_EQ(view_.fields.labels.classification, 1);
        EXPECT_EQ(view_.fields.to, peers_.heidi + "; ");
        EXPECT_EQ(presenter_.Attachments().size(), 1u);
        EXPECT_TRUE(Text(juvtest::ReadFile(presenter_.Attachments().at(0))) == Text(bytes));
        EXPECT_TRUE(presenter_.Attachments().at(0).starts_with(PlainAttachmentsFolder()));
    };
    rework();
    const std::string plainCopy = presenter_.Attachments().at(0);
    presenter_.fields.subject = "second version";
    dialogs_.answers = {Answer::Yes};
    ASSERT_TRUE(presenter_.FormClose());
    EXPECT_FALSE(std::filesystem::exists(plainCopy)) << "the plain copy goes with the window";
    ASSERT_EQ(stores_.drafts.Count(peers_.alice), 1);
    auto draft = Open(peers_.alice, MailFolder::Drafts);
    EXPECT_EQ(mailView_.pane[PaneLabel::Object], "Object: second version");
    EXPECT_TRUE(OpenedAttachment(*draft) == Text(bytes));

    rework();
    presenter_.btMsgClick();
    EXPECT_TRUE(view_.closed);
    EXPECT_EQ(stores_.drafts.Count(peers_.alice), 0);
    EXPECT_EQ(stores_.sent.Count(peers_.alice), 1);
    EXPECT_TRUE(MailFilesLeft().empty());
    WaitForHeidi(1);
}

// A draft sent from Modify leaves the reading pane with its actions: Modify never opens it again,
// without its file, for a second send.
TEST_F(ComposeTest, ADraftSentFromModifyIsNeverSentAgain) {
    Show();
    PickTo({peers_.heidi});
    presenter_.fields.subject = "once";
    Attach("plan.odt", 4000);
    dialogs_.answers = {Answer::Yes};
    ASSERT_TRUE(presenter_.FormClose());

    auto drafts = Open(peers_.alice, MailFolder::Drafts);
    int composed = 0;
    drafts->SetComposer([&](const ComposeRequest& request) {
        ++composed;
        Show(request);
        presenter_.btMsgClick();
    });
    drafts->PanelModifyClick();
    ASSERT_EQ(composed, 1);
    EXPECT_EQ(stores_.drafts.Count(peers_.alice), 0);
    EXPECT_FALSE(mailView_.panels[ToolbarPanel::Modify]);
    EXPECT_EQ(mailView_.Label(PaneLabel::Object), "");

    dialogs_.messages.clear();
    drafts->PanelModifyClick();
    EXPECT_EQ(composed, 1);
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{"Please select an email"});
    EXPECT_EQ(stores_.sent.Count(peers_.alice), 1);
    WaitForHeidi(1);
}

// Every file and link below a folder, sub-folders entered, links not followed.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory() || entry.is_symlink()) files.push_back(entry.path().string());
    return files;
}

// A run killed while a reworked draft is open leaves its files decrypted in folders of their own; the
// next start's clean-up leaves no plain copy anywhere under the private root.
TEST_F(ComposeTest, TheStartAfterAKilledRunRemovesAnOpenDraftsPlainFiles) {
    Show();
    PickTo({peers_.heidi});
    presenter_.fields.subject = "left open";
    const std::vector<uint8_t> bytes = Attach("plan.odt", 4000);
    dialogs_.answers = {Answer::Yes};
    ASSERT_TRUE(presenter_.FormClose());
    auto drafts = Open(peers_.alice, MailFolder::Drafts);
    Show(DraftRequest(*drafts->GetCurrentMail(), *parameters_));
    ASSERT_EQ(presenter_.Attachments().size(), 1u);
    const std::string plainCopy = presenter_.Attachments().at(0);
    ASSERT_TRUE(juvtest::ReadFile(plainCopy) == bytes);

    // The kill: the window never closes; the next start empties the private folders.
    EmptyPrivateFolders();
    const std::string root = std::filesystem::path(PlainAttachmentsFolder()).parent_path().parent_path();
    EXPECT_TRUE(plainCopy.starts_with(root + "/"));
    EXPECT_EQ(FilesBelow(root), std::vector<std::string>{});
}

// The sender is picked among the accounts, the first pick wins and an empty pick changes nothing; a
// recipients pick replaces the list and its edit, and an empty one empties both.
TEST_F(ComposeTest, PicksReplaceTheirList) {
    Show();
    EXPECT_EQ(view_.fields.from, peers_.alice);
    picks_ = {{peers_.heidi, peers_.alice}, {}};
    presenter_.edFromClick();
    EXPECT_EQ(view_.fields.from, peers_.heidi);
    presenter_.edFromClick();
    EXPECT_EQ(view_.fields.from, peers_.heidi);
    EXPECT_EQ(pickModes_, (std::vector<int32_t>{kPickSenderMode, kPickSenderMode}));

    picks_ = {{peers_.alice, peers_.heidi}};
    presenter_.edCCClick();
    EXPECT_EQ(view_.fields.cc, peers_.alice + "; " + peers_.heidi + "; ");
    picks_ = {{}};
    presenter_.edCCClick();
    EXPECT_EQ(view_.fields.cc, "");
    picks_ = {{kStranger}};
    presenter_.edBCClick();
    EXPECT_EQ(view_.fields.bcc, kStranger + "; ");
    EXPECT_EQ(RaisedText([&] { presenter_.btMsgClick(); }), kStranger + " is not in your address book!");
}

// What each mode keeps of what the caller filled in, and the label indexes kept from the last use.
TEST_F(ComposeTest, EachModeKeepsItsFields) {
    struct Case {
        int32_t mode;
        bool to, cc, bcc, text;
    };
    const std::vector<Case> cases = {{kComposeNew, false, false, false, false},
                                     {kComposeReply, true, false, false, true},
                                     {kComposeReplyAll, true, true, false, true},
                                     {kComposeForward, false, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ComposeRequest request;
        request.mode = c.mode;
        request.labels = ComposeLabels{2, 1, 4};
        request.to = "a@x;";
        request.cc = "b@x; ";
        request.bcc = "c@x; ";
        request.subject = "s";
        request.body = {"l"};
        Show(request);
        EXPECT_EQ(view_.fields.to, c.to ? "a@x;" : "");
        EXPECT_EQ(view_.fields.cc, c.cc ? "b@x; " : "");
        EXPECT_EQ(view_.fields.bcc, c.bcc ? "c@x; " : "");
        EXPECT_EQ(view_.fields.subject, c.text ? "s" : "");
        EXPECT_EQ(view_.fields.body, c.text ? std::vector<std::string>{"l"} : std::vector<std::string>{});
        EXPECT_EQ(view_.fields.labels.department, 2);
        EXPECT_EQ(view_.fields.labels.classification, 4);
        EXPECT_EQ(view_.fields.from, peers_.alice);
    }
    Show();  // a new mail keeps the indexes of the last answer
    EXPECT_EQ(view_.fields.labels.domain, 1);
}

// The answers' texts (pure: no peer).
TEST(ComposeRequestTest, PrefixesAreAddedOnlyWhenMissingExactly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x", "Re: x"}, {"Re: x", "Re: x"}, {"re: x", "Re: re: x"}, {"Re:x", "Re: Re:x"}, {"", "Re: "}};
    for (const auto& [subject, expected] : cases) EXPECT_EQ(PrefixedSubject("Re: ", subject), expected) << subject;
    EXPECT_EQ(PrefixedSubject("Fwd: ", "Fwd: y"), "Fwd: y");
    EXPECT_EQ(PrefixedSubject("Fwd: ", "Re: y"), "Fwd: Re: y");
}

class AnswerTest : public MailTest {
protected:
    AnswerTest() : mail_(NewMail()) {
        mail_.SetFrom("sender@x.org");
        mail_.SetTo({"me@x.org", "other@x.org"});
        mail_.SetSubject("Topic");
        mail_.SetBody({"line one", "", "line three"});
        mail_.SetDate(*DateTime::Parse("05/03/2026 14:07:09", kMailListForm));
    }
    ComposeRequest Answer(int32_t mode) {
        return AnswerRequest(mail_, mode, ComposeLabels{1, 2, 3}, "ME@x.org", *parameters_);
    }
    TEmail mail_;
};

TEST_F(AnswerTest, RecipientsOfReplyAndReplyAll) {
    mail_.SetCc({"cc1@x.org", "cc2@x.org"});
    struct Case {
        int32_t mode;
        std::string to, cc;
    };
    const std::vector<Case> cases = {
        {kComposeReply, "sender@x.org;", ""},
        {kComposeReplyAll, "sender@x.org; ", "other@x.org; cc1@x.org; cc2@x.org; "},
        {kComposeForward, "", ""},
    };
    for (const Case& c : cases) {
        const ComposeRequest request = Answer(c.mode);
        EXPECT_EQ(request.mode, c.mode);
        EXPECT_EQ(request.to, c.to) << c.mode;
        EXPECT_EQ(request.cc, c.cc) << c.mode;
        EXPECT_EQ(request.bcc, "");
        EXPECT_EQ(request.labels->classification, 3);
        EXPECT_FALSE(request.draft);
    }
    EXPECT_EQ(parameters_->SplitAddresses(Answer(kComposeReply).to), std::vector<std::string>{"sender@x.org"});
    EXPECT_EQ(parameters_->SplitAddresses(Answer(kComposeReplyAll).to), std::vector<std::string>{"sender@x.org"});
    EXPECT_EQ(Answer(kComposeReply).subject, "Re: Topic");
    EXPECT_EQ(Answer(kComposeReply).body, (std::vector<std::string>{"", "", "> line one", "> ", "> line three"}));
}

TEST_F(AnswerTest, TheForwardBlockShowsCcOnlyWhenThereIsOne) {
    const std::vector<std::string> head = {"",
                                           "",
                                           "-----Original Message-----",
                                           "Object: Topic",
                                           "Sent on:05/03/2026 14:07:09",
                                           "From: sender@x.org",
                                           "To: me@x.org; other@x.org; "};
    const std::vector<std::string> text = {"line one", "", "line three"};
    std::vector<std::string> without = head;
    without.insert(without.end(), text.begin(), text.end());
    EXPECT_EQ(Answer(kComposeForward).body, without);
    EXPECT_EQ(Answer(kComposeForward).subject, "Fwd: Topic");

    mail_.SetCc({"cc@x.org"});
    std::vector<std::string> with = head;
    with.push_back("CC: cc@x.org; ");
    with.insert(with.end(), text.begin(), text.end());
    EXPECT_EQ(Answer(kComposeForward).body, with);

    CurrentLanguage().SetLanguage(kLanguageFrench);
    const ComposeRequest french = Answer(kComposeForward);
    CurrentLanguage().SetLanguage(kLanguageEnglish);
    EXPECT_EQ(french.body.at(2), "-----Message Transféré-----");
    EXPECT_EQ(french.body.at(3), "Sujet : Topic");
}

}  // namespace

}  // namespace JUV_TEST_FILE
