#include "mail/DraftAttachments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "MailFixture.h"
#include "mail/Email.h"
#include "pki/ContainerHeader.h"
#include "services/ErrorManagement.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace mailtest;
namespace fs = std::filesystem;

namespace {

const std::string kAlice = "alice@example.org";
const std::string kBob = "bob@example.org";
const std::string kCarol = "carol@example.org";
const std::string kSubject = "plan";

// What happened to a container of the stored draft.
enum class Damage { Missing, Unreadable };

class DraftAttachmentsTest : public MailTest {
protected:
    DraftAttachmentsTest() : drafts_(*parameters_, *store_) {
        for (const std::string& person : {kAlice, kBob, kCarol}) Person(person);
    }

    // A draft of alice's to bob with three files (file0.txt ... "attached " + index + " of plan") and the
    // caller's, saved and loaded back as Modify loads it.
    void NewDraft(const std::vector<std::string>& attached = {}) {
        folders_.clear();
        drafts_.Insert(
            ProgramMail({.from = kAlice, .to = {kBob}, .subject = kSubject, .files = 3, .attached = attached}));
        ASSERT_EQ(drafts_.GetError(), 0) << drafts_.GetErrorMessage();
        draft_ = drafts_.Load(drafts_.Count(kAlice) - 1, kAlice, kSalt);
        ASSERT_EQ(draft_->GetError(), 0) << draft_->GetErrorMessage();
        ASSERT_EQ(draft_->GetAttachments().size(), 3 + attached.size());
    }
    void Harm(size_t index, Damage damage) {
        const std::string container = drafts_.GetFolder(*draft_) + draft_->GetAttachments().at(index);
        if (damage == Damage::Missing) fs::remove(container);
        if (damage == Damage::Unreadable) juvtest::WriteFile(container, juvtest::SeededBytes(600, index));
    }
    DraftFiles Decrypt() {
        return DecryptDraftFiles(drafts_, *draft_, *store_, *parameters_, [this] {
            folders_.push_back(dir_.file("copies/" + std::to_string(folders_.size())) + "/");
            fs::create_directories(folders_.back());
            if (nameTaken_) fs::create_directories(folders_.back() + "file2.txt/taken");
            return folders_.back();
        });
    }

