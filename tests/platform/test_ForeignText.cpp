/*
 * Tests reading a file as UTF-8 lines and looking up INI values among such lines. ReadUtf8Lines
 * returns an error code, empty on success, and fills the output vector only when the read works.
 * IniValue takes lines like those and finds a key inside one named group, matching both names
 * exactly.
 */
#include "platform/ForeignText.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace JUV_TEST_FILE {

using namespace juv;
using Lines = std::vector<std::string>;

TEST(ForeignText, LinesEndAtLineFeedsCarriageReturnsOrBoth) {
    // Each of \r\n, \n and \r ends one line, a final line needs no ending, and empty lines between
    // endings stay as empty strings; an invalid byte such as \xff comes back as the replacement
    // character while valid UTF-8 passes through.
    const struct {
        const char* bytes;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\nthree\rfour\n", {"one", "two", "three", "four"}},
        {"one\n\n\r\ntwo", {"one", "", "", "two"}},
        {"caf\xc3\xa9 \xff", {"caf\xc3\xa9 \xef\xbf\xbd"}},
    };
    juvtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        juvtest::WriteFile(dir.file("f"), juvtest::AsBytes(c.bytes));
        // Seeding the vector with "old" shows that a successful read replaces its content rather
        // than appending to it.
        Lines lines{"old"};
        EXPECT_FALSE(ReadUtf8Lines(dir.file("f"), lines));
        EXPECT_EQ(lines, c.lines);
    }
    Lines kept{"old"};
    EXPECT_EQ(ReadUtf8Lines(dir.file("missing"), kept), std::errc::no_such_file_or_directory);
    EXPECT_EQ(ReadUtf8Lines(dir.path().string(), kept), std::errc::is_a_directory);
    // Neither a missing file nor a directory changes the vector.
    EXPECT_EQ(kept, Lines{"old"});
}

TEST(ForeignText, IniValuesComeFromTheirGroupByExactNames) {
    const Lines lines = {
        "Path=outside/any/group",
        "[General]",
        "StartWithLastProfile=1",
        "",
        "# Path=commented",
        "[Profile0]",
        "; Path=commented too",
        "  Name = default  ",
        "Path=Profiles/ab12.default=x",
        "Path=Profiles/second",
        "[profile1]",
        "IsRelative=0",
    };
    // Keys and values are trimmed of spaces, as "  Name = default  " shows; lines starting with #
    // or ; are skipped; a key before any group belongs to none, so General has no Path.
    const struct {
        const char* group;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"Profile0", "Path", "Profiles/ab12.default=x"},  // the first one, cut at its first "="
        {"Profile0", "Name", "default"},
        {"Profile0", "IsRelative", std::nullopt},
        {"Profile1", "IsRelative", std::nullopt},  // group names keep their case
        {"profile1", "IsRelative", "0"},
        {"Profile0", "path", std::nullopt},
        {"General", "Path", std::nullopt},
        {"Missing", "Path", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " " + c.key);
        EXPECT_EQ(IniValue(lines, c.group, c.key), c.value);
    }
}

}  // namespace JUV_TEST_FILE
