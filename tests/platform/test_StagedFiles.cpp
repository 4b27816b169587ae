// Several files replaced together: all of them or none, whichever step fails.
#include "platform/StagedFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::ReadText;

namespace {

class StagedFilesTest : public ::testing::Test {
protected:
    StagedFilesTest() {
        for (const char* name : {"a", "b"})
            juvtest::WriteFile(dir_.file(name), juvtest::AsBytes(std::string("old ") + name));
    }
    // Stages a new version of each name, "c" being a file that did not exist.
    void StageAll(StagedFiles& staged) {
        for (const char* name : {"a", "c", "b"})
            juvtest::WriteFile(staged.Stage(dir_.file(name)), juvtest::AsBytes(std::string("new ") + name));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    juvtest::TempDir dir_;
};

TEST_F(StagedFilesTest, CommitReplacesEveryTargetAndLeavesNothingBeside) {
    StagedFiles staged;
    StageAll(staged);
    EXPECT_EQ(ReadText(dir_.file("a")), "old a");  // nothing changes before the commit
    staged.Commit();
    EXPECT_EQ(ReadText(dir_.file("a")), "new a");
    EXPECT_EQ(ReadText(dir_.file("b")), "new b");
    EXPECT_EQ(ReadText(dir_.file("c")), "new c");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(StagedFilesTest, WithoutCommitTheStagedFilesGoAndTheTargetsStay) {
    juvtest::WriteFile(dir_.file("a.new"), juvtest::AsBytes("left by a crash"));
    {
        StagedFiles staged;
        StageAll(staged);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ReadText(dir_.file("a")), "old a");
}

TEST_F(StagedFilesTest, AFailedCommitPutsBackWhatItHadReplaced) {
    // "b" cannot be replaced: a folder stands in its place.
    std::filesystem::remove(dir_.file("b"));
    std::filesystem::create_directory(dir_.file("b"));
    juvtest::WriteFile(dir_.file("b/inside"), juvtest::AsBytes("x"));
    {
        StagedFiles staged;
        StageAll(staged);
        EXPECT_THROW(staged.Commit(), SystemError);
    }
    EXPECT_EQ(ReadText(dir_.file("a")), "old a");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));  // "c" did not exist and is gone again
}

TEST_F(StagedFilesTest, AStagedFileNeverWrittenChangesNothing) {
    StagedFiles staged;
    juvtest::WriteFile(staged.Stage(dir_.file("a")), juvtest::AsBytes("new a"));
    staged.Stage(dir_.file("b"));
    EXPECT_THROW(staged.Commit(), SystemError);
    EXPECT_EQ(ReadText(dir_.file("a")), "old a");
    EXPECT_EQ(ReadText(dir_.file("b")), "old b");
}

}  // namespace

}  // namespace JUV_TEST_FILE
