// Archives are written by python's zipfile (tests/tools/zip_fixture.py), apart from the reader.
#include "platform/ZipFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
namespace fs = std::filesystem;

namespace {

// The size limit for every extraction: an entry of 4096 bytes is taken, and one of 4097 is
// refused.
constexpr uint64_t kLimit = 4096;

// Each test gets its own temporary folder. Archives are built there, and the target is written
// into its "out" subfolder.
class ZipFileTest : public ::testing::Test {
protected:
    // Each call writes a new, numbered archive (archive1.zip, archive2.zip, ...), so archives
    // built earlier in a test stay intact. The entry descriptions go to the script unchanged,
    // after the path.
    std::string Archive(const std::vector<std::string>& entries) {
        const std::string path = dir_.file("archive" + std::to_string(++archives_) + ".zip");
        std::vector<std::string> args{path};
        args.insert(args.end(), entries.begin(), entries.end());
        juvtest::RunPython("tools/zip_fixture.py", args);
        return path;
    }
    std::string Target() const { return dir_.file("out/juvelane"); }
    // Creates the target's folder before each test, so the extraction never has to.
    void SetUp() override { fs::create_directory(dir_.file("out")); }

    juvtest::TempDir dir_;
    int archives_ = 0;
};

}  // namespace

TEST_F(ZipFileTest, ExtractsOnlyTheExpectedFileAsAPrivateRegularFile) {
    const std::string archive = Archive({"file:README=read me", "dir:docs/", "file:docs/juvelane=not this one",
                                         "dos:juvelane.bak=old", "file:juvelane=#!/bin/sh\necho new\n"});
    // Beside the wanted entry sit a README, a docs folder holding a file of the same name, and a
    // backup. Only the top-level entry named exactly "juvelane" may be written.
    ExtractZipEntry(archive, "juvelane", Target(), kLimit);
    EXPECT_EQ(juvtest::ReadText(Target()), "#!/bin/sh\necho new\n");
    EXPECT_EQ(juvtest::FileMode(Target()), 0600u);  // the archive's 0755 is not taken
    // One entry in out/ proves that no folder or other entry was written beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.file("out")), fs::directory_iterator()), 1);

    // Exactly the limit is taken; a file made on DOS is a regular file.
    fs::remove(Target());
    // The target is removed before each new extraction, so each one starts with no file there.
    ExtractZipEntry(Archive({"zeros:juvelane=4096"}), "juvelane", Target(), kLimit);
    EXPECT_EQ(fs::file_size(Target()), kLimit);
    fs::remove(Target());
    ExtractZipEntry(Archive({"dos:juvelane=from DOS"}), "juvelane", Target(), kLimit);
    EXPECT_EQ(juvtest::ReadText(Target()), "from DOS");
}

TEST_F(ZipFileTest, RefusesAHostileOrDamagedArchiveWhole) {
    juvtest::WriteFile(dir_.file("not.zip"), juvtest::AsBytes("PK but not an archive"));
    const std::string good = "file:juvelane=new";
    // Each case pairs an archive with a text that must appear in the ArchiveError message. Some
    // texts are whole messages, others only a part.
    const struct {
        std::string archive;
        std::string message;
    } cases[] = {
        {Archive({good, "file:../x=escape"}), "names a file outside its folder: \"../x\""},
        {Archive({good, "file:docs/../../x=escape"}), "outside its folder"},
        {Archive({good, "file:/etc/x=absolute"}), "outside its folder"},
        {Archive({good, "file:..\\x=backslash"}), "outside its folder"},
        {Archive({good, "link:lib=/usr/lib"}), "holds a link or a special file: \"lib\""},
        {Archive({"link:juvelane=/bin/sh"}), "holds a link or a special file: \"juvelane\""},
        {Archive({"file:juvelane.exe=other name"}), "lacks the file: \"juvelane\""},
        {Archive({good, "file:juvelane=second"}), "cannot be opened"},  // which one would be taken?
        {Archive({"zeros:juvelane=4097"}), "holds a file larger than allowed"},
        {Archive({"dir:juvelane/", "file:juvelane/x=in a folder"}), "lacks the file"},
        {Archive({"dir:juvelane"}), "holds a folder in place of the file"},
        {dir_.file("not.zip"), "cannot be opened"},
        {dir_.file("missing.zip"), "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ExtractZipEntry(c.archive, "juvelane", Target(), kLimit);
            ADD_FAILURE() << "extracted";
        } catch (const ArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // symlink_status sees a link itself, even a dangling one, so this holds only when nothing
        // at all sits at the target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(Target())));
        // Entries such as "../x" resolved from out/ would land at dir_/x, which must not exist
        // after any refusal.
        EXPECT_FALSE(fs::exists(dir_.file("x")));
    }
}

// A link is planted at the target, pointing to a file outside. The extraction must throw, and both
// the file and the link must stay as they were.
TEST_F(ZipFileTest, NeverWritesThroughALinkAtTheTarget) {
    juvtest::WriteFile(dir_.file("outside"), juvtest::AsBytes("keep me"));
    fs::create_symlink(dir_.file("outside"), Target());
    EXPECT_THROW(ExtractZipEntry(Archive({"file:juvelane=new"}), "juvelane", Target(), kLimit), ArchiveError);
    EXPECT_EQ(juvtest::ReadText(dir_.file("outside")), "keep me");
    EXPECT_TRUE(fs::is_symlink(Target()));  // left as it was, not removed by the refusal
}

}  // namespace JUV_TEST_FILE
