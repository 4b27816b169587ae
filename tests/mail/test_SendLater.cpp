// The queued-mail worker with a test's thread as the user-interface thread, against the real Postfix and
// Dovecot of tests/peers: frank queues mails to himself (his mailbox serves this suite alone), and
// python's imaplib reads what arrived.
#include "mail/SendLater.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "ClosedPort.h"
#include "PeerMailFixture.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/Email.h"
#include "mail/MailClients.h"
#include "mail/SendAndFile.h"
#include "platform/DataRoot.h"
#include "platform/MailTestServer.h"
#include "platform/MimeMessage.h"
#include "platform/SmtpSender.h"
#include "platform/SqliteDatabase.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "support/SmallDisk.h"
#include "support/TestUi.h"
#include "testing/SqliteFlushes.h"

namespace JUV_TEST_FILE {

using namespace mailtest;
using juvtest::FlushPoint;
using juvtest::MailTestServer;
using juvtest::TestUi;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr auto kPatience = 30s;
// Postfix takes the domain but has no such mailbox: it refuses the recipient.
const std::string kRefused = "nobody@example.test";

class SendLaterTest : public PeerMailTest {
protected:
    SendLaterTest() {
        Person(peers_.frank);
        Person(kRefused);
        AddPeerAccount(peers_.frank, peers_.frankPassword);
        Peer("reset");
    }

    std::string Peer(const std::string& command, const std::vector<std::string>& args = {}) {
        return ImapPeer(peers_.frank, peers_.frankPassword, command, args);
    }

    // A program mail from frank as the compose dialog builds it, encrypted, with its typed subject
    // `text` and the files attached: the message it sends at once or queues.
    MimeMessage Compose(const std::string& text, const std::string& to, const std::vector<std::string>& files = {}) {
        TEmail mail = NewMail();
        mail.SetFrom(peers_.frank);
        mail.SetTo({to});
        mail.SetAttachments(files);
        mail.SetDate(DateTime::Now());
        mail.SetBody({SubjectTag(files.size(), mail.GetDate()) + text, "The text of " + text});
        EXPECT_EQ(mail.Encrypt(*store_, Folder()), 0) << mail.GetErrorMessage();
        mail.SetSubject(SubjectTag(files.size(), mail.GetDate()));
        MimeMessage message;
        mail.ToIdMessage(message);
        return message;
    }
    // Queues a mail to `to` as the compose dialog does offline; gives its tag.
    std::string Queue(const std::string& text, const std::string& to) {
        const MimeMessage message = Compose(text, to);
        stores_.later.Insert(message);
        EXPECT_EQ(stores_.later.GetError(), 0) << stores_.later.GetErrorMessage();
        return message.subject;
    }

    // A local SMTP server's options with the test CA's certificate (trusted while JUV_CA_FILE names the
    // CA): it greets with the greeting; its script is the caller's.
    static MailTestServer::Options SmtpOptions(const std::string& greeting) {
        const auto& certs = juvtest::TestCertificates::Get();
        MailTestServer::Options options;
        options.certFile = certs.localhostCert;
        options.keyFile = certs.localhostKey;
        options.greeting = greeting;
        return options;
    }

    // frank's INBOX as the peer's command lists it, once it holds `count` mails (or after a minute).
    nlohmann::json Inbox(const std::string& command, size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            nlohmann::json mails = nlohmann::json::parse(Peer(command, {"INBOX"}))["mails"];
            if (mails.size() >= count || std::chrono::steady_clock::now() >= deadline) return mails;
            std::this_thread::sleep_for(100ms);
        }
    }
    // The Message-IDs of frank's INBOX, once it holds `count` mails and one more sent after them all (so
    // that a copy still on its way is counted).
    std::vector<std::string> ArrivedIds(size_t count) {
        const MimeMessage last = Compose("last", peers_.frank);
        SmtpSender(SetupSmtpClient(*parameters_, accounts_, peers_.frank, kPatient))
            .Send(peers_.frank, last.EnvelopeRecipients(), last.ToBytes());
        std::vector<std::string> ids;
        for (const auto& mail : Inbox("parts", count + 1)) ids.push_back(mail["messageId"]);
        return ids;
    }
    // The subjects of frank's INBOX in UID order, once it holds `count` mails.
    std::vector<std::string> Arrived(size_t count) {
        std::vector<std::string> subjects;
        for (const auto& mail : Inbox("dump", count)) subjects.push_back(mail["subject"]);
        return subjects;
    }

