// The first start against the local authority server: everything the installation sets up, its
// refusals, and an installation that fails at any point leaving a state the next start installs again.
#include "ui/presenters/InstallPresenter.h"

#include <gtest/gtest.h>

#include <regex>

#include "PasswordTest.h"
#include "crypto/AES.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "testing/SqliteFlushes.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::RaisedText;

namespace {

const std::string kPassword = "Mot de passe été";
const std::string kEmail = "alice@example.test";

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

class InstallTest : public juvtest::PasswordTest {
protected:
    InstallTest() { view_.presenter = &presenter_; }

    // What the next start finds: the settings file, whose absence makes it install.
    void ExpectInstalledWith(const std::string& password, const std::string& email) {
        ASSERT_TRUE(SettingsExist());
        EXPECT_TRUE(world_.parameters->IsMasterPassword(password));
        EXPECT_TRUE(world_.master->OpenOwnKeyPair(password, email, world_.Salt()));
        EXPECT_TRUE(world_.parameters->IsSessionValid());
        EXPECT_EQ(world_.parameters->GetSessionPassword(), password);
        EXPECT_EQ(world_.AccountsUnder(password), std::vector<std::string>{});
        EXPECT_TRUE(RecoveryLineHolds(password));
    }

    // An installation in the world with the password and the address, the observer told of each step.
    static void InstallIn(juvtest::PasswordWorld& world, const std::string& password, const std::string& email,
                          const InstallPresenter::StepObserver& observer = {}) {
        juvtest::FakeInstallView view;
        InstallPresenter presenter(view, world.Services());
        view.presenter = &presenter;
        presenter.SetStepObserver(observer);
        view.Fill(password, password, email);
        presenter.ButtonOKClick();
    }
    // The world's master key files and accounts file, the hash and the recovery line.
    static Opens Under(juvtest::PasswordWorld& world, const std::string& password) {
        TParameters& parameters = *world.parameters;
        return {std::filesystem::exists(parameters.GetSettingsFile()) && parameters.IsMasterPassword(password),
                juvtest::KeyFilesOpen(world.Folder("JUVCert"), password, world.Salt(), parameters),
                world.AccountsUnder(password) == std::vector<std::string>{}, RecoveryLineHolds(world, password)};
    }
    // Every row of the master identity names its key file, and every key file is named by a row.
    static void ExpectRowsMatchKeyFiles(juvtest::PasswordWorld& world, size_t rows) {
        const std::string folder = world.Folder("JUVCert");
        EXPECT_EQ(juvtest::OwnRowIds(folder, "JUVCert").size(), rows);
        EXPECT_EQ(juvtest::OwnRowIds(folder, "JUVCert"), juvtest::KeyFileIds(folder));
    }

