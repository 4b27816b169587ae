// Names from outside become base names that stay inside their folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/SafeFileName.h"

namespace JUV_TEST_FILE {

namespace {

TEST(SafeFileName, ReducesOutsideNamesToSafeBaseNames) {
    const std::string e = "\xc3\xa9";  // é, two bytes
    struct Case {
        std::string name, expected;
    };
    const std::vector<Case> cases = {
        {"report.pdf", "report.pdf"},
        {"r" + e + "sum" + e + ".txt", "r" + e + "sum" + e + ".txt"},
        {"../../etc/passwd", "passwd"},
        {"/etc/cron.d/job", "job"},
        {"..\\..\\Windows\\evil.exe", "evil.exe"},
        {"C:\\Users\\x\\a.doc", "a.doc"},
        {"folder/", "attachment"},
        {"..", "attachment"},
        {".", "attachment"},
        {"", "attachment"},
        {"   ", "attachment"},
        {"  spaced name.txt  ", "spaced name.txt"},
        {std::string("a\x01\x1f\x7f"
                     "b\r\n.txt"),
         "ab.txt"},
        {std::string("x\0y", 3), "xy"},
        {"a/..", "attachment"},
        {".hidden", ".hidden"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(juv::SafeBaseName(c.name), c.expected) << c.name;
        // Used as it is or not at all: only a name that is a safe base name already.
        EXPECT_EQ(juv::ExactBaseName(c.name), c.name == c.expected ? c.name : "") << c.name;
    }
    EXPECT_EQ(juv::SafeBaseName("../x/..", "part-1"), "part-1");
}

TEST(SafeFileName, LongNamesAreCutOnACharacterBoundary) {
    std::string name;
    for (int i = 0; i < 200; ++i) name += "\xc3\xa9";
    const std::string safe = juv::SafeBaseName(name);
    EXPECT_EQ(safe.size(), 254u);  // 127 whole characters: 255 would split one
    EXPECT_EQ(safe, name.substr(0, 254));
    EXPECT_EQ(juv::SafeBaseName(std::string(300, 'a')).size(), 255u);
}

TEST(SafeFileName, NeverLeavesTheFolder) {
    const std::filesystem::path folder = "/data/PJ";
    for (const char* hostile : {"../../x", "..", "/abs/path", "a/../../b", "\\..\\..\\c", "sub/dir/file"}) {
        const std::filesystem::path joined = (folder / juv::SafeBaseName(hostile)).lexically_normal();
        EXPECT_EQ(joined.parent_path(), folder) << hostile;
    }
}

}  // namespace

}  // namespace JUV_TEST_FILE
