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
#include "support/RaisedText.h"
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
    ~PrivateTempTest() override {
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_CACHE_HOME");
    }

    std::string Write(const std::string& name, const std::string& text, fs::perms mode = fs::perms(0644)) {
        const std::string path = dir_.file(name);
        juvtest::WriteFile(path, juvtest::AsBytes(text));
        fs::permissions(path, mode);
        return path;
    }

    // The runtime folder of one case, made fresh; the private root under it.
    std::string UseRuntime(const std::string& name) {
        const std::string runtime = dir_.file(name);
        fs::create_directory(runtime);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        return runtime + "/juvelane";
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
    const juvtest::ScopedUmask umask(0277);  // what mkdir leaves, the program sets right
    const std::string folder = PrivateTempFolder("attachments");
    EXPECT_EQ(folder, dir_.file("runtime") + "/juvelane/attachments/");
    EXPECT_EQ(juvtest::FileMode(folder), 0700u);
    EXPECT_EQ(juvtest::FileMode(dir_.file("runtime") + "/juvelane"), 0700u);
    EXPECT_EQ(PrivateTempFolder("attachments"), folder);
}

TEST_F(PrivateTempTest, WithoutARuntimeFolderTheCacheFolderServes) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_CACHE_HOME", dir_.file("cache").c_str(), 1);
    EXPECT_EQ(PrivateTempFolder("opened"), dir_.file("cache") + "/juvelane/private/opened/");
}

// A runtime folder that another user could change (or a link) is passed over for the cache folder, so
// that no entry of ours there can be swapped.
TEST_F(PrivateTempTest, ARuntimeFolderOthersCouldChangeIsNotUsed) {
    setenv("XDG_CACHE_HOME", dir_.file("cache").c_str(), 1);
    const std::string ours = dir_.file("ours");
    fs::create_directory(ours);
    struct Case {
        const char* name;
        unsigned mode;
        bool foreign;
    };
    for (const Case& c : {Case{"world-writable", 0777, false}, Case{"sticky", 01777, false},
                          Case{"group-writable", 0770, false}, Case{"another user's", 0755, true}}) {
        if (c.foreign && geteuid() != 0) continue;
        const std::string runtime = dir_.file(c.name);
        UseRuntime(c.name);
        ASSERT_EQ(chmod(runtime.c_str(), c.mode), 0);
        if (c.foreign) ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
        EXPECT_EQ(PrivateTempFolder("opened"), dir_.file("cache") + "/juvelane/private/opened/") << c.name;
        EXPECT_EQ(Names(runtime), std::vector<std::string>{}) << c.name;
    }
    fs::create_directory_symlink(ours, dir_.file("link"));
    setenv("XDG_RUNTIME_DIR", (dir_.file("link") + "/").c_str(), 1);
    EXPECT_EQ(PrivateTempFolder("opened"), dir_.file("cache") + "/juvelane/private/opened/");
    EXPECT_EQ(Names(ours), std::vector<std::string>{});
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
}

