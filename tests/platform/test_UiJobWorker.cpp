// The periodic worker whose passes run on the user-interface thread, with a test's own thread in that
// role. No test measures time: a worker that Stop cannot wake hangs its test for the hour of its wait,
// which the test's time-out reports.
#include "platform/UiJobWorker.h"

#include <gtest/gtest.h>

#include <stdexcept>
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

void StopAndWait(UiJobWorker& worker) {
    worker.Stop();
    worker.WaitFor();
}

}  // namespace

TEST(UiJobWorker, PassesRunOnTheUserInterfaceThreadAndTheirOutcomeSetsTheNextWait) {
    TestUi ui;
    std::vector<std::thread::id> ranOn;
    int pass = 0;
    std::vector<bool> outcomes;
    UiJobWorker worker(
        ui, 1ms,
        [&] {
            ranOn.push_back(std::this_thread::get_id());
            if (++pass == 2) throw std::runtime_error("a failed pass");
            return pass == 1;
        },
        [&](bool succeeded) {
            outcomes.push_back(succeeded);
            return 1ms;
        });
    EXPECT_FALSE(ui.WaitForJob(50ms)) << "nothing before Start";
    worker.Start();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ui.RunNext(kPatience)) << i;
    ASSERT_TRUE(ui.WaitForJob(kPatience));  // the fourth pass: the third's outcome is in
    StopAndWait(worker);
    EXPECT_EQ(ranOn, std::vector<std::thread::id>(3, std::this_thread::get_id()));
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false, false}));  // returned, thrown, returned false
}

TEST(UiJobWorker, StopEndsALongWait) {
    TestUi ui;
    UiJobWorker worker(
        ui, kNever, [] { return true; }, [](bool) { return kNever; });
    worker.Start();
    StopAndWait(worker);
    EXPECT_FALSE(ui.WaitForJob(0ms));
}

TEST(UiJobWorker, StopEndsTheWaitForABusyUserInterfaceAndTheLateJobDoesNothing) {
    TestUi ui;
    bool ran = false;
    auto worker = std::make_unique<UiJobWorker>(
        ui, 1ms, [&ran] { return ran = true; }, [](bool) { return kNever; });
    worker->Start();
    ASSERT_TRUE(ui.WaitForJob(kPatience));  // posted, not run: the user interface is busy
    std::this_thread::sleep_for(20ms);      // the worker now waits for its job
    StopAndWait(*worker);
    worker.reset();  // its owner goes before the user interface gets to the job
    ASSERT_TRUE(ui.RunNext(0ms));
    EXPECT_FALSE(ran);
}

TEST(UiJobWorker, StopFromInsideItsJobEndsTheWorker) {
    TestUi ui;
    UiJobWorker* running = nullptr;
    int passes = 0;
    UiJobWorker worker(
        ui, 1ms,
        [&] {
            ++passes;
            running->Stop();  // the window closes during the pass
            return true;
        },
        [](bool) { return 1ms; });
    running = &worker;
    worker.Start();
    ASSERT_TRUE(ui.RunNext(kPatience));
    worker.WaitFor();
    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(ui.WaitForJob(0ms));
}

}  // namespace JUV_TEST_FILE
