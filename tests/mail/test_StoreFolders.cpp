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

    // Named by no row, both go.
    folders.Settle([](const std::string&) { return false; });
    EXPECT_FALSE(fs::exists(folders.InTransit(key)));
    EXPECT_FALSE(fs::exists(folders.Placed(key)));
}

// Settling takes out of their place the mails' folders that no row names (an insert killed before its
// row), through transit, and nothing else there: not a folder a row names, nor an entry that is no mail's
// folder, nor what a link named like one points to.
TEST(StoreFoldersTest, SettlingRemovesOnlyThePlacedFoldersThatNoRowNames) {
    const juvtest::TempDir dir;
    const StoreFolders folders(dir.file("store") + "/");
    const std::string named = NewMailFolderKey(), unnamed = NewMailFolderKey(), link = NewMailFolderKey(),
                      file = NewMailFolderKey();
    for (const std::string& key : {named, unnamed}) {
        ASSERT_TRUE(folders.Open(key));
        juvtest::WriteFile(folders.InTransit(key) + "part", juvtest::AsBytes(key));
        ASSERT_TRUE(folders.Place(key));
    }
    fs::create_directories(dir.file("elsewhere"));
    juvtest::WriteFile(dir.file("elsewhere/part"), juvtest::AsBytes("not the store's"));
    fs::create_directory_symlink(dir.file("elsewhere"), folders.Root() + link);
    juvtest::WriteFile(folders.Root() + file, juvtest::AsBytes("a file"));
    juvtest::WriteFile(folders.Root() + "notes", juvtest::AsBytes("not a mail's"));

    folders.Settle([&](const std::string& key) { return key == named; });
    EXPECT_EQ(juvtest::ReadText(folders.Placed(named) + "part"), named);
    EXPECT_FALSE(fs::exists(folders.Placed(unnamed)));
    EXPECT_TRUE(fs::is_symlink(folders.Root() + link));
    EXPECT_EQ(juvtest::ReadText(dir.file("elsewhere/part")), "not the store's");
    EXPECT_EQ(juvtest::ReadText(folders.Root() + file), "a file");
    EXPECT_EQ(juvtest::ReadText(folders.Root() + "notes"), "not a mail's");
    EXPECT_TRUE(fs::is_empty(folders.Root() + "Transit"));
}

}  // namespace

}  // namespace JUV_TEST_FILE
