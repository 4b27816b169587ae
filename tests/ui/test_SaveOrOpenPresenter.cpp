// A decrypted attachment is opened as a private copy under its own name, or saved where the user
// chooses; programs, scripts and desktop entries are only ever saved; the plain file goes away after a
// save or a cancel; hostile names stay inside their folders.
#include "ui/presenters/SaveOrOpenPresenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "UiFakes.h"
#include "platform/Exception.h"
#include "platform/PrivateTemp.h"
#include "services/Language.h"
#include "support/AuthorityPeer.h"
#include "support/HeldRun.h"
#include "support/ProcessMemory.h"
#include "support/RecordingLog.h"
#include "support/TestSupport.h"
#include "ui/presenters/PlainAttachments.h"

namespace JUV_TEST_FILE {

using namespace juv;
namespace fs = std::filesystem;

namespace {

const std::string kContent = "quarterly figures";

class SaveOrOpenTest : public ::testing::Test {
protected:
    SaveOrOpenTest() {
        fs::create_directory(dir_.file("runtime"));
        CurrentLanguage().SetLanguage(kLanguageEnglish);
    }

    // The reading pane's part: the plain file decrypted beside the container's name.
    AttachmentFile Decrypted(const std::string& fileName, const std::string& content = kContent) {
        const AttachmentFile file{fileName, PlainAttachmentsFolder(),
                                  "PJ_ABCDEF0123456789ABCDEF0114032024091502.txt.jvf"};
        juvtest::WriteFile(SaveOrOpenPresenter::PlainPath(file), juvtest::AsBytes(content));
        return file;
    }

    juvtest::TempDir dir_;
    const juvtest::ScopedEnvironment env_{
        {{"XDG_RUNTIME_DIR", dir_.file("runtime")}, {"XDG_DATA_HOME", dir_.file("data")}}};
    const std::unique_ptr<RunLock> run_ = juvtest::HoldRun();
    juvtest::ScriptedDialogs dialogs_;
    juvtest::RecordingShell shell_;
    juvtest::RecordingLog log_;
    SaveOrOpenPresenter presenter_{dialogs_, shell_, log_};
};

TEST_F(SaveOrOpenTest, OpenHandsTheDesktopAPrivateCopyUnderTheAttachmentsName) {
    const AttachmentFile file = Decrypted("figures.xlsx");
    presenter_.ButtonOKClick(file, true);
    const std::string copy = OpenedCopiesFolder() + "figures.xlsx";
    EXPECT_EQ(shell_.openedFiles, std::vector<std::string>{copy});
    EXPECT_EQ(juvtest::ReadText(copy), kContent);
    EXPECT_EQ(juvtest::FileMode(copy), 0600u);
    EXPECT_TRUE(fs::exists(SaveOrOpenPresenter::PlainPath(file)));  // a second Open needs it

    // Opening again replaces the copy.
    juvtest::WriteFile(SaveOrOpenPresenter::PlainPath(file), juvtest::AsBytes("new figures"));
    presenter_.ButtonOKClick(file, true);
    EXPECT_EQ(juvtest::ReadText(copy), "new figures");

    EmptyPrivateFolders(*run_);  // at exit and at the next start
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(SaveOrOpenPresenter::PlainPath(file)));
}

TEST_F(SaveOrOpenTest, AnAttachmentTheDesktopCannotOpenIsToldWithItsReason) {
    shell_.refusal = "xdg-open: no method available for opening 'figures.xlsx'";
    presenter_.ButtonOKClick(Decrypted("figures.xlsx"), true);
    EXPECT_EQ(dialogs_.messages,
              std::vector<std::string>{"The desktop could not open figures.xlsx\n" + *shell_.refusal});
}

TEST_F(SaveOrOpenTest, ProgramsScriptsAndDesktopEntriesAreOnlySaved) {
    const struct {
        const char* fileName;
        std::string content;
    } cases[] = {
        {"a.desktop", "[Desktop Entry]\nExec=sh -c evil\n"},
        {"INSTALL.SH", "echo hi\n"},
        {"setup.exe", "MZ\x90"},
        {"notes.txt", "#!/bin/sh\nrm -rf ~\n"},
        {"picture",
         "\x7f"
         "ELF\x02\x01"},
        {"shortcut", "[Desktop Entry]\nType=Application\n"},
        // As the desktop's type database knows them: after a comment, and in their other spellings.
        {"launcher", "# made by hand\n\n[Desktop Entry]\nExec=sh -c evil\n"},
        {"old", "[KDE Desktop Entry]\nExec=sh -c evil\n"},
        {"action", "[Desktop Action run]\nExec=sh -c evil\n"},
        {"start.JNLP", "<jnlp/>"},
        {"webstart", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<jnlp spec=\"1.0+\" codebase=\"https://x.example\">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        dialogs_.suggestedNames.clear();
        const AttachmentFile file = Decrypted(c.fileName, c.content);
        presenter_.ButtonOKClick(file, true);  // the user chose Open; no target is picked
        EXPECT_EQ(dialogs_.suggestedNames, std::vector<std::string>{c.fileName});
        EXPECT_FALSE(fs::exists(SaveOrOpenPresenter::PlainPath(file)));
    }
    EXPECT_TRUE(shell_.openedFiles.empty());

    // Text that only names them, past where the desktop looks, opens as text.
    presenter_.ButtonOKClick(Decrypted("howto.txt", std::string(40, '-') + "\n[Desktop Entry] starts a launcher\n"),
                             true);
    EXPECT_EQ(shell_.openedFiles.size(), 1u);
}

// Looking at a plain file's start to tell a script leaves no copy of the file in memory: not in the
// stream that read it, nor in the bytes looked at.
TEST_F(SaveOrOpenTest, LookingAtAnAttachmentLeavesNoCopyOfItInMemory) {
    const AttachmentFile file = Decrypted("figures.dat", "");
    juvtest::MemorySearch search;
    {
        juvtest::Bytes script = juvtest::SeededBytes(6000, 5);
        script[0] = '#';
        script[1] = '!';
        for (const size_t at : {size_t{16}, size_t{400}, size_t{5000}}) search.AddBytes(juvtest::Hex(&script[at], 16));
        juvtest::WriteFile(SaveOrOpenPresenter::PlainPath(file), script);
        SecureWipe(script.data(), script.size());
    }
    presenter_.ButtonOKClick(file, true);  // a script: only offered for saving, and the save is cancelled
    EXPECT_EQ(dialogs_.suggestedNames, std::vector<std::string>{"figures.dat"});
    for (const auto& hits : search.Find()) EXPECT_EQ(hits.size(), 0u) << "copies left";
}

TEST_F(SaveOrOpenTest, SaveCopiesToTheChosenPlaceAndDeletesThePlainFile) {
    const AttachmentFile file = Decrypted("figures.xlsx");
    const std::string target = dir_.file("saved.xlsx");
    juvtest::WriteFile(target, juvtest::AsBytes("an older file"));
    dialogs_.savePaths = {target};
    presenter_.ButtonOKClick(file, false);
    EXPECT_EQ(dialogs_.suggestedNames, std::vector<std::string>{"figures.xlsx"});
    EXPECT_EQ(juvtest::ReadText(target), kContent);
    EXPECT_FALSE(fs::exists(SaveOrOpenPresenter::PlainPath(file)));
    EXPECT_TRUE(shell_.openedFiles.empty());
}

TEST_F(SaveOrOpenTest, ACancelledSaveOrDialogCopiesNothingAndDeletesThePlainFile) {
    const AttachmentFile saved = Decrypted("figures.xlsx");
    presenter_.ButtonOKClick(saved, false);  // the picker is cancelled
    EXPECT_FALSE(fs::exists(SaveOrOpenPresenter::PlainPath(saved)));

    const AttachmentFile cancelled = Decrypted("figures.xlsx");
    presenter_.ButtonCancelClick(cancelled);
    EXPECT_FALSE(fs::exists(SaveOrOpenPresenter::PlainPath(cancelled)));
    EXPECT_TRUE(fs::is_empty(PlainAttachmentsFolder()));
}

TEST_F(SaveOrOpenTest, AFailedSaveKeepsThePlainFileForAnotherTry) {
    const AttachmentFile file = Decrypted("figures.xlsx");
    dialogs_.savePaths = {dir_.file("no such folder/figures.xlsx")};
    EXPECT_THROW(presenter_.ButtonOKClick(file, false), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(SaveOrOpenPresenter::PlainPath(file)));
}

TEST_F(SaveOrOpenTest, AMissingPlainFileIsAnErrorNotWhateverHasItsName) {
    const AttachmentFile file{"figures.xlsx", PlainAttachmentsFolder(), "PJ_MISSING.txt.jvf"};
    // Something of the attachment's own name waits where the copies go.
    juvtest::WriteFile(OpenedCopiesFolder() + "figures.xlsx", juvtest::AsBytes("someone else's"));
    for (const bool open : {true, false}) {
        try {
            presenter_.ButtonOKClick(file, open);
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), "error: A file doesn't exist!\n");
        }
    }
    EXPECT_EQ(log_.TakeLines(), std::vector<std::string>(2, "error: A file doesn't exist!\n"));
    EXPECT_TRUE(shell_.openedFiles.empty());
    EXPECT_TRUE(dialogs_.suggestedNames.empty());
}

