// The workers' skeleton itself; what its workers guarantee through it is tested with each of them.
#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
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

// A pass's steps run on the user-interface thread, what one throws is thrown in the pass, and once the
// worker is stopped a step is not run: the pass ends with WorkerStopped.
TEST(WorkerThread, AStepsFailureIsThePasssAndAStopEndsThePass) {
    TestUi ui;
    std::thread::id stepThread;
    std::vector<std::string> seen;
    WorkerThread* running = nullptr;
    WorkerThread worker(ui, 1ms, [&] {
        running->RunStepOnUiThread([&] { stepThread = std::this_thread::get_id(); });
        try {
            running->RunStepOnUiThread([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error& e) {
            seen.emplace_back(e.what());
        }
        try {
            running->RunStepOnUiThread([&] { seen.emplace_back("run after Stop"); });
        } catch (const WorkerStopped&) {
            seen.emplace_back("stopped");
        }
        return kNever;
    });
    running = &worker;
    worker.Start();
    for (int step = 0; step < 2; ++step) ASSERT_TRUE(ui.RunNext(kPatience)) << step;
    ASSERT_TRUE(ui.WaitForJob(kPatience));  // the third step waits
    worker.Stop();
    worker.WaitFor();
    ASSERT_TRUE(ui.RunNext(0ms));  // too late to run
    EXPECT_EQ(stepThread, std::this_thread::get_id());
    EXPECT_EQ(seen, (std::vector<std::string>{"refused", "stopped"}));
}

// A step may use the pass's own objects: one under way as Stop comes, from another thread than the step's,
// ends before the pass goes on without it.
TEST(WorkerThread, AStepUnderWayAsStopComesEndsBeforeThePassGoesOn) {
    TestUi ui;
    std::promise<void> begun, stopped;
    std::atomic<bool> stepEnded{false};
    bool endedBeforeThePass = false;
    WorkerThread* running = nullptr;
    WorkerThread worker(ui, 1ms, [&] {
        try {
            running->RunStepOnUiThread([&] {
                begun.set_value();
                stopped.get_future().wait();
                stepEnded = true;
            });
        } catch (const WorkerStopped&) {
            endedBeforeThePass = stepEnded;
        }
        return kNever;
    });
    running = &worker;
    worker.Start();
    ASSERT_TRUE(ui.WaitForJob(kPatience));
    std::thread userInterface([&] { ui.RunNext(0ms); });
    begun.get_future().wait();
    worker.Stop();
    stopped.set_value();
    userInterface.join();
    worker.WaitFor();
    EXPECT_TRUE(endedBeforeThePass);
}

}  // namespace JUV_TEST_FILE
