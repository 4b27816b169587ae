#include "mail/DraftAttachments.h"

#include <gtest/gtest.h>

#include <filesystem>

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
const std::string kSubject = "plan";

// What happened to a container of the stored draft.
enum class Damage { Missing, Unreadable };

class DraftAttachmentsTest : public MailTest {
protected:
    DraftAttachmentsTest() : drafts_(*parameters_, *store_) { Person(kAlice); }

    // A draft of alice's with three files (file0.txt ... "attached " + index + " of plan"), saved and
    // loaded back as Modify loads it.
    void NewDraft() {
        folders_.clear();
        drafts_.Insert(ProgramMail({kAlice, {kAlice}, kSubject, 3}));
        ASSERT_EQ(drafts_.GetError(), 0) << drafts_.GetErrorMessage();
        draft_ = drafts_.Load(drafts_.Count(kAlice) - 1, kAlice, kSalt);
        ASSERT_EQ(draft_->GetError(), 0) << draft_->GetErrorMessage();
        ASSERT_EQ(draft_->GetAttachments().size(), 3u);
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
    EXPECT_EQ(taken.failure, "");
    ASSERT_EQ(folders_.size(), 3u);
    std::vector<std::string> expected;
    for (size_t i = 0; i < 3; ++i) expected.push_back(folders_[i] + "file" + std::to_string(i) + ".txt");
    ASSERT_EQ(taken.files, expected);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(juvtest::ReadText(taken.files[i]), "attached " + std::to_string(i) + " of " + kSubject);
    for (const std::string& folder : folders_)
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no container left";
}

// A missing container and one that cannot be decrypted are left out, each with its text, whichever comes
// first being the one given; the good file still comes back, and every folder made is the caller's.
TEST_F(DraftAttachmentsTest, FilesThatFailAreLeftOutAndTheFirstFailureIsGiven) {
    const std::string missing = GetErrorText(kEmailFileMissing);
    const std::string unreadable = GetErrorText(kContainerMagic);
    ASSERT_NE(missing, unreadable);
    struct Case {
        Damage first, second;
        std::string failure;
    };
    const std::vector<Case> cases = {{Damage::Missing, Damage::Unreadable, missing},
                                     {Damage::Unreadable, Damage::Missing, unreadable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        NewDraft();
        Harm(0, c.first);
        Harm(1, c.second);
        const DraftFiles taken = Decrypt();
        EXPECT_EQ(taken.failure, c.failure);
        ASSERT_EQ(folders_.size(), 3u);
        ASSERT_EQ(taken.files, std::vector<std::string>{folders_[2] + "file2.txt"});
        EXPECT_EQ(juvtest::ReadText(taken.files[0]), "attached 2 of " + kSubject);
    }
}

// A name that cannot be given back leaves the file under its decrypted container's name.
TEST_F(DraftAttachmentsTest, AFileWhoseNameIsTakenKeepsItsPlainName) {
    NewDraft();
    nameTaken_ = true;
    const DraftFiles taken = Decrypt();
    EXPECT_EQ(taken.failure, "");
    ASSERT_EQ(taken.files.size(), 3u);
    const std::string container = draft_->GetAttachments().at(2);
    ASSERT_EQ(taken.files[2], folders_[2] + container.substr(0, container.size() - 4));
    EXPECT_EQ(juvtest::ReadText(taken.files[2]), "attached 2 of " + kSubject);
}

}  // namespace

}  // namespace JUV_TEST_FILE
