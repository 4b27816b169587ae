#include "platform/LineFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace JUV_TEST_FILE {

using namespace juv;
using Lines = std::vector<std::string>;

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
    juvtest::WriteFile(path, juvtest::Bytes(bytes.begin(), bytes.end()));
}

size_t EntriesIn(const std::filesystem::path& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

}  // namespace

TEST(LineFile, ReadsEveryLineEndingAndEncoding) {
    const struct {
        const char* name;
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"empty file", "", {}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"mixed, last line unterminated", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"empty lines", "\r\n\r\nx\n\n", {"", "", "x", ""}},
        {"a lone terminator is one empty line", "\n", {""}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"Windows-1252 without a mark", "caf\xE9 \x80 \x9C\x81", {"caf\xC3\xA9 \xE2\x82\xAC \xC5\x93\xC2\x81"}},
        {"nul byte kept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
        {"UTF-8 mark",
         "\xEF\xBB\xBF\xC5\x81\xC3\xB3"
         "d\xC5\xBA\r\n\xF0\x9F\x98\x80",
         {"\xC5\x81\xC3\xB3"
          "d\xC5\xBA",
          "\xF0\x9F\x98\x80"}},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", {}},
        {"UTF-8 mark, ill-formed content",
         "\xEF\xBB\xBF"
         "a\xFF\n",
         {"a\xEF\xBF\xBD"}},
        {"UTF-16 little-endian mark",
         std::string("\xFF\xFE"
                     "A\0\x41\x01\r\0\n\0B\0",
                     12),
         {"A\xC5\x81", "B"}},
        {"UTF-16 big-endian mark", std::string("\xFE\xFF\0A\xD8\x3D\xDE\x00\0\n", 10), {"A\xF0\x9F\x98\x80"}},
        {"UTF-16 cut mid-unit",
         std::string("\xFF\xFE"
                     "A\0B",
                     5),
         {"A\xEF\xBF\xBD"}},
    };
    juvtest::TempDir dir;
    const std::string path = dir.file("in.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.bytes);
        Lines lines = {"stale"};
        ASSERT_FALSE(ReadLineFile(path, lines));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(LineFileLines(c.bytes), c.lines);
    }
}

