// The workers' skeleton itself; what its workers guarantee through it is tested with each of them.
#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "support/TestUi.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace std::chrono_literals;
using juvtest::TestUi;

namespace {

// Long enough for a loaded machine to post a job.
constexpr auto kPatience = 30s;
constexpr auto kNever = 1h;

}  // namespace

TEST(WorkerThread, ThePassRunsOnTheWorkersThreadAndItsJobOnTheUserInterfaceThread) {
    TestUi ui;
    std::thread::id passThread;
    std::thread::id jobThread;
    std::vector<std::optional<bool>> outcomes;
    WorkerThread* running = nullptr;
    WorkerThread worker(ui, 1ms, [&] {
        passThread = std::this_thread::get_id();
        outcomes.push_back(running->RunOnUiThread([&] {
            jobThread = std::this_thread::get_id();
            return true;
        }));
        outcomes.push_back(running->RunOnUiThread([] { return true; }));  // never run: stopped
        return kNever;
    });
    running = &worker;
    worker.Start();
    worker.Start();  // already running: no second thread
    ASSERT_TRUE(ui.RunNext(kPatience));
    ASSERT_TRUE(ui.WaitForJob(kPatience));  // the second job: the first one's outcome is in
    worker.Stop();
    worker.WaitFor();
    EXPECT_NE(passThread, std::this_thread::get_id());
    EXPECT_EQ(jobThread, std::this_thread::get_id());
    EXPECT_EQ(outcomes, (std::vector<std::optional<bool>>{true, std::nullopt}));
}

TEST(WorkerThread, APassThatGoesOnAfterStopPostsNothingMoreAndNeverWaits) {
    TestUi ui;
    std::vector<std::optional<bool>> outcomes;
    WorkerThread* running = nullptr;
    WorkerThread worker(ui, 1ms, [&] {
        for (int i = 0; i < 2; ++i) outcomes.push_back(running->RunOnUiThread([] { return true; }));
        return kNever;
    });
    running = &worker;
    worker.Start();
    ASSERT_TRUE(ui.WaitForJob(kPatience));  // the user interface is busy: the first job waits
    worker.Stop();
    worker.WaitFor();  // a second job would be waited for in vain
    EXPECT_EQ(outcomes, (std::vector<std::optional<bool>>(2, std::nullopt)));
    ASSERT_TRUE(ui.RunNext(0ms));  // the first job, too late to run
    EXPECT_FALSE(ui.WaitForJob(0ms));
}

}  // namespace JUV_TEST_FILE
