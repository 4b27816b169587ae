// The waiting of the windows without a display: the work runs on a thread of its own, what it throws
// reaches the caller, and the wait says whether a cancel came before the work's end or too late.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include "mail/AccountServerTest.h"
#include "platform/Exception.h"
#include "support/LookupPeers.h"
#include "support/RecordingLog.h"
#include "ui/presenters/ThreadServerWait.h"

namespace JUV_TEST_FILE {

namespace {

using juv::CancelToken;
using juv::ThreadServerWait;
using juv::WaitOutcome;

TEST(ServerJob, RunsTheWorkOnAnotherThreadAndGivesBackWhatItThrew) {
    ThreadServerWait wait;
    std::thread::id ranOn;
    const WaitOutcome outcome = wait.Run([&] {
        ranOn = std::this_thread::get_id();
        ASSERT_NE(CancelToken::OfThisThread(), nullptr);
        EXPECT_FALSE(CancelToken::OfThisThread()->IsCancelled());
    });
    EXPECT_EQ(outcome, WaitOutcome::Finished);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(CancelToken::OfThisThread(), nullptr);
    EXPECT_THROW(wait.Run([] { throw juv::MailError("refused"); }), juv::MailError);
    // The wait after a failure starts afresh.
    EXPECT_EQ(wait.Run([] {}), WaitOutcome::Finished);
}

// A work that throws after a cancel was stopped by it (what it threw is dropped); one that returns
// after a cancel had done what it does.
TEST(ServerJob, TheWaitSaysWhetherACancelCameBeforeTheWorksEnd) {
    struct Case {
        const char* name;
        bool cancels;
        bool throws;
        WaitOutcome outcome;
    };
    const Case cases[] = {
        {"finished", false, false, WaitOutcome::Finished},
        {"cancelled before the end", true, true, WaitOutcome::CancelledBeforeTheEnd},
        {"finished though cancelled", true, false, WaitOutcome::FinishedThoughCancelled},
    };
    // One wait for every case: each starts uncancelled.
    ThreadServerWait wait;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaitOutcome outcome = wait.Run([&] {
            EXPECT_FALSE(CancelToken::OfThisThread()->IsCancelled());
            if (c.cancels) std::thread([&] { wait.Cancel(); }).join();
            EXPECT_EQ(CancelToken::OfThisThread()->IsCancelled(), c.cancels);
            if (c.throws) throw std::runtime_error("cancelled");
        });
        EXPECT_EQ(outcome, c.outcome);
    }
}

// The account dialog's test of its servers, whose names a resolver never answers: with a day's
// time-outs only the cancel, once the lookup has asked, can end the wait.
TEST(ServerJob, ACancelEndsTheWaitOnANameLookup) {
    using namespace std::chrono_literals;
    juvtest::SilentResolver resolver;
    const juvtest::ScopedEnvironment environment({{"JUV_DNS_RESOLVER", resolver.Address()}});
    ThreadServerWait wait;
    std::atomic<bool> ended = false;
    std::thread canceller([&] {
        if (resolver.AwaitQuery([&] { return ended.load(); })) wait.Cancel();
    });
    juvtest::RecordingLog log;
    std::optional<juv::ServerTest> result;
    WaitOutcome outcome = WaitOutcome::Finished;
    try {
        outcome = wait.Run([&] {
            result = juv::TestAccountServers(log, "ana@silent.test", "password", "imap.silent.test", 993,
                                             "smtp.silent.test", 465, {.connect = 24h, .read = 24h});
        });
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    // A wait that ended without a query leaves the canceller nothing to wait for.
    ended = true;
    canceller.join();
    // The server test tells the cancelled lookup as a failed IMAP server and returns.
    EXPECT_EQ(outcome, WaitOutcome::FinishedThoughCancelled);
    EXPECT_EQ(result, juv::ServerTest::ImapFailed);
}

}  // namespace

}  // namespace JUV_TEST_FILE