    // The typed subjects of the sent store, oldest first.
    std::vector<std::string> Filed() {
        std::vector<std::string> subjects;
        for (int32_t i = 0; i < stores_.sent.Count(peers_.frank); ++i)
            subjects.push_back(stores_.sent.Load(i, peers_.frank, kSalt)->GetSubject());
        return subjects;
    }
    bool Logged(size_t mark, const std::string& line) const {
        const auto lines = LogFrom(mark);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Runs the worker's steps as its user-interface thread until `passes` of its passes have ended since
    // the log's mark (the trace of each pass's sendings ends there).
    bool RunPasses(size_t mark, long passes) {
        return ui_.RunUntil(
            [&] {
                const auto lines = LogFrom(mark);
                return std::count(lines.begin(), lines.end(), "End 165") >= passes;
            },
            kPatience);
    }

    TestUi ui_;
};

// An answer that the server holds until the test lets it go, or a minute at most, so that a client that
// waits for it still ends.
class HeldAnswer {
public:
    // On the server's thread.
    void Hold() {
        std::unique_lock lock(mutex_);
        holding_ = true;
        released_.wait_for(lock, 60s, [this] { return free_; });
        holding_ = false;
    }
    bool IsHeld() {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    // Lets this answer and every later one go.
    void Release() {
        std::lock_guard lock(mutex_);
        free_ = true;
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false, free_ = false;
};

// The Message-IDs a server received, one per mail's data.
std::vector<std::string> MessageIds(const std::string& received) {
    std::vector<std::string> ids;
    const std::regex header("\r\nMessage-ID: *(<[^>\r\n]+>)\r\n", std::regex::icase);
    for (std::sregex_iterator it(received.begin(), received.end(), header), end; it != end; ++it)
        ids.push_back((*it)[1]);
    return ids;
}

// Runs the work in a child process as soon as a byte can be read from `go`; the child's id.
pid_t ChildOnSignal(int go, const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    char byte = 0;
    if (::read(go, &byte, 1) == 1) work();
    ::_exit(0);
}

template <class T>
std::vector<T> Sorted(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values;
}

}  // namespace

TEST(SendLaterWaitsTest, AFailedPassBacksOffDoublingUpToTheIntervalAndASuccessRestoresIt) {
    SendLaterWaits waits;
    EXPECT_EQ(waits.first, 10ms);
    const std::vector<std::pair<bool, std::chrono::milliseconds>> passes = {
        {false, 60s},  {false, 120s}, {false, 240s}, {false, 480s}, {false, 900s},
        {false, 900s}, {true, 900s},  {false, 60s},  {true, 900s},  {true, 900s}};
    for (size_t i = 0; i < passes.size(); ++i) EXPECT_EQ(waits.Next(passes[i].first), passes[i].second) << "pass " << i;
}

TEST_F(SendLaterTest, OnePassSendsEveryQueuedMailInQueueOrderFilesItAndEmptiesTheQueue) {
    const std::vector<std::string> tags = {Queue("first", peers_.frank), Queue("second", peers_.frank),
                                           Queue("third", peers_.frank)};
    bool online = false;
    SendLaterMails worker(context_, stores_.later, ui_, true, {1ms, 1h, 1h}, [&online] { return online; });
    EXPECT_TRUE(worker.SendQueued()) << "offline: a pass that ends well";
    EXPECT_EQ(stores_.later.Count(), 3);

    online = true;
    const size_t mark = LogMark();
    worker.Start();
    ASSERT_TRUE(RunPasses(mark, 1));
    EXPECT_EQ(stores_.later.Count(), 0);
    EXPECT_EQ(Filed(), (std::vector<std::string>{"first", "second", "third"}));
    // Each mail reached Postfix once; parallel deliveries may swap their arrival in INBOX.
    EXPECT_EQ(Sorted(Arrived(3)), Sorted(tags));
    worker.Stop();
    worker.WaitFor();
}

TEST_F(SendLaterTest, AMailThatIsRefusedStaysQueuedWhileTheOthersGoAndTheWorkerRetries) {
    const std::string first = Queue("first", peers_.frank);
    Queue("refused", kRefused);
    const std::string third = Queue("third", peers_.frank);
    const size_t mark = LogMark();
    // Retries come at once here: the interval would keep a second pass from coming within the test.
    SendLaterMails worker(context_, stores_.later, ui_, false, {1ms, 1h, 1ms}, [] { return true; });
    ASSERT_TRUE(RunPasses(mark, 1));
    ASSERT_EQ(stores_.later.Count(), 1);
    EXPECT_EQ(stores_.later.Load(0)->GetTo(), std::vector<std::string>{kRefused});
    EXPECT_EQ(Filed(), (std::vector<std::string>{"first", "third"}));
    EXPECT_TRUE(Logged(mark, "Could not send message"));

    ASSERT_TRUE(RunPasses(mark, 2)) << "a failed pass is tried again before the interval";
    EXPECT_EQ(stores_.later.Count(), 1);
    EXPECT_EQ(Filed(), (std::vector<std::string>{"first", "third"})) << "nothing sent twice";
    EXPECT_EQ(Sorted(Arrived(2)), Sorted(std::vector<std::string>{first, third}));
    worker.Stop();
    worker.WaitFor();
}

// The containers are read only as the mail goes out: one gone by then fails that mail alone, which
// is neither sent nor filed, sent at once or from the queue, and is told on the window's thread.
TEST_F(SendLaterTest, AMailWhoseContainerIsGoneIsNeitherSentNorFiledAndTheOthersGo) {
    // The worker's steps run on this thread: no other may touch the language (checked in the test builds).
    const TLanguage::WindowThreadMark window(CurrentLanguage());
    const std::string notes = dir_.file("notes.bin");
    juvtest::WriteFile(notes, juvtest::SeededBytes(300000, 3));
    const MimeMessage atOnce = Compose("at once", peers_.frank, {notes});
    ASSERT_TRUE(fs::remove(atOnce.parts[1].file));
    EXPECT_THROW(SendAndFile(context_, atOnce), SendError);

    const std::string first = Queue("first", peers_.frank);
    const MimeMessage lost = Compose("lost", peers_.frank, {notes});
    stores_.later.Insert(lost);
    const std::string third = Queue("third", peers_.frank);
    const std::string gone = stores_.later.Load(1)->GetAttachments().at(1);
    ASSERT_TRUE(gone.ends_with("/" + lost.parts[1].fileName)) << gone;
    ASSERT_TRUE(fs::remove(gone));
    const size_t mark = LogMark();
    SendLaterMails worker(context_, stores_.later, ui_, false, {1ms, 1h, 1h}, [] { return true; });
    ASSERT_TRUE(RunPasses(mark, 1));
    EXPECT_EQ(stores_.later.Count(), 1);
    EXPECT_EQ(Filed(), (std::vector<std::string>{"first", "third"}));
    const auto lines = LogFrom(mark);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(GetErrorText(kEmailFileMissing)) != std::string::npos && line.ends_with(gone);
    })) << "the missing file is named";
    EXPECT_EQ(Sorted(Arrived(2)), Sorted(std::vector<std::string>{first, third}));
    worker.Stop();
    worker.WaitFor();
}

