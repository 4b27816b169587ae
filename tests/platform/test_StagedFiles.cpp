// Several files replaced together: all of them or none, whichever step fails, and whichever step a
// kill cuts short, once the next start has recovered the change from its record.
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

using Names = std::vector<std::string>;

// What a halted run leaves once recovered: the old files, or the new ones, and nothing beside.
const Names kOldNames{"a", "b", "sub", "sub/d"};
const Names kNewNames{"a", "b", "c", "sub", "sub/d"};

class StagedFilesTest : public ::testing::Test {
protected:
    StagedFilesTest() {
        std::filesystem::create_directory(dir_.file("sub"));
        WriteOld();
    }
    // The old files again, and no "c".
    void WriteOld() {
        std::filesystem::remove(dir_.file("c"));
        for (const char* name : {"a", "b", "sub/d"})
            juvtest::WriteFile(dir_.file(name), juvtest::AsBytes(std::string("old ") + name));
    }
    std::string Record() const { return dir_.file("record"); }
    // Stages a new version of each name, "c" being a file that did not exist, "sub/d" one in a folder
    // below the record's.
    void StageAll(StagedFiles& staged) {
        for (const char* name : {"a", "c", "sub/d", "b"})
            juvtest::WriteFile(staged.Stage(dir_.file(name)), juvtest::AsBytes(std::string("new ") + name));
    }
    // Every path below the folder.
    Names NamesIn() const {
        Names names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
            names.push_back(std::filesystem::relative(entry.path(), dir_.path()).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void ExpectVersion(const std::string& version) {
        for (const char* name : {"a", "b", "sub/d"}) EXPECT_EQ(ReadText(dir_.file(name)), version + " " + name);
        EXPECT_EQ(NamesIn(), version == "new" ? kNewNames : kOldNames);
        if (version == "new") {
            EXPECT_EQ(ReadText(dir_.file("c")), "new c");
        }
    }
    // The change of every file, run in a child process killed just before the step.
    void KilledBefore(StagedStep step, size_t index = 0) {
        ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
            StagedFiles staged(Record(), [&](StagedStep at, size_t target) {
                if (at == step && target == index) halt();
            });
            StageAll(staged);
            staged.Commit();
        }));
    }
    // The change of every file staged, run in a child process killed once it is sealed, or just before.
    void KilledSealing(bool sealed) {
        ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
            StagedFiles staged(Record(), [&](StagedStep at, size_t) {
                if (!sealed && at == StagedStep::Seal) halt();
            });
            StageAll(staged);
            staged.Seal();
            halt();
        }));
    }
    // A target that cannot be replaced: a folder stands in its place.
    void BlockB() {
        std::filesystem::remove(dir_.file("b"));
        std::filesystem::create_directory(dir_.file("b"));
    }

    juvtest::TempDir dir_;
};

TEST_F(StagedFilesTest, CommitReplacesEveryTargetAndLeavesNothingBeside) {
    StagedFiles staged(Record());
    StageAll(staged);
    EXPECT_EQ(ReadText(dir_.file("a")), "old a");  // nothing changes before the commit
    EXPECT_TRUE(std::filesystem::exists(Record()));
    staged.Commit();
    ExpectVersion("new");
}

TEST_F(StagedFilesTest, WithoutCommitTheStagedFilesAndTheRecordGoAndTheTargetsStay) {
    juvtest::WriteFile(dir_.file("a.new"), juvtest::AsBytes("left by a crash"));
    {
        StagedFiles staged(Record());
        StageAll(staged);
    }
    ExpectVersion("old");
}

TEST_F(StagedFilesTest, AFailedCommitPutsBackWhatItHadReplaced) {
    BlockB();
    {
        StagedFiles staged(Record());
        StageAll(staged);
        EXPECT_THROW(staged.Commit(), SystemError);
    }
    EXPECT_EQ(ReadText(dir_.file("a")), "old a");
    EXPECT_EQ(ReadText(dir_.file("sub/d")), "old sub/d");
    EXPECT_EQ(NamesIn(), kOldNames) << "\"c\" did not exist and is gone again";
}