    juvtest::FakeInstallView view_;
    InstallPresenter presenter_{view_, world_.Services()};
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

TEST_F(InstallTest, AnInstallationThatFailsPartWayIsMadeAgainAtTheNextStart) {
    const std::vector<InstallStep> steps = {InstallStep::RecoveryFile, InstallStep::MasterIdentity,
                                            InstallStep::AccountsFile, InstallStep::SettingsFile, InstallStep::Session};
    // Each way of failing: the maker's server out of reach, the store refusing the address, and a
    // failure after each step.
    std::vector<std::function<std::string(InstallPresenter&, juvtest::FakeInstallView&)>> failures = {
        [](InstallPresenter& presenter, juvtest::FakeInstallView& view) {
            const auto offline = NoServer();
            view.Fill(kPassword, kPassword, kEmail);
            return RaisedText([&] { presenter.ButtonOKClick(); });
        },
        [](InstallPresenter& presenter, juvtest::FakeInstallView& view) {
            view.Fill(kPassword, kPassword, "bob@localhost");
            return RaisedText([&] { presenter.ButtonOKClick(); });
        },
    };
    for (const InstallStep step : steps)
        failures.push_back([step](InstallPresenter& presenter, juvtest::FakeInstallView& view) {
            presenter.SetStepObserver([step](InstallStep done) {
                if (done == step) throw InterfaceError("injected");
            });
            view.Fill(kPassword, kPassword, kEmail);
            return RaisedText([&] { presenter.ButtonOKClick(); });
        });

    for (size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(i);
        juvtest::PasswordWorld world(ServerEnvironment());
        {
            juvtest::FakeInstallView view;
            InstallPresenter presenter(view, world.Services());
            view.presenter = &presenter;
            EXPECT_NE(failures[i](presenter, view), "");
            EXPECT_FALSE(presenter.InstallFinished());
            // What it wrote is taken back: no settings file, no identity (nor its key in the archive), no
            // accounts file, no recovery file.
            EXPECT_FALSE(std::filesystem::exists(world.parameters->GetSettingsFile()));
            EXPECT_EQ(world.master->GetCount(), 0);
            EXPECT_EQ(juvtest::KeyFileIds(world.Folder("JUVCert")), std::vector<std::string>{});
            EXPECT_EQ(juvtest::KeyFileIds(world.Folder("JUVArchives")), std::vector<std::string>{});
            EXPECT_FALSE(std::filesystem::exists(world.AccountsFilePath()));
            EXPECT_FALSE(std::filesystem::exists(world.parameters->GetParametersDir() + "Recover.txt"));
            presenter.FormClose();
            EXPECT_TRUE(view.terminated) << "closed without a settings file, the program ends";
        }
        // The next start installs again, with another password, and everything opens with it.
        world.Start();
        juvtest::FakeInstallView view;
        InstallPresenter presenter(view, world.Services());
        view.presenter = &presenter;
        view.Fill("second", "second", kEmail);
        presenter.ButtonOKClick();
        ASSERT_TRUE(presenter.InstallFinished());
        EXPECT_TRUE(world.parameters->IsSessionValid());
        EXPECT_TRUE(world.master->OpenOwnKeyPair("second", kEmail, world.Salt()));
        EXPECT_EQ(world.AccountsUnder("second"), std::vector<std::string>{});
    }
}

// A kill after any step: the next start either finds the installation made, whose password opens
// everything, or installs again, with any password and any address, which then opens everything while
// the killed run's opens nothing; a row names each master key file, and nothing is left beside.
TEST_F(InstallTest, AKillAtAnyStepLeavesAStartThatOpensEverythingOrInstallsAgain) {
    const struct {
        InstallStep killedAfter;
        bool installed;
    } cases[] = {
        {InstallStep::RecoveryFile, false}, {InstallStep::MasterIdentity, false},
        {InstallStep::AccountsFile, false}, {InstallStep::SettingsFile, true},
        {InstallStep::Session, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.killedAfter));
        juvtest::PasswordWorld world(ServerEnvironment());
        ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
            world.Start();  // the run's own connections
            InstallIn(world, kPassword, kEmail, [&](InstallStep done) {
                if (done == c.killedAfter) halt();
            });
        }));
        world.Start();
        if (c.installed) {
            EXPECT_EQ(Under(world, kPassword), kEverything);
        } else {
            EXPECT_FALSE(std::filesystem::exists(world.parameters->GetSettingsFile()));
            EXPECT_EQ(RaisedText([&] { InstallIn(world, "second", "bob@example.test"); }), "");
            EXPECT_EQ(Under(world, "second"), kEverything);
            EXPECT_EQ(Under(world, kPassword), kNothing);
            EXPECT_TRUE(world.master->OpenOwnKeyPair("second", "bob@example.test", world.Salt()));
        }
        ExpectRowsMatchKeyFiles(world, 1);
        EXPECT_EQ(juvtest::LeftBeside(GetAppDataRoot()), std::vector<std::string>{});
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

// The master identity's row is the installation's one commit, and removing a killed installation's
// identity another: either failing leaves the files as they were, and the next installation works.
TEST_F(InstallTest, ACommitThatFailsLeavesTheFilesAsTheyWere) {
    juvtest::SqliteFlushes& flushes = juvtest::SqliteFlushes::Start();
    for (const bool killedBefore : {false, true}) {
        SCOPED_TRACE(killedBefore ? "removing what a killed installation left" : "the identity's row");
        juvtest::PasswordWorld world(ServerEnvironment());  // its connections through the flushes' layer
        if (killedBefore) {
            ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
                world.Start();
                InstallIn(world, kPassword, kEmail, [&](InstallStep done) {
                    if (done == InstallStep::AccountsFile) halt();
                });
            }));
            world.Start();
        }
        const Opens before = Under(world, kPassword);
        const std::vector<std::string> rows = juvtest::OwnRowIds(world.Folder("JUVCert"), "JUVCert");
        bool failed = false;
        flushes.SetFailure([&failed](const std::string& path) {
            if (failed || !path.ends_with("/JUVCert/certificateslist.db-journal")) return false;
            return failed = true;
        });
        EXPECT_EQ(RaisedText([&] { InstallIn(world, "second", kEmail); }), GetErrorText(kStoreQuery));
        flushes.SetFailure({});
        EXPECT_TRUE(failed);
        EXPECT_EQ(Under(world, kPassword), before);
        EXPECT_EQ(Under(world, "second"), kNothing);
        EXPECT_EQ(juvtest::OwnRowIds(world.Folder("JUVCert"), "JUVCert"), rows);
        ExpectRowsMatchKeyFiles(world, rows.size());

        InstallIn(world, "third", kEmail);
        EXPECT_EQ(Under(world, "third"), kEverything);
        ExpectRowsMatchKeyFiles(world, 1);
        EXPECT_EQ(juvtest::LeftBeside(GetAppDataRoot()), std::vector<std::string>{});
    }
}

}  // namespace

}  // namespace JUV_TEST_FILE
