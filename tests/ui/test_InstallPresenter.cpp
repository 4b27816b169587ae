// The first start against the local authority server: everything the installation sets up, its
// refusals, and an installation that fails at any point leaving a state the next start installs again.
#include "ui/presenters/InstallPresenter.h"

#include <gtest/gtest.h>

#include <regex>

#include "PasswordTest.h"
#include "services/Language.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::RaisedText;

namespace {

const std::string kPassword = "Mot de passe été";
const std::string kEmail = "alice@example.test";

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
            // What it wrote is taken back: no settings file, no identity, no accounts file.
            EXPECT_FALSE(std::filesystem::exists(world.parameters->GetSettingsFile()));
            EXPECT_EQ(world.master->GetCount(), 0);
            EXPECT_FALSE(std::filesystem::exists(world.AccountsFilePath()));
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

}  // namespace

}  // namespace JUV_TEST_FILE
