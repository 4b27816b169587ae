// The first start against the local authority server: everything the installation sets up, its
// refusals, an installation over an earlier one whose settings file is gone setting that one's files
// aside, and an installation that fails or is killed at any point leaving every file as it was or a
// state the next start finishes or installs again.
#include "ui/presenters/InstallPresenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <utility>

#include "PasswordTest.h"
#include "crypto/AES.h"
#include "pki/Encrypt.h"
#include "platform/StagedFiles.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "testing/SqliteFlushes.h"
#include "ui/presenters/ChangePasswordPresenter.h"
#include "ui/presenters/SharedObjects.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::RaisedText;

namespace {

const std::string kPassword = "Mot de passe été";
const std::string kEmail = "alice@example.test";
const std::string kAccount = "work@example.test";

// What opens with a password.
struct Opens {
    bool hash, masterKey, accountsFile, recoveryLine;
    bool operator==(const Opens&) const = default;
};
constexpr Opens kEverything{true, true, true, true};
constexpr Opens kNothing{false, false, false, false};

// Whether the file, decrypted with the key as the program's reader does, holds nothing.
bool ReadsAsNoAccount(const juvtest::Bytes& file, const juvtest::Bytes& key) {
    juvtest::Bytes plain(file.size());
    uint32_t length = 0;
    return !file.empty() &&
           AESDecryptBuffer(file.data(), static_cast<uint32_t>(file.size()), plain.data(), &length, key.data(), 256, 1,
                            nullptr, 1, kAESModeCBC) == 0 &&
           length == 0;
}

// The changes under the data root since `before`, less the key and certificate files of one identity
// added to the master store's archive, which the undoing of a failed installation moves there; and
// whether there were such.
std::pair<std::vector<std::string>, bool> ChangesButAnArchivedIdentity(
    const std::map<std::string, std::string>& before) {
    const std::string added = "+ " + GetAppDataRoot() + "/JUV/JUVArchives/";
    std::vector<std::string> changes = juvtest::Changes(before, GetAppDataRoot());
    for (const std::string& key : changes) {
        if (!key.starts_with(added) || !key.ends_with(".priv")) continue;
        const std::string certificate = key.substr(0, key.size() - 4) + "pub";
        if (std::find(changes.begin(), changes.end(), certificate) == changes.end()) continue;
        std::erase(changes, std::string(key));
        std::erase(changes, certificate);
        return {changes, true};
    }
    return {changes, false};
}

// How the settings file of a complete installation went missing.
enum class SettingsGone { Removed, DanglingLink };

// The bytes of every file under the folder, and of those whose name ends with the suffix.
std::set<std::string> FileBytesUnder(const std::string& folder, const std::string& suffix = "") {
    std::set<std::string> held;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().string().ends_with(suffix))
            held.insert(juvtest::ReadText(entry.path().string()));
    return held;
}

// The names of the files of the Parameters folder named as the copies of an earlier file are named:
// the name before its extension, "_", the date as ddmmyyyyhhmmss, maybe more, and the extension.
std::vector<std::string> DatedCopyNames(juvtest::PasswordWorld& world, const std::string& stem) {
    std::vector<std::string> names;
    const std::regex name(stem + "_[0-9]{14}.*\\.txt");
    for (const auto& entry : std::filesystem::directory_iterator(world.parameters->GetParametersDir()))
        if (std::regex_match(entry.path().filename().string(), name)) names.push_back(entry.path().filename().string());
    return names;
}

// Their bytes.
std::vector<std::string> DatedCopies(juvtest::PasswordWorld& world, const std::string& stem) {
    std::vector<std::string> copies;
    for (const std::string& name : DatedCopyNames(world, stem))
        copies.push_back(juvtest::ReadText(world.parameters->GetParametersDir() + name));
    return copies;
}

// What an earlier installation held: its settings file's bytes, and the bytes of every private key, of
// its accounts file and of its recovery file, which the data root must keep.
struct Earlier {
    std::string settings;
    std::set<std::string> kept;
};

class InstallTest : public juvtest::PasswordTest {
protected:
    InstallTest() { view_.presenter = &presenter_; }

