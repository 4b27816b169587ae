// What the start does with the record of an installation it cannot decide or that names more than the
// installation made: it changes nothing it cannot judge, and removes only a copy that is still the
// earlier file itself.
#include "ui/presenters/InstallationRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "PasswordTest.h"
#include "platform/Exception.h"

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

class InstallationRecordTest : public juvtest::PasswordTest {
protected:
    InstallationRecordTest() { Install("secret"); }

    std::string Parameters() const { return world_.parameters->GetParametersDir(); }
    std::string MasterUid() const { return juvtest::OwnRowIds(world_.Folder("JUVCert"), "JUVCert").at(0); }
    static void WriteRecord(const std::string& path, const std::string& text) {
        juvtest::WriteFile(path, juvtest::AsBytes(text));
    }
};

}  // namespace

// A record that does not read, among them copies no installation names so (the original itself, another
// file, a date of 13 digits), each the same file as its original, or a master store whose table does not
// read or had to be made anew: the start throws, and every file stays, the originals and the records with
// them.
TEST_F(InstallationRecordTest, WhatCannotBeDecidedStaysAsItIs) {
    const std::string database = world_.Folder("JUVCert") + "certificateslist.db";
    const std::string copy = "juv_accounts_01012030000000.txt";
    std::filesystem::create_hard_link(Parameters() + "juv_accounts.txt", Parameters() + copy);
    // The settings file's name in the dated form of the copies.
    const std::filesystem::path settingsFile = world_.parameters->GetSettingsFile();
    const std::string settings = settingsFile.filename().string(), shortDate = "Recover_0101203000000.txt";
    const std::string settingsCopy = settingsFile.stem().string() + "_01012030000000" +
                                     settingsFile.extension().string();
    std::filesystem::create_hard_link(Parameters() + settings, Parameters() + settingsCopy);
    std::filesystem::create_hard_link(Parameters() + "Recover.txt", Parameters() + shortDate);
    // The record of an identity still in the table: the installation is undone, its copies with it.
    const auto undoing = [this](const std::string& line) { return "identity " + MasterUid() + "\r\n" + line + "\r\n"; };
    WriteRecord(InstallationRecord::StagedRecord(), "sealed\r\nParameters/juv_accounts.txt\r\n");
    WriteRecord(Parameters() + "juv_accounts.txt.new", "staged");
    const std::string readable = "identity " + MasterUid() + "\r\ncopy " + copy + " juv_accounts.txt\r\n";
    const std::function<void()> intact = [] {};
    const struct {
        const char* what;
        std::string record;
        std::function<void()> spoil;  // the master store's database
    } cases[] = {
        {"a line of more words", "identity " + MasterUid() + " more\r\n", intact},
        {"an unknown word", "identities " + MasterUid() + "\r\n", intact},
        {"a copy outside the folder", "copy ../" + copy + " juv_accounts.txt\r\n", intact},
        {"a copy named as its original", undoing("copy Recover.txt Recover.txt"), intact},
        {"a copy of a file no installation copies", undoing("copy " + settingsCopy + " " + settings), intact},
        {"a copy whose date has 13 digits", undoing("copy " + shortDate + " Recover.txt"), intact},
        {"the table unreadable", readable,
         [&] { juvtest::WriteFile(database, juvtest::AsBytes(std::string(4096, 'x'))); }},
        {"the table gone", readable, [&] { juvtest::RunSqlite3(database, "DROP TABLE JUVCert;"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRecord(InstallationRecord::Path(), c.record);
        const auto before = juvtest::DataState(GetAppDataRoot());
        const juvtest::Bytes rows = juvtest::ReadFile(database);
        c.spoil();
        EXPECT_THROW(RecoverInstallation(), Exception);
        juvtest::WriteFile(database, rows);
        EXPECT_EQ(juvtest::Changes(before, GetAppDataRoot()), std::vector<std::string>{});
    }
}

// An installation undone (its identity's commit never made): its staged file goes, and of the copies the
// record names only the one that is still the earlier file goes; a file of that name that is another file
// stays, as the earlier file does. A record killed as it was made, empty, just goes, with what the kill
// left of its write.
TEST_F(InstallationRecordTest, AnUndoneInstallationRemovesOnlyTheCopiesThatAreStillTheEarlierFiles) {
    // The second copy of its second, as an installation names it when the first name is taken.
    const std::string linked = "Recover_01012030000000_2.txt", other = "juv_accounts_01012030000000.txt";
    std::filesystem::create_hard_link(Parameters() + "Recover.txt", Parameters() + linked);
    WriteRecord(Parameters() + other, "another file");
    WriteRecord(InstallationRecord::StagedRecord(), "sealed\r\nParameters/juv_accounts.txt\r\n");
    WriteRecord(Parameters() + "juv_accounts.txt.new", "staged");
    WriteRecord(InstallationRecord::Path(), "identity " + MasterUid() + "\r\ncopy " + linked + " Recover.txt\r\ncopy " +
                                                other + " juv_accounts.txt\r\n");
    const std::string recovery = juvtest::ReadText(Parameters() + "Recover.txt");
    RecoverInstallation();
    EXPECT_FALSE(std::filesystem::exists(Parameters() + linked));
    EXPECT_EQ(juvtest::ReadText(Parameters() + other), "another file");
    EXPECT_EQ(juvtest::ReadText(Parameters() + "Recover.txt"), recovery);
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});

    WriteRecord(InstallationRecord::Path(), "");
    const std::string cutShort = GetAppDataRoot() + "/JUV/.juvtmp-Xk3q9Z";
    WriteRecord(cutShort, "identity " + MasterUid());
    const auto before = juvtest::DataState(GetAppDataRoot());
    RecoverInstallation();
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
    EXPECT_EQ(juvtest::Changes(before, GetAppDataRoot()),
              (std::vector<std::string>{"- " + cutShort, "- " + InstallationRecord::Path()}));
}

}  // namespace JUV_TEST_FILE
