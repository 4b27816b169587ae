// The export box: the checked identifiers' certificates in the order of checking, into the chosen
// folder or the user's home folder.
#include "ui/presenters/ExportCertificateBoxPresenter.h"

#include <gtest/gtest.h>

#include "CertificateFixture.h"
#include "platform/LineFile.h"
#include "services/ErrorManagement.h"

namespace JUV_TEST_FILE {

using namespace certdialogs;

namespace {

// Builds the export box over the fixture's certificate store, dialog host and parameters.
class ExportBoxTest : public CertificateDialogTest {
protected:
    ExportBoxTest() : box_(*store_, dialogs_, *parameters_) {}

    // ReadLineFile returns false on success, so a failed read is reported with its path and yields
    // no lines.
    std::vector<std::string> Lines(const std::string& path) const {
        std::vector<std::string> lines;
        EXPECT_FALSE(ReadLineFile(path, lines)) << path;
        return lines;
    }

    ExportCertBoxPresenter box_;
};

}  // namespace

TEST_F(ExportBoxTest, TheCheckedCertificatesInTheOrderOfChecking) {
    const Identity alice = AddCorrespondentWithContact("alice@example.test");
    const Identity bob = AddCorrespondentWithContact("bob@example.test");
    const std::string folder = dir_.file("out");
    std::filesystem::create_directories(folder);

    // The identifiers are given as bob then alice. The file keeps that order after its "BEGIN"
    // line, one ToString(true) line per certificate.
    box_.OKExportCertButtonClick({bob.Uid(), alice.Uid()}, folder, "chosen.txt");

    EXPECT_EQ(Lines(folder + "/chosen.txt"),
              (std::vector<std::string>{"BEGIN", bob.cert->ToString(true), alice.cert->ToString(true)}));
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{"The certificate(s) has/have been correctly exported"});
}

TEST_F(ExportBoxTest, WithoutAFolderTheFileGoesToTheHomeFolderNotTheWorkingOne) {
    const Identity alice = AddCorrespondentWithContact("alice@example.test");
    const std::string home = dir_.file("home");
    std::filesystem::create_directories(home);
    // HOME points at a temporary folder for this test only.
    const juvtest::ScopedEnvironment environment({{"HOME", home}});

    box_.OKExportCertButtonClick({alice.Uid()}, "", "mine.txt");

    EXPECT_EQ(Lines(home + "/mine.txt"), (std::vector<std::string>{"BEGIN", alice.cert->ToString(true)}));
    // Nothing is written into the working directory.
    EXPECT_FALSE(std::filesystem::exists("mine.txt"));
}

TEST_F(ExportBoxTest, RefusalsWriteNothingAndSayNothingWorked) {
    const Identity alice = AddCorrespondentWithContact("alice@example.test");
    const Identity stranger = MakeIdentity("stranger@example.test");  // never stored
    const std::string folder = dir_.file("out");
    std::filesystem::create_directories(folder);
    const struct {
        const char* name;
        std::vector<std::string> uids;
        std::string fileName, refusal;
    } cases[] = {
        {"no file name", {alice.Uid()}, "", "Enter the name of the file"},
        {"an identifier whose certificate is not stored",
         {alice.Uid(), stranger.Uid()},
         "list.txt",
         GetErrorText(-3)},  // the file that does not open
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal is raised as text. The folder stays empty even when the first identifier's
        // certificate is stored, so no partial file remains, and no success message is shown.
        EXPECT_EQ(RaisedText([&] { box_.OKExportCertButtonClick(c.uids, folder, c.fileName); }), c.refusal);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        EXPECT_TRUE(dialogs_.messages.empty());
    }
}

}  // namespace JUV_TEST_FILE
