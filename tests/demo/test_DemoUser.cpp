// The demo's programs over a user's data root: one opens the user's stores only as the run that holds
// the data root's lock.
#include "DemoUser.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "DemoFolder.h"
#include "mail/StoreFolders.h"
#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "services/Language.h"
#include "support/TestSupport.h"
#include "ui/presenters/SharedObjects.h"

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

// With the user's window open and a mail on its way into a store, the demo's program over the same data
// root ends with the run's text and leaves everything as it was: opening the stores would have settled
// the mail's folder under the window.
TEST(DemoUserTest, ADemoUserWhoseWindowIsOpenIsRefusedAndTouchesNothing) {
    const juvtest::TempDir dir;
    const std::string user = dir.file("alice");
    const juvdemo::DemoMailbox mailbox{"alice@example.test", "secret", "Alice", "Martin"};
    ASSERT_TRUE(juvtest::KillAtHalt(
        [&](const std::function<void()>& halt) {
            juvdemo::PointDataRootAt(user);
            SharedObjects window(ApplyStartLanguage);
            const std::string transit = GetAppDataRoot() + "/JUV/SentMails/Transit/" + NewMailFolderKey() + "/";
            std::filesystem::create_directories(transit);
            juvtest::WriteFile(transit + "__juv__mail.txt.jvf", juvtest::AsBytes("on its way in"));
            halt();
        },
        [&] {
            const auto before = juvtest::Snapshot(user);
            try {
                juvdemo::DemoUser second(user, mailbox, juvdemo::PatientTimeouts());
                ADD_FAILURE() << "the demo's program opened the stores under the window";
            } catch (const SettingsError& refused) {
                EXPECT_EQ(refused.what(), CurrentLanguage().Get(Text::alreadyRunning));
            }
            EXPECT_EQ(juvtest::Snapshot(user), before);
        }));
}

}  // namespace

}  // namespace JUV_TEST_FILE