// The root, or one of its folders, that is a link, another user's, open to others or not a folder is
// refused, naming it and why; it is left exactly as it was (mode, content, what a link leads to), and
// the clean-up leaves a refused root and everything behind it alone.
TEST_F(PrivateTempTest, AFolderThatIsNotPrivateIsRefusedAndLeftAsItIs) {
    struct Kind {
        const char* name;
        const char* why;
        bool foreign;
    };
    const Kind kinds[] = {{"link", "it is a link", false},
                          {"open", "it is open to others (mode 0755)", false},
                          {"foreign", "it belongs to another user", true},
                          {"file", "it is not a folder", false}};
    for (const Kind& kind : kinds) {
        if (kind.foreign && geteuid() != 0) continue;
        for (const bool atRoot : {true, false}) {
            const std::string label = std::string(kind.name) + (atRoot ? " root" : " folder");
            SCOPED_TRACE(label);
            const std::string root = UseRuntime(label);
            if (!atRoot) PrivateTempFolder("bodies");
            const std::string place = atRoot ? root : root + "/attachments";
            // What must stay as it is: the link's target, or the thing in place.
            const std::string kept = kind.name == std::string("link") ? dir_.file(label + " victim") : place;
            if (kind.name == std::string("file")) {
                juvtest::WriteFile(place, juvtest::AsBytes("a file"));
            } else {
                fs::create_directory(kept);
                juvtest::WriteFile(kept + "/keep", juvtest::AsBytes("keep me"));
                ASSERT_EQ(chmod(kept.c_str(), kind.foreign ? 0700 : 0755), 0);
                if (kind.foreign) ASSERT_EQ(chown(kept.c_str(), 65534, 65534), 0);
                if (kept != place) fs::create_directory_symlink(kept, place);
            }
            const unsigned mode = juvtest::FileMode(kept);
            const auto unchanged = [&] {
                EXPECT_EQ(juvtest::FileMode(kept), mode);
                if (fs::is_directory(kept)) EXPECT_EQ(Names(kept), std::vector<std::string>{"keep"});
            };
            const std::string error = juvtest::RaisedText([] { PrivateTempFolder("attachments"); });
            EXPECT_NE(error.find("\"" + place + "\""), std::string::npos) << error;
            EXPECT_NE(error.find(kind.why), std::string::npos) << error;
            unchanged();
            if (atRoot) {
                EmptyPrivateFolders();
                unchanged();
            }
        }
    }
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
}

