#include "services/PasswordThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/SessionFakes.h"
#include "support/TestSupport.h"
#include "support/TestUi.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace std::chrono_literals;
using juvtest::TestUi;

namespace {

const std::string kPassword = "secret";
// Long enough for a loaded machine to post a job, far shorter than the worker's 3-second wait.
constexpr auto kPrompt = 10s;
constexpr auto kPromptly = 1s;

class TestPrompt : public PasswordPrompt {
public:
    explicit TestPrompt(std::function<void()> onShow = [] {}) : onShow_(std::move(onShow)) {}
    void ShowPasswordPrompt() override {
        threads.push_back(std::this_thread::get_id());
        onShow_();
    }
    std::vector<std::thread::id> threads;  // where each showing ran

private:
    std::function<void()> onShow_;
};

class PasswordThreadTest : public ::testing::Test {
protected:
    PasswordThreadTest() { parameters_->CreateSession(kPassword, 1); }

    void Expire() { clock_.Set(601); }
    // Stop and the end of the thread, in how long.
    static std::chrono::steady_clock::duration StopAndWait(PasswordThread& worker) {
        const auto start = std::chrono::steady_clock::now();
        worker.Stop();
        worker.WaitFor();
        return std::chrono::steady_clock::now() - start;
    }

    juvtest::SessionScope scope_{kPassword};
    juvtest::ManualClock& clock_ = scope_.clock;
    std::unique_ptr<TParameters>& parameters_ = scope_.parameters;
    TestUi ui_;
};

}  // namespace

TEST_F(PasswordThreadTest, EndsAnExpiredSessionAndPromptsOnTheUserInterfaceThread) {
    // The prompt's OK opens a new session, as the real one does.
    TestPrompt prompt([&] {
        clock_.Set(0);
        parameters_->CreateSession(kPassword, 1);
    });
    PasswordThread worker(*parameters_, prompt, ui_, true, 5ms);
    Expire();
    EXPECT_FALSE(ui_.RunNext(50ms)) << "a suspended worker checks nothing";
    worker.Start();
    ASSERT_TRUE(ui_.RunNext(kPrompt));
    EXPECT_EQ(prompt.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(parameters_->GetSessionPassword().get(), kPassword);
    EXPECT_TRUE(parameters_->IsSessionValid());
    EXPECT_FALSE(ui_.RunNext(50ms)) << "the new session is not ended";
    EXPECT_LT(StopAndWait(worker), kPromptly);
}

TEST_F(PasswordThreadTest, TheSessionEndsBeforeThePromptShows) {
    bool endedFirst = false;
    TestPrompt prompt([&] {
        endedFirst = parameters_->GetSessionPassword().get().empty() &&
                     !std::filesystem::exists(parameters_->GetSessionFile()) && !parameters_->IsSessionValid();
    });
    PasswordThread worker(*parameters_, prompt, ui_, false, 5ms);
    Expire();
    ASSERT_TRUE(ui_.RunNext(kPrompt));
    EXPECT_TRUE(endedFirst);
    // No session left: no further prompt.
    EXPECT_FALSE(ui_.RunNext(50ms));
    EXPECT_EQ(prompt.threads.size(), 1u);
}

TEST_F(PasswordThreadTest, StopEndsTheWaitAtOnce) {
    TestPrompt prompt;
    PasswordThread worker(*parameters_, prompt, ui_, false);
    std::this_thread::sleep_for(20ms);  // well inside the 3-second wait
    EXPECT_LT(StopAndWait(worker), kPromptly);
    EXPECT_TRUE(prompt.threads.empty());
}

TEST_F(PasswordThreadTest, StopEndsTheWaitForThePromptAndTheLateJobDoesNothing) {
    auto prompt = std::make_unique<TestPrompt>();
    auto worker = std::make_unique<PasswordThread>(*parameters_, *prompt, ui_, false, 5ms);
    Expire();
    // The job is posted, but the user-interface thread is busy elsewhere and does not run it yet. (The
    // password is gone as soon as the clock moves, before the worker's pass: no sign of the job.)
    ASSERT_TRUE(ui_.WaitForJob(kPrompt));
    std::this_thread::sleep_for(20ms);  // the worker now waits for the prompt
    EXPECT_LT(StopAndWait(*worker), kPromptly);
    worker.reset();
    prompt.reset();  // the main window deletes its prompt after its workers
    ASSERT_TRUE(ui_.RunNext(kPrompt));
}

TEST_F(PasswordThreadTest, StopFromInsideThePromptDoesNotDeadlock) {
    PasswordThread* running = nullptr;
    TestPrompt prompt([&] { running->Stop(); });  // the window closes while the prompt is up
    PasswordThread worker(*parameters_, prompt, ui_, false, 5ms);
    running = &worker;
    Expire();
    ASSERT_TRUE(ui_.RunNext(kPrompt));
    const auto start = std::chrono::steady_clock::now();
    worker.WaitFor();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
    EXPECT_EQ(prompt.threads.size(), 1u);
}

TEST_F(PasswordThreadTest, APromptThatFailsDoesNotHoldTheWorker) {
    TestPrompt prompt([&] {
        if (prompt.threads.size() == 1) throw std::runtime_error("the prompt could not show");
    });
    PasswordThread worker(*parameters_, prompt, ui_, false, 5ms);
    Expire();
    ASSERT_TRUE(ui_.RunNext(kPrompt));
    // A new session that ends in turn: the worker prompts again.
    clock_.Set(0);
    parameters_->CreateSession(kPassword, 1);
    Expire();
    ASSERT_TRUE(ui_.RunNext(kPrompt));
    EXPECT_EQ(prompt.threads.size(), 2u);
}

}  // namespace JUV_TEST_FILE
