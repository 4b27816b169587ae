// Plain temporaries stay in a folder of this user's that no one else can enter, as new 0600 files: the
// private folder of the data root whose run holds its lock.
#include "platform/PrivateTemp.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <vector>

#include "crypto/FileIO.h"
#include "crypto/Random.h"
#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "platform/RunLock.h"
#include "support/HeldRun.h"
#include "support/RaisedText.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
namespace fs = std::filesystem;

namespace {

// The name of a data root's private folder: SHA-256 of its real path, through OpenSSL.
std::string RunFolderOf(const std::string& dataRoot) {
    const std::string real = fs::canonical(dataRoot).string();
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const uint8_t*>(real.data()), real.size(), digest);
    return juvtest::Hex(digest, sizeof digest);
}

// The test is the run of its data root.
class PrivateTempTest : public ::testing::Test {
protected:
    PrivateTempTest() {
        setenv("XDG_RUNTIME_DIR", dir_.file("runtime").c_str(), 1);
        setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
        fs::create_directory(dir_.file("runtime"));
        run_ = juvtest::HoldRun();
    }
    ~PrivateTempTest() override {
        run_.reset();
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_CACHE_HOME");
        unsetenv("XDG_DATA_HOME");
    }

    // The data root's private folder under the private root.
    std::string RunFolder(const std::string& root) const { return root + "/" + RunFolderOf(dir_.file("data")); }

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
    std::unique_ptr<RunLock> run_;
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
    const std::string root = dir_.file("runtime") + "/juvelane";
    EXPECT_EQ(folder, RunFolder(root) + "/attachments/");
    for (const std::string& made : {folder, RunFolder(root), root}) EXPECT_EQ(juvtest::FileMode(made), 0700u) << made;
    EXPECT_EQ(PrivateTempFolder("attachments"), folder);
}

TEST_F(PrivateTempTest, WithoutARuntimeFolderTheCacheFolderServes) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_CACHE_HOME", dir_.file("cache").c_str(), 1);
    EXPECT_EQ(PrivateTempFolder("opened"), RunFolder(dir_.file("cache") + "/juvelane/private") + "/opened/");
}

// Only the process that holds the data root's lock makes, finds, fills or removes anything of its
// private folder; once the lock goes, a folder found before is refused as well.
TEST_F(PrivateTempTest, WithoutTheDataRootsLockThereIsNoPrivateFolder) {
    const std::string draft = NewPrivateTempFolder("attachments", "draft");
    const std::string other = dir_.file("other");
    fs::create_directories(other + "/JUV");
    const auto refused = [&](const std::string& root) {
        SCOPED_TRACE(root);
        const auto before = juvtest::Snapshot(dir_.file("runtime"));
        for (const auto& use : std::vector<std::function<void()>>{
                 [] { PrivateTempFolder("attachments"); }, [] { NewPrivateTempFolder("attachments", "draft"); }}) {
            const std::string error = juvtest::RaisedText(use);
            EXPECT_NE(error.find("\"" + root + "\" cannot be used: this process does not hold its run lock"),
                      std::string::npos)
                << error;
        }
        RemovePrivateTempFolder(draft);
        EXPECT_EQ(juvtest::Snapshot(dir_.file("runtime")), before);
    };
    setenv("XDG_DATA_HOME", other.c_str(), 1);
    refused(other);
    setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
    run_.reset();
    refused(dir_.file("data"));
}

// The lock is the data root's, however the root is spelled: through a link, with a trailing slash or a
// "." in its path, the held root gives the same private folder.
TEST_F(PrivateTempTest, AnotherSpellingOfTheDataRootFindsItsLock) {
    const std::string folder = PrivateTempFolder("attachments");
    fs::create_directory_symlink(dir_.file("data"), dir_.file("link"));
    for (const std::string& spelling : {dir_.file("link"), dir_.file("data") + "/", dir_.path().string() + "/./data"}) {
        SCOPED_TRACE(spelling);
        setenv("XDG_DATA_HOME", spelling.c_str(), 1);
        EXPECT_EQ(PrivateTempFolder("attachments"), folder);
    }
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
        EXPECT_EQ(PrivateTempFolder("opened"), RunFolder(dir_.file("cache") + "/juvelane/private") + "/opened/")
            << c.name;
        EXPECT_EQ(Names(runtime), std::vector<std::string>{}) << c.name;
    }
    fs::create_directory_symlink(ours, dir_.file("link"));
    setenv("XDG_RUNTIME_DIR", (dir_.file("link") + "/").c_str(), 1);
    EXPECT_EQ(PrivateTempFolder("opened"), RunFolder(dir_.file("cache") + "/juvelane/private") + "/opened/");
    EXPECT_EQ(Names(ours), std::vector<std::string>{});
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
}