// A folder found private is taken again without the whole check, but only while it is the very folder
// checked and still private: one removed is made again, one changed or replaced is checked again.
TEST_F(PrivateTempTest, AFolderCheckedBeforeIsCheckedAgainOnceChangedOrReplaced) {
    const std::string folder = PrivateTempFolder("bodies");
    const std::string path = folder.substr(0, folder.size() - 1);
    const std::string victim = dir_.file("victim");
    const struct {
        const char* what;
        std::function<void()> change;
        const char* why;  // of the refusal, none when it serves
    } cases[] = {
        {"removed", [&] { fs::remove(path); }, nullptr},
        {"replaced by another private folder",
         [&] {
             fs::rename(path, dir_.file("moved"));
             fs::create_directory(path);
             fs::permissions(path, fs::perms(0700));
         },
         nullptr},
        {"opened to others", [&] { fs::permissions(path, fs::perms(0755)); }, "it is open to others"},
        {"replaced by a link",
         [&] {
             fs::remove(path);
             fs::create_directory(victim);
             fs::create_directory_symlink(victim, path);
         },
         "it is a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path);
        fs::remove_all(victim);
        ASSERT_EQ(PrivateTempFolder("bodies"), folder);
        c.change();
        if (c.why == nullptr) {
            EXPECT_EQ(PrivateTempFolder("bodies"), folder);
            EXPECT_EQ(juvtest::FileMode(path), 0700u);
        } else {
            const std::string error = juvtest::RaisedText([] { PrivateTempFolder("bodies"); });
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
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

// A folder of files that a link leads to; the clean-up must leave it whole.
std::string FolderBehindALink(const std::string& folder) {
    fs::create_directory(folder);
    juvtest::WriteFile(folder + "/keep", juvtest::AsBytes("keep me"));
    return folder;
}

TEST_F(PrivateTempTest, EmptyingRemovesEverythingButFollowsNoLink) {
    const std::string folder = PrivateTempFolder("attachments");
    const std::string outside = Write("outside", "keep me");
    const std::string victim = FolderBehindALink(dir_.file("victim"));
    juvtest::WriteFile(folder + "plain", juvtest::AsBytes("x"));
    fs::create_symlink(outside, folder + "link");
    fs::create_directories(folder + "sub/deeper");
    juvtest::WriteFile(folder + "sub/deeper/plain", juvtest::AsBytes("x"));
    fs::create_directory_symlink(victim, folder + "sub/to-folder");
    EmptyFolder(folder);
    EXPECT_EQ(Names(folder), std::vector<std::string>{});
    EXPECT_EQ(juvtest::ReadText(outside), "keep me");
    EXPECT_EQ(Names(victim), std::vector<std::string>{"keep"});

    // A folder named through a link is not emptied; nor is a missing one, without failure.
    fs::create_directory_symlink(victim, dir_.file("named"));
    EmptyFolder(dir_.file("named") + "/");
    EXPECT_EQ(Names(victim), std::vector<std::string>{"keep"});
    EmptyFolder(dir_.file("no such folder"));
}

TEST_F(PrivateTempTest, TheCleanUpEmptiesEveryPrivateFolderOfWhatAKilledRunLeft) {
    const std::string outside = Write("outside", "keep me");
    const std::string victim = FolderBehindALink(dir_.file("victim"));
    // Killed while it held a plain body, an attachment and an opened copy, and wrote the next body.
    ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
        const std::string bodies = PrivateTempFolder("bodies");
        juvtest::WriteFile(bodies + "__juv__body.txt", juvtest::AsBytes("plain body"));
        juvtest::WriteFile(PrivateTempFolder("attachments") + "PJ_file.txt", juvtest::AsBytes("plain file"));
        fs::create_symlink(outside, PrivateTempFolder("opened") + "file.txt");
        const std::string draft = PrivateTempFolder("attachments") + "draft0/";
        fs::create_directories(draft + "deeper");
        juvtest::WriteFile(draft + "plan.odt", juvtest::AsBytes("plain draft file"));
        juvtest::WriteFile(draft + "deeper/notes.txt", juvtest::AsBytes("plain notes"));
        fs::create_directory_symlink(victim, PrivateTempFolder("opened") + "folder");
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
    EXPECT_EQ(Names(root), (std::vector<std::string>{"attachments", "bodies", "opened"}));
    EXPECT_EQ(juvtest::ReadText(outside), "keep me");
    EXPECT_EQ(Names(victim), std::vector<std::string>{"keep"});
}

// A folder of its own for each reworked draft's file: new, 0700, the lowest free number (an entry in the
// way, even a link, is passed over); removing it takes what is in it and nothing else.
TEST_F(PrivateTempTest, NewFoldersAreMadeExclusivelyAndRemovedWhole) {
    const std::string victim = FolderBehindALink(dir_.file("victim"));
    const unsigned victimMode = juvtest::FileMode(victim);
    const std::string base = PrivateTempFolder("attachments");
    const std::string first = [] {
        const juvtest::ScopedUmask umask(0277);  // what mkdir leaves, the program sets right
        return NewPrivateTempFolder("attachments", "draft");
    }();
    EXPECT_EQ(first, base + "draft0/");
    EXPECT_EQ(juvtest::FileMode(first), 0700u);
    EXPECT_EQ(NewPrivateTempFolder("attachments", "draft"), base + "draft1/");

    fs::create_directories(first + "deeper");
    juvtest::WriteFile(first + "deeper/plain", juvtest::AsBytes("x"));
    fs::create_directory_symlink(victim, first + "link");
    RemovePrivateTempFolder(first);
    EXPECT_EQ(Names(base), std::vector<std::string>{"draft1"});
    EXPECT_EQ(Names(victim), std::vector<std::string>{"keep"});

    fs::create_directory_symlink(victim, base + "draft0");
    EXPECT_EQ(NewPrivateTempFolder("attachments", "draft"), base + "draft2/");
    EXPECT_EQ(juvtest::FileMode(victim), victimMode);

    // Only a folder below the root's own folders is removed.
    RemovePrivateTempFolder(victim + "/");
    RemovePrivateTempFolder(base);
    EXPECT_EQ(Names(victim), std::vector<std::string>{"keep"});
    EXPECT_TRUE(fs::is_directory(base));
}

}  // namespace

}  // namespace JUV_TEST_FILE
