// The password prompt of a later start against the local authority server: the live check, the
// session it opens, how closing it ends the program, and the reset from its request to the new
// password.
#include "ui/presenters/EnterPasswordPresenter.h"

#include <gtest/gtest.h>

#include "PasswordTest.h"
#include "services/Language.h"
#include "ui/presenters/RecoverPasswordPresenter.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::RaisedText;

namespace {

const std::string kPassword = "secret";
const std::string kEmail = "alice@example.test";

class EnterPasswordTest : public juvtest::PasswordTest {
protected:
    // A later start of an installed program.
    void StartInstalled(const std::string& password = kPassword) {
        Install(password, kEmail);
        StartAgain();
    }
    // A later start over the files as they are now.
    void StartAgain() {
        world_.Start();
        presenter_ = std::make_unique<EnterPasswordPresenter>(view_, world_.Services(), userDialogs_, dialogs_, cover_);
        view_.presenter = presenter_.get();
    }
    std::string ResetFile() const { return server_->Folder() + "/reset.txt"; }

    juvtest::FakePromptView view_;
    juvtest::ScriptedDialogs userDialogs_;
    juvtest::RecordingDialogHost dialogs_;
    juvtest::FakeCover cover_;
    std::unique_ptr<EnterPasswordPresenter> presenter_;
};

TEST_F(EnterPasswordTest, OkIsEnabledExactlyAtThePassword) {
    StartInstalled();
    presenter_->FormShow();
    EXPECT_EQ(view_.texts.caption, "Juvelane");
    EXPECT_EQ(view_.texts.password, "Please enter your password");
    EXPECT_EQ(view_.texts.sessionLabel, "Active session during:");
    EXPECT_EQ(view_.texts.resetButton, "Reset my password");
    EXPECT_EQ(view_.texts.untilLogout, "Until next logout");
    EXPECT_EQ(view_.check, (PasswordLabel{"Bad password!", LabelColour::Red, false}));
    std::string typed;
    for (const char c : kPassword + "!") {
        typed += c;
        view_.Type(typed);
        EXPECT_EQ(view_.okEnabled, typed == kPassword) << typed;
    }
    view_.Type("Secret");
    EXPECT_FALSE(view_.okEnabled);
    view_.Type(kPassword);
    EXPECT_EQ(view_.check, (PasswordLabel{"Correct password!", LabelColour::Lime, true}));
}

TEST_F(EnterPasswordTest, OkOpensASessionOfTheDurationChosenAndUncoversTheWindow) {
    StartInstalled();
    world_.parameters->SetSessionDuration(2);
    view_.whileShown = [&] {
        EXPECT_TRUE(cover_.covered);
        EXPECT_EQ(view_.session, 2) << "the duration chosen last time";
        view_.Type(kPassword);
        view_.session = 3;
        presenter_->ButtonOKClick();
    };
    presenter_->ShowPasswordPrompt();  // as the session worker shows it
    EXPECT_FALSE(cover_.covered);
    EXPECT_FALSE(view_.open);
    EXPECT_FALSE(view_.terminated);
    EXPECT_TRUE(world_.parameters->IsLoggedIn());
    EXPECT_TRUE(world_.parameters->IsSessionValid());
    EXPECT_EQ(world_.parameters->GetSessionPassword().get(), kPassword);
    EXPECT_EQ(SettingsLines().at(6), "3");
    // The field emptied, and checked again.
    EXPECT_EQ(view_.password, "");
    EXPECT_FALSE(view_.okEnabled);
    EXPECT_EQ(view_.check.text, "Bad password!");
}

// A log-in typed key by key leaves no copy of the password once its session has ended: the prompt's
// field, which OK empties, held the only one.
TEST_F(EnterPasswordTest, ALogInLeavesNoCopyOfThePasswordOnceItsSessionEnds) {
    juvtest::MemorySearch search;
    std::string password = juvtest::RandomPassword(40);
    juvtest::LookFor(search, password);
    StartInstalled(password);
    DropKeysWithTheSession();
    view_.whileShown = [&] {
        view_.password.reserve(password.size());  // the field's text never moves, as the window's does not
        for (size_t typed = 1; typed <= password.size(); ++typed) {
            view_.password.assign(password, 0, typed);
            presenter_->EditPasswordChange();
        }
        WipeText(password);
        presenter_->ButtonOKClick();
    };
    EXPECT_TRUE(presenter_->RunPasswordPrompt());
    world_.parameters->ClearSessionShare1();
    ExpectNoCopy(search);
}

TEST_F(EnterPasswordTest, AnEmptyStoredPasswordOpensWithoutAKeystroke) {
    StartInstalled("");
    view_.whileShown = [&] {
        EXPECT_TRUE(view_.okEnabled);
        presenter_->ButtonOKClick();
    };
    EXPECT_TRUE(presenter_->RunPasswordPrompt());
    EXPECT_TRUE(world_.parameters->IsSessionValid());
}

TEST_F(EnterPasswordTest, ClosingWithoutAValidSessionEndsTheProgram) {
    StartInstalled();
    EXPECT_FALSE(presenter_->RunPasswordPrompt());
    EXPECT_TRUE(view_.terminated);
    EXPECT_FALSE(world_.parameters->IsLoggedIn());

    // A session that cannot be opened is reported and the prompt stays.
    std::filesystem::remove(world_.Folder("JUVCert") + world_.master->GetUID(0) + ".priv");
    view_.terminated = false;
    view_.whileShown = [&] {
        view_.Type(kPassword);
        // The table tells: the key file's own text.
        EXPECT_EQ(RaisedText([&] { presenter_->ButtonOKClick(); }), "error: The file does not exist\n");
        EXPECT_TRUE(view_.open);
    };
    EXPECT_FALSE(presenter_->RunPasswordPrompt());
    EXPECT_TRUE(view_.terminated);
}

// A master table missing, emptied or without its rows leads to no key, though the key file is there:
// the refusal names the table, says that no key file was removed and where docs/recovery.md tells how
// to put a copy back, and is logged; the code stays the key file's. Once the copy is back, the log-in
// opens.
TEST_F(EnterPasswordTest, ALogInWhoseMasterTableCannotTellNamesItAndThatNoKeyFileWasRemoved) {
    Install(kPassword, kEmail);
    const std::string folder = world_.Folder("JUVCert"), database = folder + "certificateslist.db";
    const std::string keyFile = folder + world_.master->GetUID(0) + ".priv", copy = database + ".copy";
    const juvtest::Bytes key = juvtest::ReadFile(keyFile);
    std::filesystem::copy_file(database, copy);
    const std::string title = "Putting a certificate table back", section = "\"" + title + "\"";
    const std::string english =
        "The log-in cannot open the master key: the master certificates' table was found missing, empty or "
        "unreadable.\nNo key file was removed. How to put a copy of the table back is told in docs/recovery.md, "
        "section " +
        section + ". The table's file: " + database;
    const std::string french =
        "La connexion ne peut pas ouvrir la clé maîtresse : la table des certificats maîtres a été trouvée "
        "absente, vide ou illisible.\nAucun fichier de clé n'a été supprimé. La façon de remettre en place une "
        "copie de la table est décrite dans docs/recovery.md, section " +
        section + ". Le fichier de la table : " + database;
    const struct {
        const char* what;
        std::function<void()> mishap;
        int32_t language;
        const std::string& text;
    } cases[] = {
        {"emptied", [&] { juvtest::WriteFile(database, {}); }, kLanguageEnglish, english},
        {"missing", [&] { std::filesystem::remove(database); }, kLanguageFrench, french},
        {"its rows deleted", [&] { juvtest::RunSqlite3(database, "DELETE FROM JUVCert;"); }, kLanguageEnglish, english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::copy_file(copy, database, std::filesystem::copy_options::overwrite_existing);
        c.mishap();
        StartAgain();
        CurrentLanguage().SetLanguage(c.language);
        presenter_->FormShow();
        view_.Type(kPassword);
        EXPECT_EQ(RaisedText([&] { presenter_->ButtonOKClick(); }), c.text);
        EXPECT_EQ(world_.parameters->GetLogLines().back(), c.text);
        EXPECT_EQ(world_.parameters->GetError(), kKeyFileMissing);
        EXPECT_EQ(juvtest::ReadFile(keyFile), key);
        CurrentLanguage().SetLanguage(kLanguageEnglish);
    }
    // The section named is the document's.
    EXPECT_NE(juvtest::ReadText(juvtest::TestPath("../docs/recovery.md")).find("\n## " + title + "\n"),
              std::string::npos);

    std::filesystem::copy_file(copy, database, std::filesystem::copy_options::overwrite_existing);
    StartAgain();
    presenter_->FormShow();
    view_.Type(kPassword);
    EXPECT_EQ(RaisedText([&] { presenter_->ButtonOKClick(); }), "");
    EXPECT_TRUE(world_.parameters->IsSessionValid());
}

TEST_F(EnterPasswordTest, AResetRequestLeadsToTheNewPasswordThroughTheStringTheMakerMails) {
    StartInstalled();
    CurrentLanguage().SetLanguage(kLanguageFrench);
    world_.parameters->SetSessionDuration(2);
    std::filesystem::remove(ResetFile());
    userDialogs_.answers = {Answer::Yes};
    dialogs_.onShow[Dialog::RecoverPassword] = [&] {
        // The maker mailed the string to the recovery address; this server leaves it in its folder.
        std::vector<std::string> mailed;
        ASSERT_FALSE(ReadLineFile(ResetFile(), mailed));
        ASSERT_EQ(mailed.size(), 2u);
        EXPECT_EQ(mailed[0], kEmail);
        juvtest::FakeNewPasswordView recoverView;
        RecoverPasswordPresenter recover(recoverView, world_.Services(), userDialogs_);
        recoverView.presenter = &recover;
        recover.FormShow();
        recoverView.Fill(mailed[1], "nouveau", "nouveau");
        recover.ButtonOKClick();
        EXPECT_TRUE(recoverView.closed);
    };
    const size_t mark = LogMark();
    view_.whileShown = [&] {
        presenter_->ButtonReinitializeClick();
        EXPECT_EQ(view_.session, 0) << "the reset's session lasts until the program ends";
        view_.Type("nouveau");
        EXPECT_TRUE(view_.okEnabled) << "the stored hash is read again";
        view_.Type("");
    };
    // Left without typing: the reset opened a valid session.
    EXPECT_TRUE(presenter_->RunPasswordPrompt());
    CurrentLanguage().SetLanguage(kLanguageEnglish);

    EXPECT_EQ(userDialogs_.questions,
              std::vector<std::string>{"Etes-vous sûr de vouloir réinitialiser votre mot de passe ?"});
    EXPECT_EQ(dialogs_.shown, std::vector<Dialog>{Dialog::RecoverPassword});
    EXPECT_EQ(userDialogs_.messages, std::vector<std::string>{"Votre mot de passe a été correctement réinitialisé"});
    EXPECT_FALSE(view_.terminated);
    EXPECT_EQ(world_.parameters->GetSessionPassword().get(), "nouveau");
    EXPECT_TRUE(world_.parameters->IsMasterPassword("nouveau"));
    EXPECT_TRUE(world_.master->OpenOwnKeyPair("nouveau", kEmail, world_.Salt()));
    EXPECT_FALSE(world_.master->OpenOwnKeyPair(kPassword, kEmail, world_.Salt()));
    EXPECT_EQ(world_.AccountsUnder("nouveau"), std::vector<std::string>{});
    EXPECT_TRUE(RecoveryLineHolds("nouveau"));
    const std::vector<std::string> traces = TracesSince(mark);
    // The request, then the reset inside it.
    const auto at = [&](const char* line) { return std::find(traces.begin(), traces.end(), line) - traces.begin(); };
    EXPECT_LT(at("Start 136"), at("Start 157"));
    EXPECT_LT(at("End 157"), at("End 136"));
    EXPECT_LT(at("End 136"), static_cast<std::ptrdiff_t>(traces.size()));
}

TEST_F(EnterPasswordTest, AResetRequestThatFailsIsShownAndOpensNothing) {
    StartInstalled();
    const std::string recovery = RecoveryFile();
    const std::string line = juvtest::ReadText(recovery);
    const std::vector<std::string> settings = SettingsLines();
    const struct {
        std::function<void()> damage;
        std::string text;
    } cases[] = {
        // A line the maker's recovery key does not open: the server refuses to mail anything.
        {[&] { juvtest::WriteFile(recovery, juvtest::AsBytes(std::string(320, '0') + "\r\n")); },
         "error: The server refused the password reset request!\n"},
        {[&] { std::filesystem::remove(recovery); },
         "Cannot open file \"" + recovery + "\". No such file or directory"},
        {[&] {
             WriteLineFile(world_.parameters->GetSettingsFile(), {"hash", "0", "0", kEmail});
         },
         "error: Parameters file is corrupted!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        c.damage();
        userDialogs_.answers = {Answer::Yes};
        EXPECT_EQ(RaisedText([&] { presenter_->ButtonReinitializeClick(); }), c.text);
        EXPECT_EQ(world_.parameters->GetLogLines().back(), c.text);
        juvtest::WriteFile(recovery, juvtest::AsBytes(line));
        ASSERT_FALSE(WriteLineFile(world_.parameters->GetSettingsFile(), settings));
    }
    {
        const auto offline = NoServer();
        userDialogs_.answers = {Answer::Yes};
        EXPECT_THROW(presenter_->ButtonReinitializeClick(), HttpException);
    }
    // Any answer but Yes does nothing.
    userDialogs_.answers = {Answer::No};
    presenter_->ButtonReinitializeClick();
    EXPECT_TRUE(dialogs_.shown.empty());
}

}  // namespace

}  // namespace JUV_TEST_FILE