    // What the next start finds: the settings file, whose absence makes it install.
    void ExpectInstalledWith(const std::string& password, const std::string& email) {
        ASSERT_TRUE(SettingsExist());
        EXPECT_TRUE(world_.parameters->IsMasterPassword(password));
        EXPECT_TRUE(world_.master->OpenOwnKeyPair(password, email, world_.Salt()));
        EXPECT_TRUE(world_.parameters->IsSessionValid());
        EXPECT_EQ(world_.parameters->GetSessionPassword().get(), password);
        EXPECT_EQ(world_.AccountsUnder(password), std::vector<std::string>{});
        EXPECT_TRUE(RecoveryLineHolds(password));
    }

    // An installation in the world with the password and the address, the observers told of each step
    // and of each step of its files' change on the disk. Returns the messages it showed.
    static std::vector<std::string> InstallIn(juvtest::PasswordWorld& world, const std::string& password,
                                              const std::string& email,
                                              const InstallPresenter::StepObserver& observer = {},
                                              const StagedFiles::StepObserver& fileObserver = {}) {
        juvtest::FakeInstallView view;
        juvtest::ScriptedDialogs dialogs;
        InstallPresenter presenter(view, world.Services(), dialogs);
        view.presenter = &presenter;
        presenter.SetStepObserver(observer);
        presenter.SetFileStepObserver(fileObserver);
        view.Fill(password, password, email);
        presenter.ButtonOKClick();
        return dialogs.messages;
    }
    // The world's master key files and accounts file, the hash and the recovery line.
    static Opens Under(juvtest::PasswordWorld& world, const std::string& password) {
        TParameters& parameters = *world.parameters;
        return {std::filesystem::exists(parameters.GetSettingsFile()) && parameters.IsMasterPassword(password),
                juvtest::KeyFilesOpen(world.Folder("JUVCert"), password, world.Salt(), parameters),
                world.AccountsUnder(password).has_value(), RecoveryLineHolds(world, password)};
    }
    // Every row of the master identity names its key file, and every key file is named by a row.
    static void ExpectRowsMatchKeyFiles(juvtest::PasswordWorld& world, size_t rows) {
        const std::string folder = world.Folder("JUVCert");
        EXPECT_EQ(juvtest::OwnRowIds(folder, "JUVCert").size(), rows);
        EXPECT_EQ(juvtest::OwnRowIds(folder, "JUVCert"), juvtest::KeyFileIds(folder));
    }

    // A complete installation under kPassword with an account whose certificate has a key file, its
    // settings file then gone as the case says, and a later start.
    static Earlier InstallThenLoseSettings(juvtest::PasswordWorld& world, SettingsGone how = SettingsGone::Removed) {
        InstallIn(world, kPassword, kEmail);
        EXPECT_EQ(
            world.accounts->CreateOwnCertificate("Martin", "Jeanne", kAccount, 0, 2, 0, 0, kPassword, world.Salt()), 0);
        world.SaveAccounts(kPassword, {kAccount});
        const std::string settings = world.parameters->GetSettingsFile();
        Earlier earlier{juvtest::ReadText(settings), FileBytesUnder(GetAppDataRoot(), ".priv")};
        earlier.kept.insert(juvtest::ReadText(world.AccountsFilePath()));
        earlier.kept.insert(juvtest::ReadText(world.parameters->GetParametersDir() + "Recover.txt"));
        std::filesystem::remove(settings);
        if (how == SettingsGone::DanglingLink) std::filesystem::create_symlink(world.Folder("gone") + "x", settings);
        world.Start();
        return earlier;
    }
    // Whether the data root still holds the bytes the earlier installation kept.
    static bool StillHeld(const Earlier& earlier) {
        const std::set<std::string> held = FileBytesUnder(GetAppDataRoot());
        return std::includes(held.begin(), held.end(), earlier.kept.begin(), earlier.kept.end());
    }

    juvtest::FakeInstallView view_;
    juvtest::ScriptedDialogs dialogs_;
    InstallPresenter presenter_{view_, world_.Services(), dialogs_};
};