    TDraftsEmailMan drafts_;
    std::unique_ptr<TEmail> draft_;
    std::vector<std::string> folders_;
    bool nameTaken_ = false;
};

// Each file decrypted into a folder of its own under the name it was attached with.
TEST_F(DraftAttachmentsTest, EachFileComesBackUnderItsOwnNameInAFolderOfItsOwn) {
    NewDraft();
    const DraftFiles taken = Decrypt();
    EXPECT_TRUE(taken.failed.empty());
    ASSERT_EQ(folders_.size(), 3u);
    std::vector<std::string> expected;
    for (size_t i = 0; i < 3; ++i) expected.push_back(folders_[i] + "file" + std::to_string(i) + ".txt");
    ASSERT_EQ(taken.files, expected);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(juvtest::ReadText(taken.files[i]), "attached " + std::to_string(i) + " of " + kSubject);
    for (const std::string& folder : folders_)
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no container left";
}

// What a failed file is told with: its container, its name, its text, and whether its container is there.
std::vector<std::string> Told(const FailedDraftFile& file) {
    return {file.container, file.name, file.failure, file.stored ? "stored" : "gone"};
}

// A missing container and one that cannot be decrypted are left out and told in the draft's order, each
// with its text, named by its container (which told no name); the good file still comes back, and
// every folder made is the caller's.
TEST_F(DraftAttachmentsTest, FilesThatFailAreLeftOutAndToldEachWithItsText) {
    const std::string missing = GetErrorText(kEmailFileMissing);
    const std::string unreadable = GetErrorText(kContainerMagic);
    for (const auto& [first, second] :
         {std::pair(Damage::Missing, Damage::Unreadable), std::pair(Damage::Unreadable, Damage::Missing)}) {
        SCOPED_TRACE(first == Damage::Missing ? "missing first" : "unreadable first");
        NewDraft();
        Harm(0, first);
        Harm(1, second);
        const DraftFiles taken = Decrypt();
        std::vector<std::vector<std::string>> told;
        for (const FailedDraftFile& file : taken.failed) told.push_back(Told(file));
        std::vector<std::vector<std::string>> expected;
        for (const auto& [index, damage] : {std::pair(0, first), std::pair(1, second)}) {
            const std::string container = draft_->GetAttachments().at(size_t(index));
            expected.push_back(damage == Damage::Missing
                                   ? std::vector<std::string>{container, container, missing, "gone"}
                                   : std::vector<std::string>{container, container, unreadable, "stored"});
        }
        EXPECT_EQ(told, expected);
        ASSERT_EQ(folders_.size(), 3u);
        ASSERT_EQ(taken.files, std::vector<std::string>{folders_[2] + "file2.txt"});
        EXPECT_EQ(juvtest::ReadText(taken.files[0]), "attached 2 of " + kSubject);
    }
}

// A full disk is not taken for a missing file: a container that cannot be copied out is told with the
// output's failure and is still stored. Once the container told the file's name, as when the plain file
// cannot be written, the file is named by it.
TEST_F(DraftAttachmentsTest, AFullDiskIsToldAsSuchAndTheFileNamedOnceTheContainerToldItsName) {
    const std::string big = dir_.file("big.bin");
    juvtest::WriteFile(big, juvtest::Bytes(200000, 'j'));  // a small container, a big plain file
    NewDraft({big});
    const std::vector<std::string>& containers = draft_->GetAttachments();
    struct Case {
        const char* name;
        uint64_t limit;
        std::vector<std::vector<std::string>> told;
    };
    const std::vector<Case> cases = {
        {"no container copied",
         100,
         {{containers[0], containers[0], GetErrorText(kContainerCreate), "stored"},
          {containers[1], containers[1], GetErrorText(kContainerCreate), "stored"},
          {containers[2], containers[2], GetErrorText(kContainerCreate), "stored"},
          {containers[3], containers[3], GetErrorText(kContainerCreate), "stored"}}},
        {"the big plain file not written",
         64 * 1024,
         {{containers[3], "big.bin", GetErrorText(kContainerDecompress), "stored"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<juvtest::FileSizeLimit> full(c.limit);
        const DraftFiles taken = Decrypt();
        full.reset();
        std::vector<std::vector<std::string>> told;
        for (const FailedDraftFile& file : taken.failed) told.push_back(Told(file));
        EXPECT_EQ(told, c.told);
    }
}

// A stored container opens as any sender it has an entry for: the draft's sender and its recipients,
// not a stranger to it, nor a sender without a certificate; a file that is no container opens as none.
TEST_F(DraftAttachmentsTest, AContainerOpensAsTheSendersItWasMadeFor) {
    NewDraft();
    const std::string container = drafts_.GetFolder(*draft_) + draft_->GetAttachments().at(0);
    const std::string junk = dir_.file("junk.jvf");
    juvtest::WriteFile(junk, juvtest::SeededBytes(1000, 3));
    struct Case {
        std::string path, sender;
        bool opens;
    };
    const std::vector<Case> cases = {{container, kAlice, true},
                                     {container, kBob, true},
                                     {container, kCarol, false},
                                     {container, "nobody@example.org", false},
                                     {junk, kAlice, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " as " + c.sender);
        EXPECT_EQ(OpensAsSender(c.path, c.sender, *store_), c.opens);
    }
}

// A name that cannot be given back leaves the file under its decrypted container's name.
TEST_F(DraftAttachmentsTest, AFileWhoseNameIsTakenKeepsItsPlainName) {
    NewDraft();
    nameTaken_ = true;
    const DraftFiles taken = Decrypt();
    EXPECT_TRUE(taken.failed.empty());
    ASSERT_EQ(taken.files.size(), 3u);
    const std::string container = draft_->GetAttachments().at(2);
    ASSERT_EQ(taken.files[2], folders_[2] + container.substr(0, container.size() - 4));
    EXPECT_EQ(juvtest::ReadText(taken.files[2]), "attached 2 of " + kSubject);
}

}  // namespace

}  // namespace JUV_TEST_FILE