// The root, the data root's folder or one of its folders, that is a link, another user's, open to others
// or not a folder is refused, naming it and why; it is left exactly as it was (mode, content, what a
// link leads to), and the clean-up leaves a refused folder above the run's own and everything behind it
// alone.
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
        const std::string levels[] = {"root", "run folder", "folder"};
        for (size_t level = 0; level < std::size(levels); ++level) {
            const std::string label = std::string(kind.name) + " " + levels[level];
            SCOPED_TRACE(label);
            const std::string root = UseRuntime(label);
            const std::string places[] = {root, RunFolder(root), RunFolder(root) + "/attachments"};
            const std::string& place = places[level];
            // The folders above the place are private.
            if (level > 0) PrivateTempFolder("bodies");
            if (level == 1) fs::remove_all(place);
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
            if (level < 2) {
                EmptyPrivateFolders(*run_);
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

// What an earlier version kept at the private root itself, for whatever data root, goes as well.
TEST_F(PrivateTempTest, TheCleanUpEmptiesEveryPrivateFolderOfWhatAKilledRunLeft) {
    const std::string outside = Write("outside", "keep me");
    const std::string victim = FolderBehindALink(dir_.file("victim"));
    const std::string root = dir_.file("runtime") + "/juvelane";
    const std::string run = RunFolder(root) + "/";
    PrivateTempFolder("bodies");  // the root, made private
    fs::create_directories(root + "/bodies");
    juvtest::WriteFile(root + "/bodies/__juv__earlier.txt", juvtest::AsBytes("an earlier version's plain body"));
    fs::create_symlink(victim, root + "/opened");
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
    const std::vector<std::string> left = Names(run + "bodies");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0].starts_with(kFreshOutputPrefix));
    EXPECT_EQ(left[1], "__juv__body.txt");

    EmptyPrivateFolders(*run_);
    for (const char* folder : {"bodies", "attachments", "opened"}) {
        EXPECT_TRUE(fs::is_directory(run + folder)) << folder;
        EXPECT_EQ(Names(run + folder), std::vector<std::string>{}) << folder;
    }
    EXPECT_EQ(Names(run), (std::vector<std::string>{"attachments", "bodies", "opened"}));
    EXPECT_EQ(Names(root), std::vector<std::string>{RunFolderOf(dir_.file("data"))});
    EXPECT_EQ(juvtest::ReadText(outside), "keep me");
    EXPECT_EQ(Names(victim), std::vector<std::string>{"keep"});
}

// A random source whose draws repeat one byte each, from this list: the names it gives are known.
const uint8_t kDrawnBytes[] = {0x00, 0x00, 0x11, 0x22};
size_t draws = 0;
bool ScriptedSource(uint8_t* out, size_t n) {
    std::fill(out, out + n, kDrawnBytes[std::min(draws++, std::size(kDrawnBytes) - 1)]);
    return true;
}

