// The update-check worker, with the test's thread as the user-interface thread. No test measures
// time: a worker that Stop cannot wake hangs its test for the hour of its wait, which the test's
// time-out reports.
#include "ui/presenters/UpdateThread.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "UpdateFixture.h"
#include "services/Language.h"
#include "support/LookupPeers.h"
#include "support/TestUi.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace std::chrono_literals;
using namespace updatetest;
using juvtest::TestUi;
namespace fs = std::filesystem;

namespace {

// Long enough for a loaded machine to post a job; a job that must not come is given less.
constexpr auto kPatience = 30s;
constexpr auto kNotYet = 300ms;
constexpr auto kNever = 1h;

}  // namespace

TEST_F(UpdateTest, StopWhileWaitingReturnsAtOnce) {
    TestUi ui;
    auto updater = Updater();
    TIdHTTPProgress client;
    ThreadUpdate worker(
        *updater, client, dialogs_, [] { return true; }, ui, false, kNever, kNever);
    worker.Stop();
    worker.WaitFor();
    EXPECT_FALSE(ui.WaitForJob(0ms));
}

TEST_F(UpdateTest, ChecksComeAfterTheFirstWaitUntilOneEndsWithoutAnException) {
    TestUi ui;
    fs::remove(Program());  // a check that reaches the program's hash throws
    auto updater = Updater();
    TIdHTTPProgress client;
    bool online = true;
    ThreadUpdate worker(
        *updater, client, dialogs_, [&online] { return online; }, ui, true, 1ms, kNever);
    EXPECT_FALSE(ui.WaitForJob(kNotYet)) << "nothing before Start";
    worker.Start();
    ASSERT_TRUE(ui.RunNext(kPatience));  // throws: the first wait again
    ASSERT_TRUE(ui.RunNext(kPatience));
    online = false;  // offline: the check ends normally, and the next is a day away
    ASSERT_TRUE(ui.RunNext(kPatience));
    EXPECT_FALSE(ui.WaitForJob(kNotYet));
    worker.Stop();
    worker.WaitFor();
    EXPECT_TRUE(dialogs_.questions.empty());
}

TEST_F(UpdateTest, NoOrOfflineDownloadsNothing) {
    auto updater = Updater();
    TIdHTTPProgress client;
    TestUi ui;
    dialogs_.answers = {Answer::No};
    ThreadUpdate worker(
        *updater, client, dialogs_, [] { return true; }, ui, false, 1ms, kNever);
    ASSERT_TRUE(ui.RunNext(kPatience));
    EXPECT_EQ(dialogs_.questions, std::vector<std::string>{CurrentLanguage().Get(Text::updateAvailable)});
    EXPECT_FALSE(ui.WaitForJob(kNotYet)) << "nothing to start";
    EXPECT_FALSE(fs::exists(UpdateFolder()));

    // Offline: no request, no question.
    ThreadUpdate offline(
        *updater, client, dialogs_, [] { return false; }, ui, true);
    offline.CheckForUpdate();
    EXPECT_EQ(dialogs_.questions.size(), 1u);
}

