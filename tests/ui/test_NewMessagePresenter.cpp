// The compose dialog's sending without a display, over real stores, certificates and address book, with
// scripted picks and answers, as alice against the real Postfix and Dovecot of tests/peers: heidi's
// mailbox serves this suite alone, and her mail view reads what arrived. What the dialog holds before
// anything is sent is tested over the local stores alone (test_NewMessageState.cpp).
#include "ui/presenters/NewMessagePresenter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "ComposeFixture.h"
#include "mail/Email.h"
#include "mail/PeerMailFixture.h"
#include "mail/SendLater.h"
#include "platform/MailTestServer.h"
#include "support/RaisedText.h"
#include "support/TestUi.h"
#include "testing/LateCancelWait.h"
#include "ui/presenters/PlainAttachments.h"
#include "ui/presenters/SaveOrOpenPresenter.h"

namespace JUV_TEST_FILE {

using namespace mailtest;
using namespace composetest;
using juvtest::RaisedText;

namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

class ComposeTest : public ComposeFixture<PeerMailTest> {
protected:
    ComposeTest() {
        AddPeople({peers_.alice, peers_.heidi, kRefused});
        AddPeerAccount(peers_.alice, peers_.alicePassword);
        AddPeerAccount(peers_.heidi, peers_.heidiPassword);
        accounts_.SetCurrentAccount(peers_.alice);
        ImapPeer(peers_.heidi, peers_.heidiPassword, "reset");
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
    struct LateCancelView : juvtest::RecordingComposeView {
        ServerWait& Waiting() override { return late; }
        juvtest::LateCancelWait late;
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

// An SMTP server of the test's own for alice, trusted while it lives, that holds back its answer to the
// end of the mail's data: it tells when the whole mail is in, then answers after `delay`.
class SlowToAnswer {
public:
    SlowToAnswer(Account& account, std::chrono::milliseconds delay)
        : trust_({{"JUV_CA_FILE", juvtest::TestCertificates::Get().caFile}}),
          server_(Options(delay)),
          account_(account),
          port_(account.GetSMTPPort()) {
        account_.SetSMTPPort(server_.port());
    }
    ~SlowToAnswer() { account_.SetSMTPPort(port_); }

    void WaitForTheWholeMail() {
        std::unique_lock lock(mutex_);
        whole_.wait(lock, [this] { return mails_ > 0; });
    }
    // The mails it had whole.
    int Mails() {
        std::lock_guard lock(mutex_);
        return mails_;
    }

private:
    juvtest::MailTestServer::Options Options(std::chrono::milliseconds delay) {
        const auto& certs = juvtest::TestCertificates::Get();
        juvtest::MailTestServer::Options options;
        options.certFile = certs.localhostCert;
        options.keyFile = certs.localhostKey;
        options.greeting = "220 scanning.example ESMTP\r\n";
        options.script = [this, delay,
                          smtp = juvtest::SmtpScript("250-STARTTLS\r\n250-AUTH PLAIN\r\n")](const std::string& line) {
            if (line == ".") {
                {
                    std::lock_guard lock(mutex_);
                    ++mails_;
                }
                whole_.notify_all();
                std::this_thread::sleep_for(delay);
            }
            return smtp(line);
        };
        return options;
    }

    std::mutex mutex_;
    std::condition_variable whole_;
    int mails_ = 0;
    juvtest::ScopedEnvironment trust_;
    juvtest::MailTestServer server_;
    Account& account_;
    int32_t port_;
};

constexpr const char* kOutcomeUnknown =
    "The server did not confirm that it took this mail, and it may already have it. The mail stays in the queue: it "
    "will be sent again later with the same Message-ID, and filed once.";

// The user cancels once the server has the whole mail, while it weighs it before it answers: it may
// take it. The mail is not counted as unsent: it stays queued at the stage that says so, the user is
// told in plain words and the window closes (Send again would send it twice). The worker sends it once
// more, with its Message-ID, and files it once.
TEST_F(ComposeTest, ACancelOnceTheServerHasTheWholeMailLeavesItQueuedAndSaysSo) {
    Account& alice = *accounts_.GetAccount(accounts_.FindAccount(peers_.alice));
    {
        SlowToAnswer server(alice, std::chrono::seconds(3));
        Show();
        PickTo({peers_.heidi});
        presenter_.fields.subject = "weighed";
        auto click = std::async(std::launch::async, [&] { return RaisedText([&] { presenter_.btMsgClick(); }); });
        server.WaitForTheWholeMail();
        view_.waiting.Cancel();
        EXPECT_EQ(click.get(), "");
        EXPECT_EQ(server.Mails(), 1);
    }
    EXPECT_TRUE(view_.closed);
    EXPECT_TRUE(presenter_.MailSent());
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{kOutcomeUnknown});
    EXPECT_EQ(stores_.sent.Count(peers_.alice), 0);
    ASSERT_EQ(stores_.later.Count(), 1);
    EXPECT_EQ(juvtest::RunSqlite3(GetAppDataRoot() + "/JUV/Later/later.db", "SELECT stage FROM later;"), "3\n");
    TheQueueFinishes("weighed");
}

// A server that answers the end of the data only after the read time-out, as one that scans the mail
// first: the compose window waits for that answer, and the mail is sent and filed once.
TEST_F(ComposeTest, TheAnswerToTheEndOfTheDataIsAwaitedPastTheReadTimeOut) {
    Account& alice = *accounts_.GetAccount(accounts_.FindAccount(peers_.alice));
    context_.timeouts.read = std::chrono::seconds(2);
    SlowToAnswer server(alice, std::chrono::seconds(5));
    Show();
    PickTo({peers_.heidi});
    presenter_.fields.subject = "scanned";
    EXPECT_EQ(RaisedText([&] { presenter_.btMsgClick(); }), "");
    EXPECT_TRUE(view_.closed);
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(stores_.later.Count(), 0);
    ASSERT_EQ(stores_.sent.Count(peers_.alice), 1);
    EXPECT_EQ(server.Mails(), 1);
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

// A typed recipient that Postfix refused, replaced in the field: the retry goes to the address shown, and
// is filed with it.
TEST_F(ComposeTest, TheRetryGoesToTheRecipientTheFieldShowsNow) {
    Show();
    presenter_.fields.to = kRefused + ";";
    presenter_.fields.subject = "to whom?";
    EXPECT_EQ(RaisedText([&] { presenter_.btMsgClick(); }), "Could not send message");
    presenter_.fields.to = peers_.heidi + ";";
    EXPECT_EQ(RaisedText([&] { presenter_.btMsgClick(); }), "");
    EXPECT_TRUE(view_.closed);
    ASSERT_EQ(stores_.sent.Count(peers_.alice), 1);
    EXPECT_EQ(stores_.sent.Load(0, peers_.alice, kSalt)->GetTo(), std::vector<std::string>{peers_.heidi});
    WaitForHeidi(1);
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

}  // namespace

}  // namespace JUV_TEST_FILE
