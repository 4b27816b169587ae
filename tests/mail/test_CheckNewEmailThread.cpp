// The new-mail worker with a test's thread as the user-interface thread, against the real Dovecot and
// Postfix of tests/peers (dave's mailbox, which this suite alone uses).
#include "mail/CheckNewEmailThread.h"

#include <gtest/gtest.h>

#include <thread>

#include "ClosedPort.h"
#include "PeerMailFixture.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "platform/MimeMessage.h"
#include "services/Language.h"
#include "support/TestUi.h"

namespace JUV_TEST_FILE {

using namespace mailtest;
using juvtest::TestUi;
using namespace std::chrono_literals;

namespace {

// Bound on each wait for a job on the user-interface thread. A pass talks to real servers, so it
// can take seconds.
constexpr auto kPatience = 30s;

// One Notify call, kept whole. The defaulted equality lets a test compare the recorded calls with
// an expected list in one check.
struct Notification {
    std::string name, title, body;
    bool operator==(const Notification&) const = default;
};

// Records each notification and each folder name the worker hands over, in call order, and shows
// nothing.
class TestNotifier : public NewMailNotifier {
public:
    void Notify(const std::string& name, const std::string& title, const std::string& body) override {
        shown.push_back({name, title, body});
    }
    void SetCurrentFolder(const std::string& folder) override { folders.push_back(folder); }
    std::vector<Notification> shown;
    std::vector<std::string> folders;
};

class CheckNewEmailTest : public PeerMailTest {
protected:
    CheckNewEmailTest() {
        // An account whose server cannot be reached comes first; the others are checked all the same.
        AddPeerAccount("far@example.test", "", closed_.port());
        AddPeerAccount(peers_.dave, peers_.davePassword);
        ImapPeer(peers_.dave, peers_.davePassword, "reset");
    }
    // The first test switches the language to French. Setting it back to English here means a
    // failed assertion there cannot leave later tests reading French texts.
    ~CheckNewEmailTest() override { CurrentLanguage().SetLanguage(kLanguageEnglish); }

    // Program mails to dave, each of its own date (the check tells mails apart by their date).
    void SendProgramMails(int count) {
        // One session, over STARTTLS, serves the whole batch.
        SmtpSender sender(peers_.Smtp(MailTls::StartTls, peers_.dave, peers_.davePassword));
        for (int i = 0; i < count; ++i) {
            MimeMessage message;
            message.from = {"", peers_.dave};
            message.to = {{"", peers_.dave}};
            message.subject = "[JUV_00_" + std::to_string(sent_) + "]";
            // Each mail's date is now plus its running number in seconds, so batches never share a
            // date. After SendProgramMails(1) and then SendProgramMails(4), the offsets are 0,
            // then 1 to 4.
            message.date = std::chrono::system_clock::now() + std::chrono::seconds(sent_++);
            sender.Send(peers_.dave, message.EnvelopeRecipients(), message.ToBytes());
        }
        // Waits for the running total rather than this batch's count, because dave's inbox still
        // holds the mails of earlier batches.
        peers_.WaitForInbox(peers_.dave, peers_.davePassword, static_cast<uint32_t>(sent_));
    }

    ClosedPort closed_;
    TestUi ui_;
    TestNotifier notifier_;
    int sent_ = 0;
};

}  // namespace

TEST_F(CheckNewEmailTest, EachAccountWithNewMailGetsOneNotificationInTheCurrentLanguage) {
    bool online = false;
    // The lambda is read on each pass. While it returns false, a pass runs on the test's thread
    // but shows nothing.
    CheckNewEmail worker(context_, notifier_, ui_, false, 1ms, [&online] { return online; });
    SendProgramMails(1);
    // RunNext runs one job queued for the user-interface thread on this thread, within kPatience.
    ASSERT_TRUE(ui_.RunNext(kPatience));
    EXPECT_TRUE(notifier_.shown.empty()) << "offline: no pass";

    online = true;
    // Only lines logged after this mark are searched. The unreachable account's failure is logged,
    // and dave's mail is still reported.
    size_t mark = LogMark();
    ASSERT_TRUE(ui_.RunNext(kPatience));
    EXPECT_EQ(notifier_.shown, (std::vector<Notification>{{"NewEmail", "[JUV] You have received a new email",
                                                           "in the mailbox " + peers_.dave}}));
    EXPECT_EQ(notifier_.folders, std::vector<std::string>{"INBOX"});
    const auto logged = LogFrom(mark);
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "New-mail check of far@example.test: Could not connect to imap server, please check your "
                        "connection details"),
              logged.end());

    // Four new mails give a title that counts them. The folder name follows the language that is
    // current when the pass runs.
    SendProgramMails(4);
    CurrentLanguage().SetLanguage(kLanguageFrench);
    ASSERT_TRUE(ui_.RunNext(kPatience));
    ASSERT_EQ(notifier_.shown.size(), 2u);
    EXPECT_EQ(notifier_.shown[1], (Notification{"NewEmail", "[JUV] Vous venez de recevoir 4 nouveaux emails",
                                                "dans la bo\xc3\xaete mail " + peers_.dave}));
    EXPECT_EQ(notifier_.folders.back(), "Courrier entrant");

    // The mails already reported are not counted again.
    ASSERT_TRUE(ui_.RunNext(kPatience));
    EXPECT_EQ(notifier_.shown.size(), 2u) << "nothing new";
    // The worker is stopped and joined before the fixture's notifier and UI are destroyed.
    worker.Stop();
    worker.WaitFor();
}

TEST_F(CheckNewEmailTest, StopWhileThePassWaitsForTheUserInterfaceLeavesTheLatePassUndone) {
    bool asked = false;
    auto notifier = std::make_unique<TestNotifier>();
    auto worker = std::make_unique<CheckNewEmail>(context_, *notifier, ui_, false, 1ms,
                                                  [&asked] { return asked = true; });
    // Waits until the worker has queued its job, without running it.
    ASSERT_TRUE(ui_.WaitForJob(kPatience));  // the user interface is busy elsewhere
    worker->Stop();
    worker->WaitFor();
    worker.reset();
    notifier.reset();  // the main window deletes what the job would use once its workers are stopped
    // The job runs only after both the worker and the notifier are gone. The online check is never
    // called, so the job returned before using anything it held.
    ASSERT_TRUE(ui_.RunNext(0ms));
    EXPECT_FALSE(asked);
}

}  // namespace JUV_TEST_FILE