TEST_F(StagedFilesTest, AStagedFileNeverWrittenChangesNothing) {
    {
        StagedFiles staged(Record());
        juvtest::WriteFile(staged.Stage(dir_.file("a")), juvtest::AsBytes("new a"));
        staged.Stage(dir_.file("b"));
        EXPECT_THROW(staged.Commit(), SystemError);
    }
    EXPECT_EQ(ReadText(dir_.file("a")), "old a");
    EXPECT_EQ(ReadText(dir_.file("b")), "old b");
    EXPECT_EQ(NamesIn(), kOldNames);
}

// A run killed just before each step of the change, then the next start: before the commit began the
// change is undone, from then on it is finished, and nothing is left beside the files. The change
// made again then goes through.
TEST_F(StagedFilesTest, AChangeKilledAtAnyStepIsUndoneOrFinishedByTheNextStart) {
    struct Point {
        StagedStep step;
        size_t index;
        const char* version;  // what the next start leaves
    };
    std::vector<Point> points;
    for (size_t target = 0; target < 4; ++target) points.push_back({StagedStep::Name, target, "old"});
    points.push_back({StagedStep::Mark, 0, "old"});
    for (size_t target = 0; target < 4; ++target)
        for (const StagedStep step : {StagedStep::Keep, StagedStep::Replace}) points.push_back({step, target, "new"});
    for (const StagedStep step : {StagedStep::Clear, StagedStep::Forget}) points.push_back({step, 0, "new"});

    for (const Point& point : points) {
        SCOPED_TRACE(::testing::Message()
                     << "killed before step " << static_cast<int>(point.step) << " of target " << point.index);
        KilledBefore(point.step, point.index);
        StagedFiles::Recover(Record());
        ExpectVersion(point.version);

        StagedFiles again(Record());
        StageAll(again);
        again.Commit();
        ExpectVersion("new");
        WriteOld();
    }
}

// A failed rename, then a kill while the targets renamed so far are put back: the next start puts
// back the rest.
TEST_F(StagedFilesTest, AKillWhileAFailedCommitPutsBackIsUndoneByTheNextStart) {
    BlockB();
    for (const auto& point : {std::pair{StagedStep::Undo, size_t{0}},
                              {StagedStep::PutBack, 0},
                              {StagedStep::PutBack, 1},
                              {StagedStep::PutBack, 2},
                              {StagedStep::PutBack, 3},
                              {StagedStep::Forget, 0}}) {
        SCOPED_TRACE(::testing::Message()
                     << "killed before step " << static_cast<int>(point.first) << " of " << point.second);
        KilledBefore(point.first, point.second);
        StagedFiles::Recover(Record());
        EXPECT_EQ(ReadText(dir_.file("a")), "old a");
        EXPECT_EQ(ReadText(dir_.file("sub/d")), "old sub/d");
        EXPECT_EQ(NamesIn(), kOldNames);
    }
}