TEST_F(InstallTest, SetsUpSettingsIdentityRecoverySessionAndAccounts) {
    presenter_.FormCreate();
    EXPECT_EQ(view_.match, PasswordLabel{});
    EXPECT_TRUE(view_.okEnabled);
    const size_t mark = LogMark();
    // The user picks French while the dialog is up, then fills it in.
    presenter_.FormShow();
    view_.language = kLanguageFrench;
    presenter_.ComboBoxLanguageChange();
    view_.Fill(kPassword, kPassword, kEmail);
    EXPECT_EQ(view_.match.text, "LES MOTS DE PASSE CORRESPONDENT");
    presenter_.ButtonOKClick();
    const std::vector<std::string> traces = TracesSince(mark);
    EXPECT_EQ(traces.front(), "Start 139");
    EXPECT_EQ(traces.back(), "End 139");
    CurrentLanguage().SetLanguage(kLanguageEnglish);

    EXPECT_TRUE(presenter_.InstallFinished());
    EXPECT_TRUE(view_.closed);
    EXPECT_FALSE(view_.terminated);
    const std::vector<std::string> settings = SettingsLines();
    EXPECT_EQ(settings, (std::vector<std::string>{world_.parameters->HashMasterPassword(kPassword), "1", "0", kEmail,
                                                  kEmail, "Windows", "0"}));
    ExpectInstalledWith(kPassword, kEmail);

    // The master identity: a machine named by the machine identifier, encryption and signature,
    // Ed25519, waiting for the authority's signature.
    const int32_t index = world_.master->GetOwnIndexByEmail(kEmail);
    ASSERT_GE(index, 0);
    const auto certificate = world_.master->GetCertificate(index);
    ASSERT_TRUE(certificate);
    const TInfoCert& info = certificate->GetInfoCert();
    EXPECT_EQ(info.GetLastName(), world_.parameters->GetMachineId());
    EXPECT_EQ(info.GetFirstName(), "");
    EXPECT_EQ(info.GetType(), 1);
    EXPECT_EQ(info.GetRights(), 2);
    EXPECT_EQ(info.GetAlgorithm(), 0);
    EXPECT_EQ(info.GetAuthorityType(), 2);
    EXPECT_TRUE(std::regex_match(juvtest::ReadText(RecoveryFile()), std::regex("^[0-9A-F]{320}\r\n$")));
}

// An installation leaves no copy of its password once the session it opened has ended: the dialog's
// fields, which its close empties, held the only ones.
TEST_F(InstallTest, AnInstallationLeavesNoCopyOfItsPasswordOnceItsSessionEnds) {
    DropKeysWithTheSession();
    juvtest::MemorySearch search;
    std::string password = juvtest::RandomPassword(40);
    juvtest::LookFor(search, password);
    view_.Fill(password, password, kEmail);
    WipeText(password);
    presenter_.ButtonOKClick();
    ASSERT_TRUE(presenter_.InstallFinished());
    world_.parameters->ClearSessionShare1();
    ExpectNoCopy(search);
}

TEST_F(InstallTest, TheTextsFollowTheLanguageChosenButNotTheCaption) {
    presenter_.FormShow();
    EXPECT_EQ(view_.caption, "Juvelane - Installation");
    EXPECT_EQ(view_.texts.welcome,
              (std::vector<std::string>{"Welcome to JUV!", " ", " ",
                                        "We need some informations to configurate your account:"}));
    EXPECT_EQ(view_.texts.password, "Please enter a password (not stored by JUV)");
    EXPECT_EQ(view_.texts.repeatPassword, "Confirm your password");
    EXPECT_EQ(view_.texts.email, "Email address");
    EXPECT_EQ(view_.texts.language, "Select your language");
    EXPECT_EQ(view_.texts.languages, (std::vector<std::string>{"English", "French"}));
    EXPECT_EQ(view_.language, 0);

    view_.caption = "as it was";
    view_.language = kLanguageFrench;
    presenter_.ComboBoxLanguageChange();
    EXPECT_EQ(CurrentLanguage().GetCode(), kLanguageFrench);
    EXPECT_EQ(view_.texts.welcome.front(), "Bienvenue dans JUV !");
    EXPECT_EQ(view_.texts.languages, (std::vector<std::string>{"Anglais", "Français"}));
    EXPECT_EQ(view_.language, kLanguageFrench);
    EXPECT_EQ(view_.caption, "as it was");
    CurrentLanguage().SetLanguage(kLanguageEnglish);
}

TEST_F(InstallTest, TheEmptyPasswordInstallsWhenBothFieldsAreEmpty) {
    presenter_.FormShow();
    view_.Fill("", "", kEmail);
    EXPECT_EQ(view_.match.text, "");
    EXPECT_TRUE(view_.okEnabled);
    presenter_.ButtonOKClick();
    ExpectInstalledWith("", kEmail);
}