TEST_F(SendLaterTest, AQueuedMailLeavesInTheShapeOfTheSameMailSentAtOnceAndIsFiledTheSameWay) {
    const std::vector<std::string> files = {dir_.file("first.txt"), dir_.file("second.txt")};
    for (const std::string& file : files) juvtest::WriteFile(file, juvtest::AsBytes("the bytes of " + file));
    const MimeMessage message = Compose("twice", peers_.frank, files);
    stores_.later.Insert(message);
    ASSERT_EQ(stores_.later.GetError(), 0) << stores_.later.GetErrorMessage();
    // At once, as the compose dialog sends and files a mail online.
    SmtpSender(SetupSmtpClient(*parameters_, accounts_, peers_.frank, kPatient))
        .Send(peers_.frank, message.EnvelopeRecipients(), message.ToBytes());
    stores_.sent.Insert(message);
    SendLaterMails worker(context_, stores_.later, ui_, true, {}, [] { return true; });
    EXPECT_TRUE(worker.SendQueued());

    const nlohmann::json mails = Inbox("parts", 2);
    ASSERT_EQ(mails.size(), 2u);
    std::vector<std::string> names;
    for (const auto& part : mails[0]["parts"]) names.push_back(part[1]);
    EXPECT_EQ(names, (std::vector<std::string>{message.parts[0].fileName, message.parts[1].fileName,
                                               message.parts[2].fileName}))
        << "the body's container first, then the files in their order";
    EXPECT_EQ(mails[1]["parts"], mails[0]["parts"]);
    const auto filed = nlohmann::json::parse(juvtest::RunSqlite3(
        GetAppDataRoot() + "/JUV/SentMails/sentmails.db",
        ".mode json\nSELECT toAddress, attachmentfile, subject, body, date FROM sentmails ORDER BY id;"));
    ASSERT_EQ(filed.size(), 2u);
    EXPECT_EQ(filed[1], filed[0]);
}

