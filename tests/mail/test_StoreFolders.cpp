// A mail's folder moves between transit and its place by one rename, and a folder a row may name is
// never removed on the way.
#include "mail/StoreFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
namespace fs = std::filesystem;

namespace {

// A folder in the way of a placing is left as it is, and so is the one in transit: the rename fails and
// says so, and settling, where a row names the key, keeps both as well.
TEST(StoreFoldersTest, AFolderInTheWayOfAPlacingLeavesBothAsTheyAre) {
    const juvtest::TempDir dir;
    const StoreFolders folders(dir.file("store") + "/");
    const std::string key = NewMailFolderKey();
    ASSERT_TRUE(folders.Open(key));
    juvtest::WriteFile(folders.InTransit(key) + "new", juvtest::AsBytes("on its way"));
    fs::create_directories(folders.Placed(key));
    juvtest::WriteFile(folders.Placed(key) + "stored", juvtest::AsBytes("in place"));
    const auto bothStay = [&] {
        EXPECT_EQ(juvtest::ReadText(folders.InTransit(key) + "new"), "on its way");
        EXPECT_EQ(juvtest::ReadText(folders.Placed(key) + "stored"), "in place");
    };

    EXPECT_FALSE(folders.Place(key));
    bothStay();
    folders.Settle([&](const std::string& named) { return named == key; });
    bothStay();

    // Named by no row, the one in transit goes; the one in place is not settling's.
    folders.Settle([](const std::string&) { return false; });
    EXPECT_FALSE(fs::exists(folders.InTransit(key)));
    EXPECT_EQ(juvtest::ReadText(folders.Placed(key) + "stored"), "in place");
}

// A new folder's placing stays recorded until its row is stored: settling takes out of its place, through
// transit, a recorded folder that no row names (an insert killed before its row's commit), keeps a
// recorded one that a row names (killed after it), and looks at no folder in place without a record.
TEST(StoreFoldersTest, SettlingTakesOutOfTheirPlaceOnlyTheNewFoldersThatNoRowNames) {
    const juvtest::TempDir dir;
    const StoreFolders folders(dir.file("store") + "/");
    const std::string killedBefore = NewMailFolderKey(), killedAfter = NewMailFolderKey(),
                      stored = NewMailFolderKey(), older = NewMailFolderKey();
    for (const std::string& key : {killedBefore, killedAfter, stored}) {
        ASSERT_TRUE(folders.Open(key));
        juvtest::WriteFile(folders.InTransit(key) + "part", juvtest::AsBytes(key));
        ASSERT_TRUE(folders.PlaceNew(key));
    }
    folders.Settled(stored);
    fs::create_directories(folders.Placed(older));  // an older version's, killed before its row
    juvtest::WriteFile(folders.Placed(older) + "part", juvtest::AsBytes(older));

    folders.Settle([&](const std::string& key) { return key == killedAfter; });
    EXPECT_FALSE(fs::exists(folders.Placed(killedBefore)));
    for (const std::string& key : {killedAfter, stored, older})
        EXPECT_EQ(juvtest::ReadText(folders.Placed(key) + "part"), key);
    EXPECT_TRUE(fs::is_empty(folders.Root() + "Transit"));
}

}  // namespace

}  // namespace JUV_TEST_FILE