TEST_F(InstallTest, RefusalsWriteNothingAndKeepTheDialogOpen) {
    const struct {
        std::string password, repetition, email, text;
    } cases[] = {
        {"secret", "Secret", kEmail, "Your passwords do not correspond!"},
        {"secret", "Secret", "", "Your passwords do not correspond!"},
        {"secret", "secret", "", "Please enter your email address"},
        {"ĀĀĀ", "ĀĀĀ", kEmail, "Your password may only contain characters of the Latin-1 set (U+0001 to U+00FF)!"},
        {std::string(238, 'x'), std::string(238, 'x'), kEmail,
         "error: The password is too long. Must be less than 256 characters\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        view_.password = c.password;
        view_.repetition = c.repetition;
        view_.email = c.email;
        EXPECT_EQ(RaisedText([&] { presenter_.ButtonOKClick(); }), c.text);
        EXPECT_EQ(world_.parameters->GetLogLines().back(), c.text);
        EXPECT_FALSE(view_.closed);
        EXPECT_FALSE(presenter_.InstallFinished());
    }
    EXPECT_FALSE(SettingsExist());
    EXPECT_FALSE(std::filesystem::exists(RecoveryFile()));
    EXPECT_EQ(world_.master->GetCount(), 0);
}

// A complete installation whose settings file is gone, then OK in the installation dialog. Without the
// maker's server nothing changes. With it the earlier installation is set aside, not deleted: its master
// identity in the archive under the password that protected it, its accounts and recovery files as
// dated copies, every private key's bytes still under the data root; and the new installation opens
// with its own password.
TEST_F(InstallTest, AnInstallationOverOneWhoseSettingsFileIsGoneSetsTheEarlierFilesAside) {
    for (const SettingsGone how : {SettingsGone::Removed, SettingsGone::DanglingLink})
        for (const bool reachable : {false, true}) {
            SCOPED_TRACE(std::string(how == SettingsGone::Removed ? "removed" : "a dangling link") +
                         (reachable ? ", the server in reach" : ", the server out of reach"));
            juvtest::PasswordWorld world(ServerEnvironment());
            const Earlier earlier = InstallThenLoseSettings(world, how);
            const std::string root = GetAppDataRoot();
            const std::vector<std::string> master = juvtest::KeyFileIds(world.Folder("JUVCert"));
            const std::string accounts = juvtest::ReadText(world.AccountsFilePath());
            const std::string recovery = juvtest::ReadText(world.parameters->GetParametersDir() + "Recover.txt");
            const auto before = juvtest::DataState(root);
            if (!reachable) {
                const auto offline = NoServer();
                EXPECT_NE(RaisedText([&] { InstallIn(world, "second", kEmail); }), "");
                EXPECT_EQ(juvtest::Changes(before, root), std::vector<std::string>{});
                continue;
            }
            InstallIn(world, "second", "bob@example.test");
            EXPECT_EQ(Under(world, "second"), kEverything);
            EXPECT_TRUE(StillHeld(earlier));
            EXPECT_EQ(juvtest::KeyFileIds(world.Folder("JUVArchives")), master);
            EXPECT_TRUE(juvtest::KeyFilesOpen(world.Folder("JUVArchives"), kPassword, world.Salt(), *world.parameters));
            EXPECT_EQ(DatedCopies(world, "juv_accounts"), std::vector<std::string>{accounts});
            EXPECT_EQ(DatedCopies(world, "Recover"), std::vector<std::string>{recovery});
            EXPECT_EQ(juvtest::LeftBeside(root), std::vector<std::string>{});
        }
}

// Each way of failing: the maker's server out of reach, the store refusing the address, a failure after
// each step, and the files' commit failing part-way. Until the files are committed, every file under
// the data root stays as it was, over nothing and over an earlier installation whose settings file is
// gone, but for the new master identity's files, which go to the archive once made; and the next start
// installs again; after that the installation is made.
TEST_F(InstallTest, AnInstallationThatFailsPartWayIsMadeAgainAtTheNextStart) {
    using Failure = std::function<std::string(InstallPresenter&, juvtest::FakeInstallView&)>;
    const auto failingAfter = [](InstallStep step) -> Failure {
        return [step](InstallPresenter& presenter, juvtest::FakeInstallView& view) {
            presenter.SetStepObserver([step](InstallStep done) {
                if (done == step) throw InterfaceError("injected");
            });
            view.Fill("second", "second", kEmail);
            return RaisedText([&] { presenter.ButtonOKClick(); });
        };
    };
    const struct {
        const char* what;
        Failure fail;
        bool made, identityArchived;
    } cases[] = {
        {"the server out of reach",
         [](InstallPresenter& presenter, juvtest::FakeInstallView& view) {
             const auto offline = NoServer();
             view.Fill("second", "second", kEmail);
             return RaisedText([&] { presenter.ButtonOKClick(); });
         },
         false, false},
        {"the address refused",
         [](InstallPresenter& presenter, juvtest::FakeInstallView& view) {
             view.Fill("second", "second", "bob@localhost");
             return RaisedText([&] { presenter.ButtonOKClick(); });
         },
         false, false},
        {"after the recovery certificate", failingAfter(InstallStep::RecoveryCertificate), false, false},
        {"after the record", failingAfter(InstallStep::Record), false, false},
        {"after the staging", failingAfter(InstallStep::FilesStaged), false, false},
        {"after the identity's commit", failingAfter(InstallStep::MasterIdentity), false, true},
        {"the second rename of the files' commit",
         [](InstallPresenter& presenter, juvtest::FakeInstallView& view) {
             presenter.SetFileStepObserver([](StagedStep step, size_t index) {
                 if (step == StagedStep::Replace && index == 1) throw InterfaceError("injected");
             });
             view.Fill("second", "second", kEmail);
             return RaisedText([&] { presenter.ButtonOKClick(); });
         },
         false, true},
        {"after the installation", failingAfter(InstallStep::Installed), true, false},
        {"after the session", failingAfter(InstallStep::Session), true, false},
    };
    for (const bool over : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (over ? ", over an earlier installation" : ""));
            juvtest::PasswordWorld world(ServerEnvironment());
            std::optional<Earlier> earlier;
            if (over) earlier = InstallThenLoseSettings(world);
            const auto before = juvtest::DataState(GetAppDataRoot());
            {
                juvtest::FakeInstallView view;
                juvtest::ScriptedDialogs dialogs;
                InstallPresenter presenter(view, world.Services(), dialogs);
                view.presenter = &presenter;
                EXPECT_NE(c.fail(presenter, view), "");
                EXPECT_FALSE(presenter.InstallFinished());
                if (!c.made)
                    EXPECT_EQ(ChangesButAnArchivedIdentity(before),
                              std::pair(std::vector<std::string>{}, c.identityArchived));
                presenter.FormClose();
                EXPECT_EQ(view.terminated, !c.made) << "closed without a settings file, the program ends";
            }
            world.Start();
            if (c.made) {
                EXPECT_EQ(Under(world, "second"), kEverything);
            } else {
                InstallIn(world, "third", kEmail);
                EXPECT_EQ(Under(world, "third"), kEverything);
                EXPECT_TRUE(world.parameters->IsSessionValid());
            }
            if (earlier) EXPECT_TRUE(StillHeld(*earlier));
            EXPECT_EQ(juvtest::LeftBeside(GetAppDataRoot()), std::vector<std::string>{});
        }
}