TEST_F(SendLaterTest, AMailSentOnceIsNotSentAgainInThisRunOrAfterARestartWhenItsWorkWasCutShort) {
    struct Refusal {
        std::string verb, table;
        std::string Database() const {
            return GetAppDataRoot() + (table == "later" ? "/JUV/Later/later.db" : "/JUV/SentMails/sentmails.db");
        }
    };
    struct Case {
        std::string what;
        std::vector<Refusal> refusals;
        bool restart;  // the next pass comes from a new worker over a new queue object
    };
    const std::vector<Case> cases = {
        {"filing among the sent mails", {{"INSERT", "sentmails"}}, false},
        {"filing among the sent mails, then a restart", {{"INSERT", "sentmails"}}, true},
        {"taking it out of the queue", {{"DELETE", "later"}}, false},
        {"taking it out of the queue, then a restart", {{"DELETE", "later"}}, true},
        {"keeping its stage and taking it out of the queue",
         {{"UPDATE OF stage", "later"}, {"DELETE", "later"}},
         false},
    };
    Account& frank = *accounts_.GetAccount(0);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        auto queue = std::make_unique<TLaterEmailMan>(*parameters_);
        auto sender = std::make_unique<SendLaterMails>(context_, *queue, ui_, true, SendLaterWaits{},
                                                       [] { return true; });
        const std::string tag = Queue("mail " + std::to_string(i), peers_.frank);
        for (size_t j = 0; j < c.refusals.size(); ++j)
            SqliteDatabase(c.refusals[j].Database())
                .Execute("CREATE TRIGGER refuse_" + std::to_string(j) + " BEFORE " + c.refusals[j].verb + " ON " +
                         c.refusals[j].table + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        EXPECT_FALSE(sender->SendQueued());
        EXPECT_EQ(queue->Count(), 1);
        ASSERT_EQ(Arrived(1), std::vector<std::string>{tag});

        for (size_t j = 0; j < c.refusals.size(); ++j)
            SqliteDatabase(c.refusals[j].Database()).Execute("DROP TRIGGER refuse_" + std::to_string(j));
        if (c.restart) {
            sender.reset();
            queue = std::make_unique<TLaterEmailMan>(*parameters_);
            sender = std::make_unique<SendLaterMails>(context_, *queue, ui_, true, SendLaterWaits{},
                                                      [] { return true; });
        }
        // The next pass finishes the work without the SMTP server, which it no longer needs.
        ClosedPort closed;
        const int32_t smtpPort = frank.GetSMTPPort();
        frank.SetSMTPPort(closed.port());
        EXPECT_TRUE(sender->SendQueued());
        frank.SetSMTPPort(smtpPort);
        EXPECT_EQ(queue->Count(), 0);
        EXPECT_EQ(stores_.sent.Count(peers_.frank), static_cast<int32_t>(i + 1)) << "filed once";
        EXPECT_EQ(Arrived(1), std::vector<std::string>{tag}) << "sent once";
        Peer("reset");
    }
}

// The server has the whole mail and its answer is slow to come. One that comes after the read
// time-out, within the wait for the answer to the end of the data, is awaited: the mail is sent once
// and filed once. One that does not come in time, the line dropped or that wait over, leaves the outcome
// unknown: the mail stays queued at the stage that says so, and every attempt carries its one
// Message-ID across a restart.
TEST_F(SendLaterTest, AMailWhoseAnswerNeverCameIsKeptAsSuchAndSentAgainWithItsOneMessageId) {
    enum class Answer { HangUp, AfterTheReadTimeOut, Held };
    const struct {
        const char* what;
        Answer answer;
        std::chrono::milliseconds dataEnd;
        bool awaited;
    } cases[] = {{"the line dropped", Answer::HangUp, 600s, false},
                 {"the answer after the read time-out", Answer::AfterTheReadTimeOut, 600s, true},
                 {"the answer after the wait for it", Answer::Held, 3s, false}};
    Account& frank = *accounts_.GetAccount(0);
    const int32_t smtpPort = frank.GetSMTPPort();
    const MailTimeouts timeouts = context_.timeouts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Queue(c.what, peers_.frank);
        std::vector<std::string> ids;
        {
            juvtest::ScopedEnvironment trust({{"JUV_CA_FILE", juvtest::TestCertificates::Get().caFile}});
            HeldAnswer held;
            MailTestServer::Options options = SmtpOptions("220 lossy.example ESMTP\r\n");
            options.script =
                [&c, &held, smtp = juvtest::SmtpScript("250-STARTTLS\r\n250-AUTH PLAIN\r\n")](const std::string& line) {
                    if (line == "." && c.answer == Answer::HangUp) return MailTestServer::Reply{"", false, true};
                    if (line == "." && c.answer == Answer::AfterTheReadTimeOut) std::this_thread::sleep_for(4s);
                    if (line == "." && c.answer == Answer::Held) held.Hold();
                    return smtp(line);
                };
            MailTestServer lossy(options);
            frank.SetSMTPPort(lossy.port());
            context_.timeouts.read = 2s;
            context_.timeouts.dataEnd = c.dataEnd;
            SendLaterMails sender(context_, stores_.later, ui_, true, {}, [] { return true; });
            EXPECT_EQ(sender.SendQueued(), c.awaited);
            held.Release();
            context_.timeouts = timeouts;
            frank.SetSMTPPort(smtpPort);
            ids = MessageIds(lossy.Received());
            ASSERT_EQ(ids.size(), 1u) << "sent once";
        }
        if (c.awaited) {
            EXPECT_EQ(stores_.later.Count(), 0);
            EXPECT_EQ(Filed().size(), static_cast<size_t>(&c - cases + 1)) << "filed once";
            continue;
        }
        ASSERT_EQ(stores_.later.Count(), 1);
        EXPECT_EQ(juvtest::RunSqlite3(GetAppDataRoot() + "/JUV/Later/later.db", "SELECT stage FROM later;"), "3\n");

        TLaterEmailMan queue(*parameters_);
        SendLaterMails restarted(context_, queue, ui_, true, {}, [] { return true; });
        EXPECT_TRUE(restarted.SendQueued());
        const nlohmann::json mails = Inbox("parts", 1);
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0]["messageId"], ids[0]);
        EXPECT_EQ(Filed().size(), static_cast<size_t>(&c - cases + 1));
        Peer("reset");
    }
}

