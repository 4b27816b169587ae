// Plain temporaries stay in a folder of this user's that no one else can enter, as new 0600 files.
#include "platform/PrivateTemp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "crypto/FileIO.h"
#include "platform/Exception.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
namespace fs = std::filesystem;

namespace {

class PrivateTempTest : public ::testing::Test {
protected:
    PrivateTempTest() {
        setenv("XDG_RUNTIME_DIR", dir_.file("runtime").c_str(), 1);
        fs::create_directory(dir_.file("runtime"));
    }
    ~PrivateTempTest() override { unsetenv("XDG_RUNTIME_DIR"); }

    std::string Write(const std::string& name, const std::string& text, fs::perms mode = fs::perms(0644)) {
        const std::string path = dir_.file(name);
        juvtest::WriteFile(path, juvtest::AsBytes(text));
        fs::permissions(path, mode);
        return path;
    }

    juvtest::TempDir dir_;
};

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PrivateTempTest, FoldersAreMadePrivateUnderTheRuntimeFolder) {
    const std::string folder = PrivateTempFolder("attachments");
    EXPECT_EQ(folder, dir_.file("runtime") + "/juvelane/attachments/");
    EXPECT_EQ(juvtest::FileMode(folder), 0700u);
    EXPECT_EQ(juvtest::FileMode(dir_.file("runtime") + "/juvelane"), 0700u);

    // One that others could enter is closed again.
    fs::permissions(folder, fs::perms(0755));
    EXPECT_EQ(PrivateTempFolder("attachments"), folder);
    EXPECT_EQ(juvtest::FileMode(folder), 0700u);
}

TEST_F(PrivateTempTest, WithoutARuntimeFolderTheCacheFolderServes) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_CACHE_HOME", dir_.file("cache").c_str(), 1);
    EXPECT_EQ(PrivateTempFolder("opened"), dir_.file("cache") + "/juvelane/private/opened/");
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(PrivateTempTest, AFolderThatIsNotOursIsRefused) {
    fs::create_directories(dir_.file("runtime") + "/juvelane");
    juvtest::WriteFile(dir_.file("runtime") + "/juvelane/attachments", juvtest::AsBytes("a file"));
    EXPECT_THROW(PrivateTempFolder("attachments"), Exception);

    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const std::string foreign = dir_.file("runtime") + "/juvelane/foreign";
    fs::create_directory(foreign);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_THROW(PrivateTempFolder("foreign"), Exception);
}

TEST_F(PrivateTempTest, CopiesAreNewPrivateFilesThatNeverFollowALink) {
    const std::string folder = PrivateTempFolder("opened");
    const std::string program = Write("program", "#!/bin/sh\necho hi\n", fs::perms(0755));
    const std::string copy = folder + "copy";
    CopyToPrivateFile(program, copy);
    EXPECT_EQ(juvtest::ReadText(copy), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(juvtest::FileMode(copy), 0600u);  // never executable

    // A second copy replaces the first; a link in the way is replaced, its target left alone.
    const std::string outside = Write("outside", "keep me");
    fs::remove(copy);
    fs::create_symlink(outside, copy);
    CopyToPrivateFile(Write("second", "second"), copy);
    EXPECT_FALSE(fs::is_symlink(copy));
    EXPECT_EQ(juvtest::ReadText(copy), "second");
    EXPECT_EQ(juvtest::ReadText(outside), "keep me");

    EXPECT_THROW(CopyToPrivateFile(dir_.file("missing"), folder + "none"), Exception);
    EXPECT_FALSE(fs::exists(folder + "none"));
}

TEST_F(PrivateTempTest, EmptyingRemovesFilesAndLinksButNotFolders) {
    const std::string folder = PrivateTempFolder("attachments");
    const std::string outside = Write("outside", "keep me");
    juvtest::WriteFile(folder + "plain", juvtest::AsBytes("x"));
    fs::create_symlink(outside, folder + "link");
    fs::create_directory(folder + "sub");
    EmptyFolder(folder);
    EXPECT_FALSE(fs::exists(folder + "plain"));
    EXPECT_FALSE(fs::is_symlink(folder + "link"));
    EXPECT_TRUE(fs::is_directory(folder + "sub"));
    EXPECT_EQ(juvtest::ReadText(outside), "keep me");
    EmptyFolder(dir_.file("no such folder"));  // nothing to do, no failure
}

TEST_F(PrivateTempTest, TheCleanUpEmptiesEveryPrivateFolderOfWhatAKilledRunLeft) {
    const std::string outside = Write("outside", "keep me");
    // Killed while it held a plain body, an attachment and an opened copy, and wrote the next body.
    ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
        const std::string bodies = PrivateTempFolder("bodies");
        juvtest::WriteFile(bodies + "__juv__body.txt", juvtest::AsBytes("plain body"));
        juvtest::WriteFile(PrivateTempFolder("attachments") + "PJ_file.txt", juvtest::AsBytes("plain file"));
        fs::create_symlink(outside, PrivateTempFolder("opened") + "file.txt");
        TempOutputFile next((bodies + "__juv__next.txt").c_str(), kCopyOutput);
        if (next && next.file().WriteAll("half a plain", 12)) halt();
    }));
    const std::string root = dir_.file("runtime") + "/juvelane/";
    const std::vector<std::string> left = Names(root + "bodies");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0].starts_with(kFreshOutputPrefix));
    EXPECT_EQ(left[1], "__juv__body.txt");

    EmptyPrivateFolders();
    for (const char* folder : {"bodies", "attachments", "opened"}) {
        EXPECT_TRUE(fs::is_directory(root + folder)) << folder;
        EXPECT_EQ(Names(root + folder), std::vector<std::string>{}) << folder;
    }
    EXPECT_EQ(juvtest::ReadText(outside), "keep me");
}

}  // namespace

}  // namespace JUV_TEST_FILE