// A change sealed for another commit to decide: the next start finishes it when the decider says that
// commit was made, and undoes it when it says not, or when there is no decider; a change killed before
// it was sealed is undone whatever the decider says. In the run itself a sealed change that is not
// committed goes, and a staged file never written cannot be sealed.
TEST_F(StagedFilesTest, ASealedChangeGoesTheWayItsDeciderSays) {
    const struct {
        const char* what;
        bool sealed;
        std::function<bool()> committed;
        const char* version;
    } cases[] = {
        {"sealed, committed", true, [] { return true; }, "new"},
        {"sealed, not committed", true, [] { return false; }, "old"},
        {"sealed, no decider", true, {}, "old"},
        {"not yet sealed, committed", false, [] { return true; }, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KilledSealing(c.sealed);
        StagedFiles::Recover(Record(), c.committed);
        ExpectVersion(c.version);
        WriteOld();
    }

    {
        StagedFiles staged(Record());
        StageAll(staged);
        staged.Seal();
    }
    ExpectVersion("old");
    {
        StagedFiles staged(Record());
        juvtest::WriteFile(staged.Stage(dir_.file("a")), juvtest::AsBytes("new a"));
        staged.Stage(dir_.file("b"));
        EXPECT_THROW(staged.Seal(), SystemError);
    }
    ExpectVersion("old");
}

// A change whose end cannot reach the disk (here a folder of its files that is gone, so cannot be
// flushed) keeps its record, in the run and at the next start, which says so; once the folder is back,
// the next start ends the change: an undone one with the old files, a committed one with the new.
TEST_F(StagedFilesTest, AChangeWhoseEndCannotReachTheDiskKeepsItsRecordAndTheStartSaysSo) {
    const std::string away = dir_.file("away");
    const auto leave = [&] { std::filesystem::rename(dir_.file("sub"), away); };
    const auto expectRecordUntilTheFolderIsBack = [&](const std::string& version) {
        EXPECT_TRUE(std::filesystem::exists(Record()));
        EXPECT_THROW(StagedFiles::Recover(Record()), SystemError);
        EXPECT_TRUE(std::filesystem::exists(Record()));
        std::filesystem::rename(away, dir_.file("sub"));
        StagedFiles::Recover(Record());
        ExpectVersion(version);
    };
    {
        StagedFiles staged(Record());
        StageAll(staged);
        leave();
    }
    expectRecordUntilTheFolderIsBack("old");
    WriteOld();
    {
        StagedFiles staged(Record(), [&](StagedStep step, size_t) {
            if (step == StagedStep::Clear) leave();
        });
        StageAll(staged);
        staged.Commit();
    }
    expectRecordUntilTheFolderIsBack("new");
}

// The next start touches only what a record names, and a record it cannot read changes nothing.
TEST_F(StagedFilesTest, RecoveryTouchesOnlyWhatTheRecordNames) {
    const auto write = [](const std::string& path, const std::string& text) {
        juvtest::WriteFile(path, juvtest::AsBytes(text));
    };
    write(dir_.file("a.new"), "not ours");
    write(dir_.file("b.old"), "not ours");
    StagedFiles::Recover(Record());  // no record: nothing to do
    EXPECT_EQ(NamesIn(), (Names{"a", "a.new", "b", "b.old", "sub", "sub/d"}));

    for (const char* damaged : {"finished\r\na\r\n", "staged\r\n../a\r\n", "staged\r\n/etc/passwd\r\n",
                                "undoing\r\nlost a\r\n", "undoing\r\na\r\n"}) {
        SCOPED_TRACE(damaged);
        write(Record(), damaged);
        EXPECT_THROW(StagedFiles::Recover(Record()), SystemError);
        EXPECT_EQ(NamesIn(), (Names{"a", "a.new", "b", "b.old", "record", "sub", "sub/d"}));
    }

    write(Record(), "staged\r\nb\r\n");
    write(dir_.file("b.new"), "staged");
    StagedFiles::Recover(Record());
    EXPECT_EQ(NamesIn(), (Names{"a", "a.new", "b", "b.old", "sub", "sub/d"})) << "only b.new and the record go";
    write(Record(), "");  // a record killed as it was made
    StagedFiles::Recover(Record());
    EXPECT_FALSE(std::filesystem::exists(Record()));
}

// One change at a time: a record still there refuses the next, until the start recovers it; and a
// target outside the record's folder is refused.
TEST_F(StagedFilesTest, AnUnfinishedChangeOrAFileOutsideTheFolderIsRefused) {
    EXPECT_THROW(StagedFiles(Record()).Stage("/elsewhere"), SystemError);
    EXPECT_THROW(StagedFiles(Record()).Stage(dir_.file("sub/../../x")), SystemError);
    KilledBefore(StagedStep::Mark);
    {
        StagedFiles next(Record());
        EXPECT_THROW(next.Stage(dir_.file("a")), SystemError);
    }
    EXPECT_TRUE(std::filesystem::exists(dir_.file("a.new"))) << "the other change's files stay";
    StagedFiles::Recover(Record());
    StagedFiles next(Record());
    StageAll(next);
    next.Commit();
    ExpectVersion("new");
}

}  // namespace

}  // namespace JUV_TEST_FILE
