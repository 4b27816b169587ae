// The waiting of the windows without a display: the work runs on a thread of its own, what it throws
// reaches the caller, and a cancel makes the wait end as cancelled whatever the work made of it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/Exception.h"
#include "ui/presenters/ThreadServerWait.h"

namespace JUV_TEST_FILE {

namespace {

using juv::CancelToken;
using juv::ThreadServerWait;

TEST(ServerJob, RunsTheWorkOnAnotherThreadAndGivesBackWhatItThrew) {
    ThreadServerWait wait;
    std::thread::id ranOn;
    EXPECT_TRUE(wait.Run([&] {
        ranOn = std::this_thread::get_id();
        ASSERT_NE(CancelToken::OfThisThread(), nullptr);
        EXPECT_FALSE(CancelToken::OfThisThread()->IsCancelled());
    }));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(CancelToken::OfThisThread(), nullptr);
    EXPECT_THROW(wait.Run([] { throw juv::MailError("refused"); }), juv::MailError);
    // The wait after a failure starts afresh.
    EXPECT_TRUE(wait.Run([] {}));
}

TEST(ServerJob, ACancelEndsTheWaitAsCancelled) {
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws);
        ThreadServerWait wait;
        EXPECT_FALSE(wait.Run([&] {
            std::thread([&] { wait.Cancel(); }).join();
            EXPECT_TRUE(CancelToken::OfThisThread()->IsCancelled());
            if (throws) throw std::runtime_error("cancelled");
        }));
        EXPECT_TRUE(wait.Run([] { EXPECT_FALSE(CancelToken::OfThisThread()->IsCancelled()); }));
    }
}

}  // namespace

}  // namespace JUV_TEST_FILE