// A folder of its own for each reworked draft's file: new, 0700, named by random digits, so that no run
// meets another's name (a name in use, even by a link, is passed over); removing it takes what is in it
// and nothing else.
TEST_F(PrivateTempTest, NewFoldersAreMadeExclusivelyAndRemovedWhole) {
    const std::string victim = FolderBehindALink(dir_.file("victim"));
    const unsigned victimMode = juvtest::FileMode(victim);
    const std::string base = PrivateTempFolder("attachments");
    const std::string first = [] {
        const juvtest::ScopedUmask umask(0277);  // what mkdir leaves, the program sets right
        return NewPrivateTempFolder("attachments", "draft");
    }();
    const std::string name = first.substr(base.size());
    EXPECT_TRUE(first.starts_with(base + "draft") && name.size() == 5 + 32 + 1 &&
                name.find_first_not_of("0123456789ABCDEF", 5) == name.size() - 1)
        << first;
    EXPECT_EQ(juvtest::FileMode(first), 0700u);
    const std::string second = NewPrivateTempFolder("attachments", "draft");
    EXPECT_NE(second, first);

    const RandomSource system = SetRandomSource(ScriptedSource);
    const auto named = [&](char digit) { return base + "draft" + std::string(32, digit); };
    fs::create_directory_symlink(victim, named('1'));
    EXPECT_EQ(NewPrivateTempFolder("attachments", "draft"), named('0') + "/");
    EXPECT_EQ(NewPrivateTempFolder("attachments", "draft"), named('2') + "/");
    SetRandomSource([](uint8_t*, size_t) { return false; });
    EXPECT_THROW(NewPrivateTempFolder("attachments", "draft"), SystemError);
    SetRandomSource(system);
    EXPECT_EQ(juvtest::FileMode(victim), victimMode);
    EXPECT_EQ(Names(victim), std::vector<std::string>{"keep"});

    fs::create_directories(first + "deeper");
    juvtest::WriteFile(first + "deeper/plain", juvtest::AsBytes("x"));
    fs::create_directory_symlink(victim, first + "link");
    RemovePrivateTempFolder(first);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_directory(second));
    EXPECT_EQ(Names(victim), std::vector<std::string>{"keep"});

    // Only a folder below the run's own folders is removed.
    RemovePrivateTempFolder(victim + "/");
    RemovePrivateTempFolder(base);
    EXPECT_EQ(Names(victim), std::vector<std::string>{"keep"});
    EXPECT_TRUE(fs::is_directory(base));
}

// Files below a folder, by their path from it.
std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

// Two runs over two data roots share the runtime folder: the start of the one over B leaves the plain
// copies of the one over A alone, A's draft folder never receives B's file, and A's end removes A's copies
// only.
TEST_F(PrivateTempTest, TwoRunsOverTwoDataRootsKeepToTheirOwnPrivateFolders) {
    setenv("XDG_DATA_HOME", dir_.file("A").c_str(), 1);
    const auto runA = juvtest::HoldRun();
    const std::string bodyA = PrivateTempFolder("bodies") + "__juv__a.txt";
    juvtest::WriteFile(bodyA, juvtest::AsBytes("A's plain body"));
    const std::string draftA = NewPrivateTempFolder("attachments", "draft");
    juvtest::WriteFile(draftA + "a.odt", juvtest::AsBytes("A's draft file"));
    const std::string runtime = dir_.file("runtime");
    const std::set<std::string> filesOfA = FilesBelow(runtime);
    ASSERT_EQ(filesOfA.size(), 2u);

    ASSERT_TRUE(juvtest::KillAtHalt(
        [&](const std::function<void()>& halt) {
            setenv("XDG_DATA_HOME", dir_.file("B").c_str(), 1);
            const auto runB = juvtest::HoldRun();
            EmptyPrivateFolders(*runB);  // B's start
            juvtest::WriteFile(NewPrivateTempFolder("attachments", "draft") + "b.odt", juvtest::AsBytes("B's file"));
            juvtest::WriteFile(PrivateTempFolder("bodies") + "__juv__b.txt", juvtest::AsBytes("B's plain body"));
            halt();
        },
        [&] {
            EXPECT_TRUE(fs::exists(bodyA));
            EXPECT_EQ(Names(draftA), std::vector<std::string>{"a.odt"});
            const std::set<std::string> both = FilesBelow(runtime);
            ASSERT_EQ(both.size(), 4u);
            EmptyPrivateFolders(*runA);  // A's end
            std::set<std::string> filesOfB;
            std::set_difference(both.begin(), both.end(), filesOfA.begin(), filesOfA.end(),
                                std::inserter(filesOfB, filesOfB.end()));
            EXPECT_EQ(FilesBelow(runtime), filesOfB);
        }));
}

}  // namespace

}  // namespace JUV_TEST_FILE