// The program closes while the worker's pass waits on its server: the worker ends at once, without
// the server's answer, and the mail stays queued with what is known of it: its outcome unknown while
// the server held its answer; the stage Sent when the answer came just before, the pass stopped before
// it could keep it. The next pass sends the first again, with its Message-ID, and only files the
// second: each is filed once.
TEST_F(SendLaterTest, AStopWhileThePassWaitsEndsItAtOnceAndKeepsWhatIsKnownOfTheMail) {
    const struct {
        const char* what;
        bool answered;    // else the server holds its answer
        const char* row;  // the stage and whether the row is free of claims, once stopped
        size_t sendings;  // the next pass's included
    } cases[] = {{"its answer held", false, "3|1\n", 2}, {"its answer just before the stop", true, "1|1\n", 1}};
    Account& frank = *accounts_.GetAccount(0);
    const int32_t smtpPort = frank.GetSMTPPort();
    // Longer than the server holds its answer: only the stop ends the wait.
    context_.timeouts.read = 90s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Queue(c.what, peers_.frank);
        juvtest::ScopedEnvironment trust({{"JUV_CA_FILE", juvtest::TestCertificates::Get().caFile}});
        HeldAnswer held;
        std::atomic<bool> answered{false};
        MailTestServer::Options options = SmtpOptions("220 slow.example ESMTP\r\n");
        options.script = [&,
                          smtp = juvtest::SmtpScript("250-STARTTLS\r\n250-AUTH PLAIN\r\n")](const std::string& line) {
            if (line == "." && !c.answered) held.Hold();
            const MailTestServer::Reply reply = smtp(line);
            if (line == ".") answered = true;
            return reply;
        };
        MailTestServer slow(options);
        frank.SetSMTPPort(slow.port());
        bool stillHeld = false;
        {
            SendLaterMails worker(context_, stores_.later, ui_, false, {1ms, 1h, 1h}, [] { return true; });
            ASSERT_TRUE(ui_.RunUntil([&] { return c.answered ? answered.load() : held.IsHeld(); }, kPatience));
            // Answered: the step that keeps its stage comes, and is never run.
            if (c.answered) ASSERT_TRUE(ui_.WaitForJob(kPatience));
            worker.Stop();
            worker.WaitFor();
            stillHeld = held.IsHeld();
        }
        held.Release();
        EXPECT_EQ(stillHeld, !c.answered) << "the worker did not wait for the answer";
        EXPECT_EQ(stores_.later.Count(), 1);
        EXPECT_EQ(
            juvtest::RunSqlite3(GetAppDataRoot() + "/JUV/Later/later.db", "SELECT stage, claim IS NULL FROM later;"),
            c.row);

        EXPECT_TRUE(SendLaterMails(context_, stores_.later, ui_, true, {}, [] { return true; }).SendQueued());
        frank.SetSMTPPort(smtpPort);
        EXPECT_EQ(stores_.later.Count(), 0);
        EXPECT_EQ(Filed().size(), static_cast<size_t>(&c - cases + 1)) << "filed once";
        const std::vector<std::string> ids = MessageIds(slow.Received());
        EXPECT_EQ(ids.size(), c.sendings);
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u) << "one Message-ID";
    }
}

// Two sendings at once over one queue (two runs, had the data root's lock not kept the second out):
// each queued mail is claimed by one of them, and reaches its recipient and the sent mails once.
TEST_F(SendLaterTest, TwoSendingsAtOnceSendEachQueuedMailOnce) {
    constexpr int kRounds = 3, kMails = 3;
    std::set<std::string> queued;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kMails; ++i)
            queued.insert(Queue("round " + std::to_string(round) + "." + std::to_string(i), peers_.frank));
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int run = 0; run < 2; ++run)
            children.push_back(ChildOnSignal(go[0], [&] {
                LocalStores stores(*parameters_, *store_);
                MailContext context{*parameters_, accounts_,     *store_,  book_, stores.inbox,
                                    stores.sent,  stores.drafts, kPatient, {}};
                SendLaterMails(context, stores.later, ui_, true, {}, [] { return true; }).SendQueued();
            }));
        ASSERT_EQ(::write(go[1], "go", 2), 2);
        ::close(go[0]);
        ::close(go[1]);
        for (const pid_t child : children) ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        // What a sending could not claim for a busy database is left to the next pass.
        SendLaterMails(context_, stores_.later, ui_, true, {}, [] { return true; }).SendQueued();
        EXPECT_EQ(stores_.later.Count(), 0);
    }
    std::vector<std::string> filed = Filed();
    EXPECT_EQ(filed.size(), queued.size()) << "filed once each";
    EXPECT_EQ(std::set<std::string>(filed.begin(), filed.end()).size(), queued.size());
    const std::vector<std::string> ids = ArrivedIds(queued.size());
    EXPECT_EQ(ids.size(), queued.size() + 1);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "sent once each";
}

