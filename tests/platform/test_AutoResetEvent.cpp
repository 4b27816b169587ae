/*
 * Checks that AutoResetEvent holds at most one pending signal, which a single wait consumes, and
 * that Set on one thread wakes Wait on another.
 */
#include "platform/AutoResetEvent.h"

#include <gtest/gtest.h>

#include <thread>

namespace JUV_TEST_FILE {

using namespace juv;
using namespace std::chrono_literals;

TEST(AutoResetEvent, KeepsASignalForOneWaitOnly) {
    AutoResetEvent event;
    EXPECT_FALSE(event.WaitFor(1ms)) << "initially not signalled";
    event.Set();
    event.Set();  // signals do not add up
    EXPECT_TRUE(event.WaitFor(0ms));
    EXPECT_FALSE(event.WaitFor(1ms)) << "the wait reset it";
}

TEST(AutoResetEvent, WakesAWaiterOnAnotherThread) {
    AutoResetEvent event;
    AutoResetEvent back;
    std::thread waiter([&] {
        event.Wait();
        back.Set();
    });
    event.Set();
    // The 10 s bound keeps a lost wake-up from hanging the test run.
    EXPECT_TRUE(back.WaitFor(10s));
    waiter.join();
}

}  // namespace JUV_TEST_FILE