// A kill at any point: the next start either finds the installation made, whose password opens
// everything, or installs again, with any password and any address, which then opens everything while
// the killed run's opens nothing; a row names each master key file, and nothing is left beside. Over an
// earlier installation whose settings file is gone, its files stay under the data root whatever the
// kill, and a kill before the identity's commit leaves a start that opens everything with the earlier
// password once the user has put its settings file back.
TEST_F(InstallTest, AKillAtAnyStepLeavesAStartThatOpensEverythingOrInstallsAgain) {
    const struct {
        const char* what;
        std::optional<InstallStep> after;  // else just before the step of the files' change
        StagedStep before;
        size_t index;
        bool installed;
    } points[] = {
        {"after the recovery certificate", InstallStep::RecoveryCertificate, {}, 0, false},
        {"after the record", InstallStep::Record, {}, 0, false},
        {"before the staged files are sealed", std::nullopt, StagedStep::Seal, 0, false},
        {"after the staging", InstallStep::FilesStaged, {}, 0, false},
        {"after the identity's commit", InstallStep::MasterIdentity, {}, 0, true},
        {"before the first rename", std::nullopt, StagedStep::Replace, 0, true},
        {"before the settings file's rename", std::nullopt, StagedStep::Replace, 2, true},
        {"before the record of the files goes", std::nullopt, StagedStep::Forget, 0, true},
        {"after the installation", InstallStep::Installed, {}, 0, true},
        {"after the session", InstallStep::Session, {}, 0, true},
    };
    for (const bool over : {false, true})
        for (const auto& point : points) {
            SCOPED_TRACE(std::string("killed ") + point.what + (over ? ", over an earlier installation" : ""));
            juvtest::PasswordWorld world(ServerEnvironment());
            std::optional<Earlier> earlier;
            if (over) earlier = InstallThenLoseSettings(world);
            ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
                world.Start();  // the run's own connections
                InstallIn(
                    world, "second", kEmail,
                    [&](InstallStep done) {
                        if (point.after == done) halt();
                    },
                    [&](StagedStep step, size_t index) {
                        if (!point.after && step == point.before && index == point.index) halt();
                    });
            }));
            world.Start();
            if (earlier) EXPECT_TRUE(StillHeld(*earlier));
            if (point.installed) {
                EXPECT_EQ(Under(world, "second"), kEverything);
            } else {
                const std::string settings = world.parameters->GetSettingsFile();
                EXPECT_FALSE(std::filesystem::exists(settings));
                if (earlier) {
                    juvtest::WriteFile(settings, juvtest::AsBytes(earlier->settings));
                    world.Start();
                    EXPECT_EQ(Under(world, kPassword), kEverything) << "the earlier settings file put back";
                    std::filesystem::remove(settings);
                    world.Start();
                }
                EXPECT_EQ(RaisedText([&] { InstallIn(world, "third", "bob@example.test"); }), "");
                EXPECT_EQ(Under(world, "third"), kEverything);
                EXPECT_EQ(Under(world, "second"), kNothing);
                EXPECT_TRUE(world.master->OpenOwnKeyPair("third", "bob@example.test", world.Salt()));
                if (earlier) EXPECT_TRUE(StillHeld(*earlier));
            }
            ExpectRowsMatchKeyFiles(world, 1);
            EXPECT_EQ(juvtest::LeftBeside(GetAppDataRoot()), std::vector<std::string>{});
        }
}