// The compose dialog's sending killed at each point, then the next run: every mail it queued is filed
// once and reaches its recipient once, but for a kill that came after the server took it and before
// that was kept (the next run cannot know): then a second copy carries the same Message-ID. A kill
// before the queue's row is written leaves nothing: the mail never reached the server. The first three
// points are the flushes of the queue's log while the row is committed, its log started anew: the
// log's start, then the commit's own flush, the row written but not yet on the disk, then after it.
TEST_F(SendLaterTest, AKillAtAnyPointOfASendingLeavesTheMailSentAndFiledOnce) {
    struct Point {
        int flush;  // of the queue's log, from 1; 0: the stage reached
        FlushPoint when;
        QueueStage reached;
    };
    const struct {
        const char* what;
        Point at;
        bool stagesKept;
        size_t copies;
    } cases[] = {
        {"its row not written", {1, FlushPoint::Before, {}}, true, 0},
        {"its row written, the queue's log not flushed", {2, FlushPoint::Before, {}}, true, 1},
        {"its row on the disk, before the server has the mail", {2, FlushPoint::After, {}}, true, 1},
        {"sent, before its stage was kept", {0, {}, QueueStage::Sent}, false, 2},
        {"sent and its stage kept", {0, {}, QueueStage::Sent}, true, 1},
        {"filed, no stage kept", {0, {}, QueueStage::Filed}, false, 1},
        {"filed, its stage kept", {0, {}, QueueStage::Filed}, true, 1},
    };
    const std::string root = GetAppDataRoot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's stores in a data root that no connection of this process holds: the next run then
        // reads the killed run's log as a new process does. (A connection held meanwhile keeps the log's
        // index, which an unfinished commit has not reached yet.)
        juvtest::ScopedEnvironment own({{"XDG_DATA_HOME", root + "/killed-" + std::to_string(&c - cases)}});
        const std::string later = GetAppDataRoot() + "/JUV/Later/later.db";
        MimeMessage message = Compose(c.what, peers_.frank);
        message.messageId = NewMessageId(peers_.frank);
        { LocalStores made(*parameters_, *store_); }  // by an earlier run
        if (!c.stagesKept)
            SqliteDatabase(later).Execute(
                "CREATE TRIGGER unkept BEFORE UPDATE OF stage ON later BEGIN SELECT RAISE(ABORT, 'killed first'); END");
        ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
            int flushes = 0;
            juvtest::SqliteFlushes::Start().SetWatch([&](const std::string& path, FlushPoint when) {
                if (!path.ends_with("/later.db-wal")) return;
                if (when == FlushPoint::Before) ++flushes;
                if (flushes == c.at.flush && when == c.at.when) halt();
            });
            LocalStores run(*parameters_, *store_);
            MailContext context{*parameters_, accounts_, *store_, book_, run.inbox, run.sent, run.drafts, kPatient, {}};
            SendNow(context, run.later, message, [&](QueueStage reached) {
                if (c.at.flush == 0 && reached == c.at.reached) halt();
            });
        }));
        if (!c.stagesKept) SqliteDatabase(later).Execute("DROP TRIGGER unkept");

        // The next run.
        LocalStores run(*parameters_, *store_);
        run.later.ReleaseClaims();
        MailContext context{*parameters_, accounts_, *store_, book_, run.inbox, run.sent, run.drafts, kPatient, {}};
        SendLaterMails worker(context, run.later, ui_, true, {}, [] { return true; });
        EXPECT_TRUE(worker.SendQueued());
        EXPECT_EQ(run.later.Count(), 0);
        EXPECT_EQ(juvtest::RunSqlite3(GetAppDataRoot() + "/JUV/SentMails/sentmails.db",
                                      "SELECT COUNT(*) FROM sentmails WHERE messageId = '" + message.messageId + "';"),
                  c.copies == 0 ? "0\n" : "1\n")
            << "filed once when sent";
        const std::vector<std::string> ids = ArrivedIds(c.copies);
        EXPECT_EQ(ids.size(), c.copies + 1);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "<" + message.messageId + ">"), static_cast<long>(c.copies));
        Peer("reset");
    }
}

