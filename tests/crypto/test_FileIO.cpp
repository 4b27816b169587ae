#include "crypto/FileIO.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every file and folder below the folder, relative to it, in order.
std::vector<std::string> Tree(const fs::path& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.push_back(entry.path().lexically_relative(folder).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

// The name appears with its content and exact mode only on Commit; until then a fresh file that the
// stale-output sweep recognises stands beside it, and every other end leaves the old file alone.
TEST(FileIO, TempOutputFileReplacesItsNameOnlyOnCommit) {
    struct Case {
        const char* name;
        OutputOptions options;
        mode_t umask;
        bool commit;
        bool finalIsFolder;
        mode_t mode;  // of the file under the name afterwards
        const char* content;
    };
    const Case cases[] = {
        {"a synced record", {}, 022, true, false, 0600, "new"},
        {"a copy, whatever the umask", kCopyOutput, 0277, true, false, 0600, "new"},
        {"a read-only key file", {.mode = 0400, .sync = true}, 022, true, false, 0400, "new"},
        {"a shared mode under a strict umask", {.mode = 0644, .sync = false}, 077, true, false, 0644, "new"},
        {"abandoned: the old file stays", {}, 022, false, false, 0640, "old"},
        {"a folder holds the name", {}, 022, true, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        juvtest::TempDir dir;
        const std::string path = dir.file("out.txt");
        if (c.finalIsFolder) {
            fs::create_directory(path);
        } else {
            juvtest::WriteFile(path, juvtest::AsBytes("old"));
            chmod(path.c_str(), 0640);
        }
        {
            const juvtest::ScopedUmask mask(c.umask);
            TempOutputFile out(path.c_str(), c.options);
            ASSERT_TRUE(out);
            ASSERT_TRUE(out.file().WriteAll("new", 3));
            const std::vector<std::string> during = Names(dir.path());
            ASSERT_EQ(during.size(), 2u);
            EXPECT_TRUE(IsFreshOutputName(during[0])) << during[0];
            EXPECT_EQ(juvtest::FileMode(dir.file(during[0])), c.options.mode);
            if (c.commit) EXPECT_EQ(out.Commit(), !c.finalIsFolder);
        }
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.txt"});
        if (c.finalIsFolder) {
            EXPECT_TRUE(fs::is_directory(path));
            continue;
        }
        EXPECT_EQ(juvtest::ReadText(path), c.content);
        EXPECT_EQ(juvtest::FileMode(path), c.mode);
    }

    juvtest::TempDir dir;
    TempOutputFile nowhere(dir.file("no/such/out").c_str(), {});
    EXPECT_FALSE(nowhere);
    EXPECT_FALSE(nowhere.Commit());
}

// What killed writers left in the folder is removed; nothing else is touched: names of another form,
// an entry of the fresh form that is no regular file, and the folders below, which their owners sweep.
TEST(FileIO, StaleOutputsAreRemovedFromTheFolder) {
    juvtest::TempDir dir, outside;
    const fs::path root = dir.path();
    juvtest::WriteFile(outside.file(".juvtmp-Out123"), {});
    const std::vector<std::string> stale = {".juvtmp-Ab12Cd", ".juvtmp-000000"};
    const std::vector<std::string> kept = {
        "mail.txt",        ".juvtmp-abc",    ".juvtmp-Ab12Cd7",        ".juvtmp-Ab_2Cd",      "x.juvtmp-Ab12Cd",
        "mail.txt.Ab12Cd", ".juvtmp-Dir123", ".juvtmp-Dir123/content", "below/.juvtmp-zZ9aA1"};
    for (const std::string& name : stale) juvtest::WriteFile((root / name).string(), Bytes(10, 1));
    for (const std::string& name : kept) {
        fs::create_directories((root / name).parent_path());
        if (name != ".juvtmp-Dir123") juvtest::WriteFile((root / name).string(), {});
    }
    fs::create_symlink(outside.file(".juvtmp-Out123"), root / ".juvtmp-Lnk123");

    RemoveStaleOutputs(root.string());
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"below", ".juvtmp-Lnk123"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(root), expected);
    EXPECT_EQ(Names(outside.path()), std::vector<std::string>{".juvtmp-Out123"});

    RemoveStaleOutputs(dir.file("missing"));  // nothing to do, and no failure
}

TEST(FileIO, ReadChunksHandsOverTheWholeFileAndStopsOnRequest) {
    constexpr size_t kChunk = 16;
    juvtest::TempDir dir;
    for (const size_t size : {size_t{0}, size_t{1}, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk}) {
        SCOPED_TRACE(size);
        const Bytes content = juvtest::SeededBytes(size, size);
        juvtest::WriteFile(dir.file("f"), content);
        CFile file(dir.file("f").c_str(), "rb");
        ChunkBuffer chunk(kChunk);
        Bytes seen;
        size_t calls = 0;
        EXPECT_TRUE(ReadChunks(file, chunk, [&](const uint8_t* bytes, size_t n) {
            seen.insert(seen.end(), bytes, bytes + n);
            ++calls;
            return true;
        }));
        EXPECT_EQ(seen, content);
        EXPECT_EQ(calls, size / kChunk + 1);  // the last chunk is short, possibly empty
    }

    CFile file(dir.file("f").c_str(), "rb");
    ChunkBuffer chunk(kChunk);
    size_t calls = 0;
    EXPECT_FALSE(ReadChunks(file, chunk, [&](const uint8_t*, size_t) { return ++calls == 0; }));
    EXPECT_EQ(calls, 1u);
}

}  // namespace JUV_TEST_FILE