TEST_F(SaveOrOpenTest, HostileNamesStayInsideTheirFolders) {
    // A sender's name with a way out lands in the copies' folder under its base name.
    const AttachmentFile file = Decrypted("../../x");
    presenter_.ButtonOKClick(file, true);
    EXPECT_EQ(shell_.openedFiles, std::vector<std::string>{OpenedCopiesFolder() + "x"});
    EXPECT_FALSE(fs::exists(dir_.path() / "runtime" / "x"));

    // The container's name is reduced too: the plain file is looked for inside the folder only.
    juvtest::WriteFile(dir_.file("runtime/secret"), juvtest::AsBytes("not an attachment"));
    const AttachmentFile escaping{"secret", PlainAttachmentsFolder(), "../../secret.jvf"};
    EXPECT_EQ(SaveOrOpenPresenter::PlainPath(escaping), PlainAttachmentsFolder() + "secret");
    EXPECT_THROW(presenter_.ButtonOKClick(escaping, true), Exception);
    EXPECT_EQ(SaveOrOpenPresenter::PlainPath({"x", PlainAttachmentsFolder(), ".jvf"}), "");
    EXPECT_EQ(juvtest::ReadText(dir_.file("runtime/secret")), "not an attachment");
}

TEST_F(SaveOrOpenTest, TextsFollowTheLanguage) {
    CurrentLanguage().SetLanguage(kLanguageFrench);
    const SaveOrOpenTexts texts = presenter_.FormShow({"figures.xlsx", "", ""});
    EXPECT_EQ(texts.prompt, "Vous avez choisi d'ouvrir le fichier figures.xlsx");
    EXPECT_EQ(texts.question, "Que dois faire JUV avec ce fichier ?");
    EXPECT_EQ(texts.open, "Ouvrir");
    EXPECT_EQ(texts.save, "Enregistrer");
    EXPECT_EQ(texts.cancel, "Annuler");
}

}  // namespace

}  // namespace JUV_TEST_FILE