// The queue's row is committed while the transfer connects: the server is asked to take the mail
// before that commit's first flush ends. The mail itself goes only once the row is on the disk, which
// the server looks at as the mail's first line comes. (A sending that connected only after its commit
// would wait here for ever, until CTest's time-out.)
TEST_F(SendLaterTest, TheServerIsReachedWhileTheRowIsCommittedAndGetsTheMailOnlyOnceTheRowIsOnTheDisk) {
    MimeMessage message = Compose("overlapped", peers_.frank);
    message.messageId = NewMessageId(peers_.frank);
    const std::string later = GetAppDataRoot() + "/JUV/Later/later.db";
    std::mutex mutex;
    std::condition_variable asked;
    bool dataAsked = false;
    std::optional<bool> rowAtFirstLine;
    juvtest::ScopedEnvironment trust({{"JUV_CA_FILE", juvtest::TestCertificates::Get().caFile}});
    MailTestServer::Options options = SmtpOptions("220 watching.example ESMTP\r\n");
    options.script = [&, smtp = juvtest::SmtpScript("250-STARTTLS\r\n250-AUTH PLAIN\r\n")](const std::string& line) {
        std::lock_guard lock(mutex);
        if (dataAsked && !rowAtFirstLine)
            rowAtFirstLine = SqliteDatabase(later).QueryInt("SELECT COUNT(*) FROM later WHERE messageId = ?",
                                                            {message.messageId}) == 1;
        if (line == "DATA") {
            dataAsked = true;
            asked.notify_all();
        }
        return smtp(line);
    };
    MailTestServer server(options);
    Account& frank = *accounts_.GetAccount(0);
    const int32_t smtpPort = frank.GetSMTPPort();
    frank.SetSMTPPort(server.port());
    juvtest::SqliteFlushes& flushes = juvtest::SqliteFlushes::Start();
    flushes.SetWatch([&](const std::string& path, FlushPoint when) {
        if (!path.ends_with("/later.db-wal") || when != FlushPoint::Before) return;
        std::unique_lock lock(mutex);
        asked.wait(lock, [&] { return dataAsked; });
    });
    {
        LocalStores run(*parameters_, *store_);
        MailContext context{*parameters_, accounts_, *store_, book_, run.inbox, run.sent, run.drafts, kPatient, {}};
        EXPECT_EQ(SendNow(context, run.later, message), "");
    }
    flushes.SetWatch({});
    frank.SetSMTPPort(smtpPort);
    std::lock_guard lock(mutex);
    EXPECT_EQ(rowAtFirstLine, std::optional<bool>(true));
}

// Between its passes the worker moves the logs of the queue and the sent store into their files: a
// sending leaves its filing in the sent store's log, and makes no checkpoint itself.
TEST_F(SendLaterTest, TheWorkersPassMovesTheSentStoresLogIntoItsFile) {
    MimeMessage message = Compose("checkpointed", peers_.frank);
    message.messageId = NewMessageId(peers_.frank);
    EXPECT_EQ(SendNow(context_, stores_.later, message), "");
    const auto inTheFile = [&] {
        const juvtest::Bytes bytes = juvtest::ReadFile(GetAppDataRoot() + "/JUV/SentMails/sentmails.db");
        return std::string(bytes.begin(), bytes.end()).find(message.messageId) != std::string::npos;
    };
    EXPECT_FALSE(inTheFile()) << "the filing waits in the log";
    EXPECT_TRUE(SendLaterMails(context_, stores_.later, ui_, true, {}, [] { return true; }).SendQueued());
    EXPECT_TRUE(inTheFile());
}

// A queued row whose Message-ID the sent store holds was sent and filed: a crash of the system brought
// it back after its unflushed delete, maybe without its files. The next pass only takes it out.
TEST_F(SendLaterTest, AQueuedMailFiledAlreadyIsOnlyTakenOutOfTheQueue) {
    MimeMessage message = Compose("came back", peers_.frank);
    message.messageId = NewMessageId(peers_.frank);
    stores_.later.Insert(message);
    stores_.sent.Insert(message);
    const std::string body = stores_.later.Load(0)->GetAttachments().at(0);
    fs::remove_all(fs::path(body).parent_path());
    EXPECT_TRUE(SendLaterMails(context_, stores_.later, ui_, true, {}, [] { return true; }).SendQueued());
    EXPECT_EQ(stores_.later.Count(), 0);
    EXPECT_EQ(Filed(), std::vector<std::string>{"came back"});
    const std::vector<std::string> ids = ArrivedIds(0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "<" + message.messageId + ">"), 0) << "not sent again";
}