// Every program over a data root takes its run lock first, and the lock's taking finishes an
// installation killed after its identity's commit, before anything reads the files.
TEST_F(InstallTest, TakingTheRunLockFinishesAKilledInstallation) {
    ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
        world_.Start();
        InstallIn(world_, kPassword, kEmail, [&](InstallStep done) {
            if (done == InstallStep::MasterIdentity) halt();
        });
    }));
    EXPECT_FALSE(SettingsExist());
    {
        const std::unique_ptr<RunLock> run = TakeRunLock();
        EXPECT_TRUE(SettingsExist());
        EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
    }
    world_.Start();
    EXPECT_EQ(Under(world_, kPassword), kEverything);
}

// A start after an installation over an earlier one, killed past its identity's commit, whose master
// table cannot tell how it went: the start says so, naming the table, and leaves every file as the kill
// left it, the records too, without making the table or its file. Once the table is back, the next start
// finishes the installation.
TEST_F(InstallTest, AStartWhoseMasterTableCannotTellLeavesAKilledInstallationAsItIs) {
    using Spoil = std::function<void(const std::string& database)>;
    const struct {
        const char* what;
        Spoil spoil;
    } cases[] = {
        {"the file gone", [](const std::string& database) { std::filesystem::remove(database); }},
        {"the table gone", [](const std::string& database) { juvtest::RunSqlite3(database, "DROP TABLE JUVCert;"); }},
        {"no row", [](const std::string& database) { juvtest::RunSqlite3(database, "DELETE FROM JUVCert;"); }},
        {"unreadable",
         [](const std::string& database) { juvtest::WriteFile(database, juvtest::AsBytes(std::string(4096, 'x'))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        juvtest::PasswordWorld world(ServerEnvironment());
        const Earlier earlier = InstallThenLoseSettings(world);
        ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
            world.Start();
            InstallIn(world, "second", kEmail, [&](InstallStep done) {
                if (done == InstallStep::MasterIdentity) halt();
            });
        }));
        const std::string database = world.Folder("JUVCert") + "certificateslist.db";
        const auto killed = juvtest::DataState(GetAppDataRoot());
        const juvtest::Bytes rows = juvtest::ReadFile(database);
        c.spoil(database);
        const auto spoilt = juvtest::Snapshot(world.Folder("JUVCert"));
        const std::string said = RaisedText([&] { world.Start(); });
        EXPECT_TRUE(said.starts_with(std::string(EnglishText(Text::installationRowsSilent)) + database)) << said;
        EXPECT_EQ(juvtest::Snapshot(world.Folder("JUVCert")), spoilt);
        juvtest::WriteFile(database, rows);
        std::filesystem::permissions(database,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(juvtest::Changes(killed, GetAppDataRoot()), std::vector<std::string>{});

        world.Start();
        EXPECT_EQ(Under(world, "second"), kEverything);
        EXPECT_TRUE(StillHeld(earlier));
        EXPECT_EQ(juvtest::LeftBeside(GetAppDataRoot()), std::vector<std::string>{});
    }
}

// The way back of docs/recovery.md ("Bringing an earlier installation back"), walked by a user who still
// knows the earlier password and installed again with it, or with another one. The installation's end
// says where the earlier files are and where the way back is written. Then: the earlier password made the
// master password again (the side menu's change), the program quit, the new accounts file renamed aside
// and the dated copy renamed in its place. At the next start under the earlier password the earlier
// account is listed, a mail encrypted for it before opens again, and the new installation's files are all
// there.
TEST_F(InstallTest, TheWayBackToAnEarlierInstallationOpensItsAccountsAndTheirMail) {
    for (const std::string& password : {kPassword, std::string("second")}) {
        SCOPED_TRACE(password == kPassword ? "installed again with the earlier password" : "with another one");
        juvtest::PasswordWorld world(ServerEnvironment());
        InstallThenLoseSettings(world);
        juvtest::TempDir mail;
        const juvtest::Bytes letter = juvtest::SeededBytes(3000, 7);
        TEncrypt encrypt(*world.accounts, *world.parameters, *world.parameters);
        ASSERT_EQ(encrypt.EncryptBytesAs({kAccount}, letter, mail.file("letter.txt"), kAccount, {}, {}), 0)
            << encrypt.GetErrorText();

        const size_t mark = world.parameters->GetLogLines().size();
        const std::vector<std::string> said = InstallIn(world, password, kEmail);
        const std::string folder = world.parameters->GetParametersDir();
        const std::vector<std::string> accountsCopies = DatedCopyNames(world, "juv_accounts"),
                                       recoveryCopies = DatedCopyNames(world, "Recover");
        ASSERT_EQ(accountsCopies.size(), 1u);
        ASSERT_EQ(recoveryCopies.size(), 1u);
        const std::string& accountsCopy = accountsCopies.front();
        const std::string message = std::string(EnglishText(Text::earlierInstallationSetAside)) + "\n" +
                                    world.Folder("JUVArchives") + "\n" + folder + accountsCopy + "\n" + folder +
                                    recoveryCopies.front() + "\n\n" +
                                    std::string(EnglishText(Text::earlierInstallationWayBack));
        EXPECT_EQ(said, std::vector<std::string>{message});
        const std::vector<std::string> logged = world.parameters->GetLogLines();
        EXPECT_NE(std::find(logged.begin() + static_cast<ptrdiff_t>(mark), logged.end(), message), logged.end());

        // 1. The earlier password the master password again, in a later run.
        world.Start();
        if (password != kPassword) {
            world.parameters->CreateSession(password, 0);
            ASSERT_EQ(world.accountManager->LoadAccounts(true, "", password, world.Salt()), 0);
            juvtest::FakeNewPasswordView view;
            juvtest::ScriptedDialogs dialogs;
            ChangePasswordPresenter change(view, world.Services(), dialogs);
            view.presenter = &change;
            view.Fill(password, kPassword, kPassword);
            change.ButtonOKClick();
        }
        // 2. Quit. 3. and 4. The new accounts file aside and the dated copy in its place, by renames.
        const std::string newAccounts = juvtest::ReadText(world.AccountsFilePath());
        const auto newMaster = FileBytesUnder(world.Folder("JUVCert"), ".priv");
        std::filesystem::rename(world.AccountsFilePath(), folder + "juv_accounts_set_aside.txt");
        std::filesystem::rename(folder + accountsCopy, world.AccountsFilePath());

        // 5. A start with the earlier password.
        world.Start();
        ASSERT_TRUE(world.parameters->IsMasterPassword(kPassword));
        world.parameters->CreateSession(kPassword, 0);
        ASSERT_EQ(world.accountManager->LoadAccounts(true, "", kPassword, world.Salt()), 0);
        EXPECT_EQ(world.accountManager->GetAddressList(), std::vector<std::string>{kAccount});
        ContainerLabels labels;
        ContainerComment comment{};
        uint32_t commentLength = 0;
        TEncrypt decrypt(*world.accounts, *world.parameters, *world.parameters);
        ASSERT_EQ(decrypt.DecryptFile(mail.file("letter.txt.jvf"), false, kAccount, labels, DateTime::Now(), comment,
                                      commentLength, world.Salt()),
                  0)
            << decrypt.GetErrorText();
        EXPECT_EQ(juvtest::ReadFile(mail.file("letter.txt")), letter);

        EXPECT_EQ(juvtest::ReadText(folder + "juv_accounts_set_aside.txt"), newAccounts);
        EXPECT_EQ(FileBytesUnder(world.Folder("JUVCert"), ".priv"), newMaster);
        EXPECT_TRUE(world.master->OpenOwnKeyPair(kPassword, kEmail, world.Salt()));
        EXPECT_TRUE(RecoveryLineHolds(world, kPassword));
    }
}

// A wrong password's key may decrypt the accounts file to a last byte of 16, which the program's reader
// takes for a pad over nothing, that is a file of no account (about one key in 256): the checks above
// must still find that it does not open. The IV is sought that gives "second" that byte.
TEST_F(InstallTest, TheChecksOpenTheAccountsFileOnlyUnderItsPassword) {
    const juvtest::Bytes right = world_.AccountsKey(kPassword), wrong = world_.AccountsKey("second");
    const juvtest::Bytes plain = juvtest::AsBytes(LineFileBytes({"0"}));
    juvtest::Bytes file;
    for (uint64_t seed = 0; !ReadsAsNoAccount(file, wrong); ++seed) {
        ASSERT_LT(seed, 10000u);
        const juvtest::Bytes iv = juvtest::SeededBytes(16, seed);
        juvtest::Bytes cipher(16);
        uint32_t length = 0;
        ASSERT_EQ(AESEncryptBuffer(plain.data(), static_cast<uint32_t>(plain.size()), cipher.data(), &length,
                                   right.data(), 256, 0, iv.data(), 1, kAESModeCBC),
                  0);
        ASSERT_EQ(length, 16u);
        file = juvtest::Concat(iv, cipher);
    }
    juvtest::WriteFile(world_.AccountsFilePath(), file);
    EXPECT_EQ(world_.AccountsUnder(kPassword), std::vector<std::string>{});
    EXPECT_EQ(world_.AccountsUnder("second"), std::nullopt);
}

// The master identity's commit failing (its journal cannot reach the disk) over nothing, over what a
// killed installation left and over an earlier installation whose settings file is gone: every file
// stays as it was, the new identity's files going to the archive, and the next installation works.
TEST_F(InstallTest, ACommitThatFailsLeavesTheFilesAsTheyWere) {
    juvtest::SqliteFlushes& flushes = juvtest::SqliteFlushes::Start();
    for (const char* over : {"nothing", "a killed installation", "an earlier installation"}) {
        SCOPED_TRACE(std::string("over ") + over);
        juvtest::PasswordWorld world(ServerEnvironment());  // its connections through the flushes' layer
        if (over == std::string("a killed installation")) {
            ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
                world.Start();
                InstallIn(world, kPassword, kEmail, [&](InstallStep done) {
                    if (done == InstallStep::FilesStaged) halt();
                });
            }));
            world.Start();
        }
        if (over == std::string("an earlier installation")) InstallThenLoseSettings(world);
        const auto before = juvtest::DataState(GetAppDataRoot());
        bool failed = false;
        flushes.SetFailure([&failed](const std::string& path) {
            if (failed || !path.ends_with("/JUVCert/certificateslist.db-journal")) return false;
            return failed = true;
        });
        EXPECT_EQ(RaisedText([&] { InstallIn(world, "second", kEmail); }), GetErrorText(kStoreQuery));
        flushes.SetFailure({});
        EXPECT_TRUE(failed);
        EXPECT_EQ(ChangesButAnArchivedIdentity(before), std::pair(std::vector<std::string>{}, true));
        EXPECT_EQ(Under(world, "second"), kNothing);

        InstallIn(world, "third", kEmail);
        EXPECT_EQ(Under(world, "third"), kEverything);
        ExpectRowsMatchKeyFiles(world, 1);
        EXPECT_EQ(juvtest::LeftBeside(GetAppDataRoot()), std::vector<std::string>{});
    }
}

}  // namespace

}  // namespace JUV_TEST_FILE
