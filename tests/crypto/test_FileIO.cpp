#include "crypto/FileIO.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "crypto/Random.h"
#include "crypto/SecureMemory.h"
#include "support/ProcessMemory.h"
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

namespace {

// Where a stream carries the bytes: through a file read or written, or through memory.
enum class Carried { FileRead, FileWritten, IntoMemory, FromMemory };

// The file's bytes written or read by the system alone, with no buffer of the test's.
void WriteRaw(const std::string& path, const SecureBytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}
void ReadRaw(const std::string& path, SecureBytes& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::read(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Carries the bytes through a stream of that kind, closes it, and gives back what came out.
SecureBytes Carry(Carried way, const SecureBytes& bytes, const std::string& path) {
    SecureBytes out(bytes.size());
    switch (way) {
        case Carried::FileRead: {
            WriteRaw(path, bytes);
            CFile file(path.c_str(), "rb");
            EXPECT_EQ(file.ReadFull(out.data(), out.size()), out.size());
            break;
        }
        case Carried::FileWritten: {
            CFile file(path.c_str(), "wb+");
            EXPECT_TRUE(file.WriteAll(bytes.data(), bytes.size()) && file.Close());
            ReadRaw(path, out);
            break;
        }
        case Carried::IntoMemory: {
            MemorySink sink;
            CFile file = MemoryFile(sink);
            EXPECT_TRUE(file.WriteAll(bytes.data(), bytes.size()) && file.Close());
            std::copy(sink.bytes().begin(), sink.bytes().end(), out.begin());
            break;
        }
        case Carried::FromMemory: {
            CFile file = MemorySource(bytes);
            EXPECT_EQ(file.ReadFull(out.data(), out.size()), out.size());
            break;
        }
    }
    return out;
}

}  // namespace

// A stream buffers through memory of its own, wiped when it closes: once the bytes it carried are
// dropped (wiped as they go), no copy is left in the process, not even in memory the C library freed.
// The bytes are more than a block of the file system and not a whole number of them, so that some
// pass through the buffer whichever way they go.
TEST(FileIO, AClosedStreamLeavesNoCopyOfWhatItCarried) {
    juvtest::TempDir dir;
    const std::pair<Carried, const char*> ways[] = {{Carried::FileRead, "a file read"},
                                                    {Carried::FileWritten, "a file written"},
                                                    {Carried::IntoMemory, "a memory sink"},
                                                    {Carried::FromMemory, "a memory source"}};
    for (const auto& [way, name] : ways) {
        SCOPED_TRACE(name);
        juvtest::MemorySearch search;
        {
            SecureBytes bytes(5000);
            ASSERT_EQ(RandomBytes(static_cast<uint32_t>(bytes.size()), bytes.data()), 0);
            // Pieces from the start, the middle and the end, looked for by their hex.
            for (const size_t at : {size_t{0}, size_t{2500}, bytes.size() - 16})
                search.AddBytes(juvtest::Hex(bytes.data() + at, 16));
            const SecureBytes out = Carry(way, bytes, dir.file("f"));
            EXPECT_TRUE(out == bytes);
            for (const auto& hits : search.Find()) ASSERT_FALSE(hits.empty()) << "the search sees the bytes";
        }
        for (const auto& hits : search.Find()) EXPECT_EQ(hits.size(), 0u) << "copies left";
    }
}

}  // namespace JUV_TEST_FILE