// A sending flushes each of the two stores' logs once, twice when the log starts again: at a run's first
// sending, or the first after the worker's pass moved the logs into their files.
TEST_F(SendLaterTest, ASendingFlushesTheQueueAndTheSentStoreAtMostFourTimes) {
    juvtest::SqliteFlushes& flushes = juvtest::SqliteFlushes::Start();
    LocalStores run(*parameters_, *store_);
    MailContext context{*parameters_, accounts_, *store_, book_, run.inbox, run.sent, run.drafts, kPatient, {}};
    std::vector<std::string> tags;
    const auto flushesOfASending = [&](const std::string& text) {
        const MimeMessage message = Compose(text, peers_.frank);
        tags.push_back(message.subject);
        const int64_t before = flushes.Count();
        EXPECT_EQ(SendNow(context, run.later, message), "");
        return flushes.Count() - before;
    };
    EXPECT_LE(flushesOfASending("the run's first"), 4);
    EXPECT_LE(flushesOfASending("the next"), 4);
    SendLaterMails(context, run.later, ui_, true, {}, [] { return true; }).SendQueued();
    EXPECT_LE(flushesOfASending("after the worker's pass"), 4);
    EXPECT_EQ(run.later.Count(), 0);
    EXPECT_EQ(Filed().size(), 3u);
    EXPECT_EQ(Sorted(Arrived(3)), Sorted(tags));
}

// The data root on a small disk, nearly full across the free bytes where the queue's and the sent
// store's writes begin to fail, the server reachable or not: what the user is told of a sending is
// what becomes of the mail. Told not sent, it never goes; told sent, or told that it stays queued,
// it reaches its recipient once and is filed once: in this run once the disk has room again (the
// worker's next pass), and in the next run.
TEST_F(SendLaterTest, ASendingOnANearlyFullDiskDoesWhatItTells) {
    enum class Told { Sent, NotSent, StaysQueued };
    constexpr uint64_t kPage = 4096;
    Account& frank = *accounts_.GetAccount(0);
    const int32_t smtpPort = frank.GetSMTPPort();
    const ClosedPort closed;
    for (const bool reachable : {true, false}) {
        // Below 3 pages free the queue cannot take the mail; up to 7 its later writes and the filing
        // fail; from 8 all go through.
        for (uint64_t free = 0; free <= 16 * kPage; free += kPage) {
            SCOPED_TRACE(std::to_string(free) + " bytes free, the server " + (reachable ? "reachable" : "unreachable"));
            juvtest::SmallDisk disk(1 << 20);
            juvtest::ScopedEnvironment own({{"XDG_DATA_HOME", disk.Root()}});
            MimeMessage message = Compose("nearly full " + std::to_string(free), peers_.frank);
            message.messageId = NewMessageId(peers_.frank);
            { LocalStores made(*parameters_, *store_); }  // by an earlier run
            Told told = Told::Sent;
            std::string text;
            const auto tally = [&](LocalStores& run, const char* when) {
                SCOPED_TRACE(when);
                EXPECT_EQ(run.later.Count(), 0) << text;
                EXPECT_EQ(run.sent.Count(peers_.frank), told == Told::NotSent ? 0 : 1) << text;
            };
            {
                LocalStores run(*parameters_, *store_);
                MailContext context{*parameters_, accounts_,  *store_,  book_, run.inbox,
                                    run.sent,     run.drafts, kPatient, {}};
                disk.LeaveFree(free);
                frank.SetSMTPPort(reachable ? smtpPort : closed.port());
                try {
                    text = SendNow(context, run.later, message);
                } catch (const MailStaysQueued& e) {
                    told = Told::StaysQueued;
                    text = e.what();
                } catch (const MailError& e) {
                    told = Told::NotSent;
                    text = e.what();
                }
                frank.SetSMTPPort(smtpPort);
                if (told == Told::NotSent) {
                    EXPECT_EQ(run.later.Count(), 0) << text;
                    if (reachable)
                        EXPECT_NE(text, CurrentLanguage().Get(Text::sendFailed)) << "a store's failure is told as such";
                }
                if (told == Told::StaysQueued) EXPECT_EQ(run.later.Count(), 1) << text;
                disk.Free();
                SendLaterMails(context, run.later, ui_, true, {}, [] { return true; }).SendQueued();
                tally(run, "after the worker's pass");
            }
            {
                LocalStores run(*parameters_, *store_);
                run.later.ReleaseClaims();
                MailContext context{*parameters_, accounts_,  *store_,  book_, run.inbox,
                                    run.sent,     run.drafts, kPatient, {}};
                SendLaterMails(context, run.later, ui_, true, {}, [] { return true; }).SendQueued();
                tally(run, "after the next run's");
            }
            const size_t copies = told == Told::NotSent ? 0 : 1;
            const std::vector<std::string> ids = ArrivedIds(copies);
            EXPECT_EQ(std::count(ids.begin(), ids.end(), "<" + message.messageId + ">"), static_cast<long>(copies))
                << text;
            Peer("reset");
        }
    }
}

}  // namespace JUV_TEST_FILE