namespace {

// Waits, with the patience of a loaded machine, until the condition holds.
bool Eventually(const std::function<bool()>& condition) {
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// An update whose program archive the server holds halfway, answered Yes, with the progress told.
class HeldUpdateTest : public UpdateTest {
protected:
    HeldUpdateTest() {
        Hold("juvelane.zip");
        client_.SetOnProgress([this](TIdHTTPProgress& c) { told_ = c.GetProgress(); });
        dialogs_.answers = {Answer::Yes};
    }
    // The transfer has reached the server's hold: half of the announced size.
    bool Halfway() const { return told_ == 49 || told_ == 50; }

    std::unique_ptr<TDownUpd> updater_ = Updater();
    TIdHTTPProgress client_;
    std::atomic<int32_t> told_ = -1;
    TestUi ui_;
};

}  // namespace

// The user-interface thread (this one) asks and is then free while the worker downloads; it gets the
// checks and the start back once the download is over.
TEST_F(HeldUpdateTest, OnYesTheWorkerDownloadsWhileTheUserInterfaceIsFree) {
    fs::create_directories(UpdateFolder() + "stale");
    juvtest::WriteFile(UpdateFolder() + "stale/file", {});  // cleaned before the download
    ThreadUpdate worker(
        *updater_, client_, dialogs_, [] { return true; }, ui_, false, 1ms, kNever);
    ASSERT_TRUE(ui_.RunNext(kPatience));  // the check and the question
    EXPECT_EQ(dialogs_.questions.size(), 1u);
    EXPECT_FALSE(fs::exists(UpdateFolder() + "stale"));

    ASSERT_TRUE(Eventually([this] { return Halfway(); })) << "progress " << told_;
    EXPECT_FALSE(ui_.WaitForJob(0ms));
    EXPECT_TRUE(shell_.launched.empty());

    Release("juvelane.zip");
    ASSERT_TRUE(ui_.RunNext(kPatience));  // the checks and the start
    EXPECT_EQ(shell_.launched, std::vector<std::string>{UpdateFolder() + "Dravelin"});
    EXPECT_EQ(endRequests_, 1);
    EXPECT_EQ(told_, 100);
}

// The window closing during a download: the worker ends without waiting for the transfer, leaves no
// piece of the update behind, and starts nothing.
TEST_F(HeldUpdateTest, StopDuringTheDownloadEndsItAndLeavesNothing) {
    ThreadUpdate worker(
        *updater_, client_, dialogs_, [] { return true; }, ui_, false, 1ms, kNever);
    ASSERT_TRUE(ui_.RunNext(kPatience));
    ASSERT_TRUE(Eventually([this] { return Halfway(); })) << "progress " << told_;
    const size_t logged = Log().size();

    worker.Stop();
    worker.WaitFor();
    EXPECT_FALSE(fs::exists(UpdateFolder()));
    EXPECT_FALSE(ui_.WaitForJob(0ms));
    EXPECT_TRUE(shell_.launched.empty());
    EXPECT_EQ(Log().size(), logged) << "a stop is no failure";
}

namespace {

// Answers Yes, and from then on names a maker's server that only a resolver which never answers could
// find: the download the answer asks for waits on that name's lookup.
class YesToASilentServer : public juvtest::ScriptedDialogs {
public:
    Answer Ask(const std::string& text, bool) override {
        questions.push_back(text);
        silence_.emplace(std::map<std::string, std::optional<std::string>>{
            {"JUV_MAKER_URL", "https://maker.silent.test/"}, {"JUV_DNS_RESOLVER", resolver.Address()}});
        return Answer::Yes;
    }

    juvtest::SilentResolver resolver;

private:
    std::optional<juvtest::ScopedEnvironment> silence_;
};

}  // namespace

// The window closing while the download waits on its server's name: the stop ends the lookup at once,
// and nothing is logged, as for any stop.
TEST_F(UpdateTest, StopEndsTheDownloadsNameLookup) {
    auto updater = Updater();
    TIdHTTPProgress client;
    TestUi ui;
    YesToASilentServer dialogs;
    ThreadUpdate worker(
        *updater, client, dialogs, [] { return true; }, ui, false, 1ms, kNever);
    ASSERT_TRUE(ui.RunNext(kPatience));  // the check and the question
    ASSERT_TRUE(dialogs.resolver.AwaitQuery([] { return false; }));
    const size_t logged = Log().size();

    worker.Stop();
    worker.WaitFor();
    EXPECT_EQ(Log().size(), logged) << "a stop is no failure";
    EXPECT_FALSE(fs::exists(UpdateFolder()));
    EXPECT_FALSE(ui.WaitForJob(0ms));
}

TEST_F(UpdateTest, ASystemWideInstallIsOnlyAnnounced) {
    // A read-only mount of the program's folder, in a mount namespace of this test process alone:
    // root may write anywhere else.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace here";
    const std::string folder = dir_.file("install");
    ASSERT_EQ(mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);

    auto updater = Updater();
    TIdHTTPProgress client;
    TestUi ui;
    ThreadUpdate worker(
        *updater, client, dialogs_, [] { return true; }, ui, true);
    dialogs_.answers = {Answer::Yes};
    worker.CheckForUpdate();
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{CurrentLanguage().Get(Text::updateBySystem)});
    EXPECT_TRUE(dialogs_.questions.empty());
    EXPECT_FALSE(fs::exists(UpdateFolder()));
    EXPECT_TRUE(shell_.launched.empty());
    umount2(folder.c_str(), MNT_DETACH);
}

}  // namespace JUV_TEST_FILE