TEST(LineFile, WritesWindows1252WithCrLfUnlessItLosesText) {
    const struct {
        const char* name;
        Lines lines;
        std::string bytes;
    } cases[] = {
        {"no lines", {}, ""},
        {"one empty line", {""}, "\r\n"},
        {"ascii", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {"in the code page",
         {"caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC2\x81"},
         "caf\xE9 \x80 \x93q\x94 \x81\r\n"},
        {"one character outside it: UTF-8 behind its mark",
         {"caf\xC3\xA9",
          "\xC5\x81\xC3\xB3"
          "d\xC5\xBA",
          "\xF0\x9F\x98\x80"},
         "\xEF\xBB\xBF"
         "caf\xC3\xA9\r\n\xC5\x81\xC3\xB3"
         "d\xC5\xBA\r\n\xF0\x9F\x98\x80\r\n"},
        {"code-page text that would read as a mark", {"\xC3\xBF\xC3\xBEx"}, "\xEF\xBB\xBF\xC3\xBF\xC3\xBEx\r\n"},
        {"the same text further on", {"x", "\xC3\xBF\xC3\xBEx"}, "x\r\n\xFF\xFEx\r\n"},
    };
    juvtest::TempDir dir;
    const std::string path = dir.file("out.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(WriteLineFile(path, c.lines));
        EXPECT_EQ(juvtest::ReadText(path), c.bytes);
        EXPECT_EQ(LineFileBytes(c.lines), c.bytes);
    }
}

TEST(LineFile, EveryCodePageCharacterRoundTrips) {
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n') bytes += char(b);
    juvtest::TempDir dir;
    const std::string path = dir.file("all.txt");
    WriteBytes(path, bytes + "\r\nsecond");
    Lines lines;
    ASSERT_FALSE(ReadLineFile(path, lines));
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_FALSE(WriteLineFile(path, lines));
    EXPECT_EQ(juvtest::ReadText(path), bytes + "\r\nsecond\r\n");
}

// What a caller checks before it replaces a file is what the file then reads back as.
TEST(LineFile, StoredLinesAreWhatTheFileReadsBack) {
    const Lines cases[] = {
        {},
        {"3\r", "A"},
        {"a\nb", "c\r\n", ""},
        {"\xC5\x81 \xE2\x82\xAC", "\xF0\x9F\x98\x80"},
        {"\xC3\xAF\xC2\xBB\xC2\xBFmark"},  // "ï»¿" in Windows-1252 is the UTF-8 mark
        {"a\xFF", "\xED\xA0\x80"},         // ill-formed UTF-8
    };
    juvtest::TempDir dir;
    const std::string path = dir.file("stored.txt");
    for (const Lines& lines : cases) {
        ASSERT_FALSE(WriteLineFile(path, lines));
        Lines read;
        ASSERT_FALSE(ReadLineFile(path, read));
        EXPECT_EQ(StoredLines(lines), read) << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(StoredLines({"3\r", "A"}), (Lines{"3", "", "A"}));
    const Lines unchanged = {"za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93",
                             "\xC3\xAF\xC2\xBB\xC2\xBFmark"};
    EXPECT_EQ(StoredLines(unchanged), unchanged);
}

TEST(LineFile, ModeIsExactWhateverTheUmask) {
    juvtest::TempDir dir;
    const mode_t oldMask = umask(0);
    const std::string path = dir.file("settings.txt");
    EXPECT_FALSE(WriteLineFile(path, {"x"}));
    EXPECT_EQ(juvtest::FileMode(path), 0600u);
    umask(077);
    EXPECT_FALSE(WriteLineFile(path, {"x"}, {.mode = 0644, .sync = false}));
    EXPECT_EQ(juvtest::FileMode(path), 0644u);
    umask(oldMask);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(LineFile, FailuresAreReportedAndLeaveTheOldFile) {
    juvtest::TempDir dir;
    const std::string path = dir.file("juv_parameters.txt");
    ASSERT_FALSE(WriteLineFile(path, {"old", "content"}));
    const std::string before = juvtest::ReadText(path);

    {  // The disk refuses the data half-way.
        juvtest::FileSizeLimit limit(1000);
        const auto error = WriteLineFile(path, Lines(100, std::string(100, 'n')));
        EXPECT_EQ(error, std::errc::file_too_large);
    }
    EXPECT_EQ(juvtest::ReadText(path), before);
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << "a temporary file was left behind";

    // A file set read-only is not replaced.
    chmod(path.c_str(), 0400);
    EXPECT_EQ(WriteLineFile(path, {"new"}), std::errc::permission_denied);
    EXPECT_EQ(juvtest::ReadText(path), before);

    // A missing folder, and a read of a missing file, which leaves the caller's lines alone.
    EXPECT_EQ(WriteLineFile(dir.file("no/such.txt"), {"x"}), std::errc::no_such_file_or_directory);
    Lines lines = {"kept"};
    EXPECT_EQ(ReadLineFile(dir.file("missing.txt"), lines), std::errc::no_such_file_or_directory);
    EXPECT_EQ(ReadLineFile(dir.path().string(), lines), std::errc::is_a_directory);
    EXPECT_EQ(lines, Lines{"kept"});
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(LineFile, AppendsToAnExistingFileOnly) {
    juvtest::TempDir dir;
    const std::string path = dir.file("log.txt");
    EXPECT_EQ(AppendLineFile(path, {"a"}), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_FALSE(WriteLineFile(path, {"first"}));
    ASSERT_FALSE(AppendLineFile(path, {"é", ""}));
    ASSERT_FALSE(AppendLineFile(path, {}));
    EXPECT_EQ(juvtest::ReadText(path), "first\r\n\xE9\r\n\r\n");
    EXPECT_EQ(juvtest::FileMode(path), 0600u);

    // Appended lines keep the file's encoding; an empty file takes the encoding its lines need.
    ASSERT_FALSE(WriteLineFile(path, {"\xE2\x9C\x93"}));
    ASSERT_FALSE(AppendLineFile(path, {"\xC3\xA9\xE6\x97\xA5"}));
    EXPECT_EQ(juvtest::ReadText(path), "\xEF\xBB\xBF\xE2\x9C\x93\r\n\xC3\xA9\xE6\x97\xA5\r\n");
    ASSERT_FALSE(WriteLineFile(path, {}));
    ASSERT_FALSE(AppendLineFile(path, {"\xE6\x97\xA5"}));
    ASSERT_FALSE(AppendLineFile(path, {"\xC3\xA9"}));
    Lines lines;
    ASSERT_FALSE(ReadLineFile(path, lines));
    EXPECT_EQ(lines, (Lines{"\xE6\x97\xA5", "\xC3\xA9"}));
}

}  // namespace JUV_TEST_FILE
