// The update-check worker, with the test's thread as the user-interface thread. No test measures
// time: a worker that Stop cannot wake hangs its test for the hour of its wait, which the test's
// time-out reports.
#include "ui/presenters/UpdateThread.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <vector>

#include "UpdateFixture.h"
#include "services/Language.h"
#include "support/TestUi.h"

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

TEST_F(UpdateTest, TheUserIsAskedAndOnlyYesDownloads) {
    auto updater = Updater();
    TIdHTTPProgress client;
    TestUi ui;
    ThreadUpdate worker(
        *updater, client, dialogs_, [] { return true; }, ui, true);
    const std::string& question = CurrentLanguage().Get(Text::updateAvailable);

    dialogs_.answers = {Answer::No};
    worker.CheckForUpdate();
    EXPECT_EQ(dialogs_.questions, std::vector<std::string>{question});
    EXPECT_FALSE(fs::exists(UpdateFolder()));

    fs::create_directories(UpdateFolder() + "stale");
    juvtest::WriteFile(UpdateFolder() + "stale/file", {});  // cleaned before the download
    dialogs_.answers = {Answer::Yes};
    worker.CheckForUpdate();
    EXPECT_EQ(dialogs_.questions.size(), 2u);
    EXPECT_FALSE(fs::exists(UpdateFolder() + "stale"));
    EXPECT_EQ(shell_.launched, std::vector<std::string>{UpdateFolder() + "Dravelin"});
    EXPECT_EQ(endRequests_, 1);

    // Offline: no request, no question.
    ThreadUpdate offline(
        *updater, client, dialogs_, [] { return false; }, ui, true);
    offline.CheckForUpdate();
    EXPECT_EQ(dialogs_.questions.size(), 2u);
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
