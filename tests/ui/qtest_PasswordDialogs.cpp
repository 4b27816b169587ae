// The installation and password dialogs as windows, against the local authority server: every named
// control, the masked edits, the labels' colours and OK, the language switch of the installation, the
// language each dialog shows, the side menu's two entries, the prompt the session worker shows behind
// the main window's cover, the password fields emptied, and wiped, whenever a dialog closes, a change
// and a reset opened again as they first were, whose OK never sets an empty password, the way a user
// whose password is empty sets one, and no piece of a password typed key by key left in memory.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PasswordFixture.h"
#include "QtTestMain.h"
#include "UiFakes.h"
#include "services/Language.h"
#include "services/PasswordThread.h"
#include "services/Style.h"
#include "support/SessionFakes.h"
#include "ui/ChangePassword.h"
#include "ui/ChangeSafetyMail.h"
#include "ui/EnterPasswordForm.h"
#include "ui/FormDialogHost.h"
#include "ui/Install.h"
#include "ui/JUV_Main.h"
#include "ui/QtStyleManager.h"
#include "ui/QtUiDispatcher.h"
#include "ui/RecoverPassword.h"

using namespace juv;

namespace {

// Generous, for a loaded machine; nothing waits this long when all is well.
constexpr int kPatienceMs = 60000;
const std::string kPassword = "secret";
const std::string kEmail = "alice@example.test";
const QColor kRed(255, 0, 0);

QColor TextColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// Types the text into the field a key at a time, as a user does: Qt is never handed the whole of it.
void TypeKeys(QWidget* field, const std::string& text) {
    for (const char c : text) QTest::keyClick(field, c);
}

// An installed program as the prompt finds it, made without the maker's server: the settings file and
// the master identity under the password.
void InstallOffline(juvtest::PasswordWorld& world) {
    world.parameters->CreateSettingsFile(kPassword, kLanguageEnglish, kEmail, "rescue@example.test");
    QCOMPARE(world.master->CreateOwnCertificate("machine", "", kEmail, 1, 2, 0, 0, kPassword, world.Salt()), 0);
}

}  // namespace

class PasswordDialogsSuite : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        tls_ = std::make_unique<juvtest::TestTls>();
        server_ = std::make_unique<juvtest::AuthorityServerPeer>(*tls_, dir_.file("authority"));
    }
    void cleanupTestCase() { server_.reset(); }
    void init() {
        AppStyle().SetManager(&styles_);
        const auto server = juvtest::PeerEnvironment(server_->Url(), tls_->CaFile(), server_->Pin());
        world_ = std::make_unique<juvtest::PasswordWorld>(juvtest::Environment(server.begin(), server.end()));
        world_->parameters->SetStyleApplier([](const std::string& name) { AppStyle().SetStyle(name); });
        CurrentLanguage().SetLanguage(kLanguageEnglish);
        AppStyle().SetStyle("Windows");
        dialogs_.messages.clear();
    }
    void cleanup() {
        world_.reset();
        AppStyle().SetManager(nullptr);
        CurrentLanguage().SetLanguage(kLanguageEnglish);
    }

    void everyControlIsNamedAndThePasswordsAreMasked() {
        const PasswordServices services = world_->Services();
        TInstallForm install(services, dialogs_);
        TEnterPassword prompt(services, dialogs_, host_, cover_);
        TRecoverPasswordForm recover(services, dialogs_);
        TChangePasswordForm change(services, dialogs_);
        TChangeSafetyMailForm safety(*world_->parameters, dialogs_);
        const struct {
            QDialog* form;
            QStringList controls;
            QStringList masked;
            bool okEnabled;
        } forms[] = {
            {&install,
             {"MemoWelcome", "LabelLanguage", "ComboBoxLanguage", "LabelPassword", "EditPassword",
              "LabelRepeatPassword", "EditRepeatPassword", "PasswordMatchLabel", "LabelEmail", "EditEmail"},
             {"EditPassword", "EditRepeatPassword"},
             true},
            {&prompt,
             {"LabelPassword", "EditPassword", "LabelGoodPassword", "LabelActiveSession", "ComboBoxActiveSession",
              "ButtonReinitialize"},
             {"EditPassword"},
             false},
            {&recover,
             {"LabelKey", "EditKey", "LabelPassword", "EditPassword", "LabelRepeatPassword", "EditRepeatPassword",
              "LabelPasswordsMatch"},
             {"EditPassword", "EditRepeatPassword"},
             false},
            {&change,
             {"LabelPassword", "EditPassword", "LabelNewPassword", "EditNewPassword", "LabelRepeatPassword",
              "EditRepeatPassword", "LabelPasswordsMatch"},
             {"EditPassword", "EditNewPassword", "EditRepeatPassword"},
             false},
            {&safety,
             {"LabelChangeSafetyMail", "EditChangeSafetyMail", "LabelCurrentRecoveryAddress", "LabelCurrentAddress"},
             {},
             true},
        };
        for (const auto& f : forms) {
            QCOMPARE(f.form->findChild<QPushButton*>(QStringLiteral("ButtonOK"))->isEnabled(), f.okEnabled);
            for (const QString& name : f.controls)
                QVERIFY2(f.form->findChild<QWidget*>(name) != nullptr, qPrintable(f.form->objectName() + "." + name));
            for (auto* edit : f.form->findChildren<QLineEdit*>()) {
                const bool masked = f.masked.contains(edit->objectName());
                QCOMPARE(edit->echoMode() == QLineEdit::Password, masked);
                edit->setText(QStringLiteral("abc"));
                if (masked) QCOMPARE(edit->displayText(), QStringLiteral("***"));
                edit->clear();
            }
        }
    }

    void theInstallationSwitchesTheLanguageAndJudgesTheRepetition() {
        TInstallForm install(world_->Services(), dialogs_);
        install.show();
        QCOMPARE(install.windowTitle(), QStringLiteral("Juvelane - Installation"));
        QCOMPARE(install.MemoWelcome->toPlainText(),
                 QStringLiteral("Welcome to JUV!\n \n \nWe need some informations to configurate your account:"));
        QTest::keyClick(install.ComboBoxLanguage, Qt::Key_Down);
        QCOMPARE(CurrentLanguage().GetCode(), kLanguageFrench);
        QCOMPARE(install.ComboBoxLanguage->currentIndex(), 1);
        QCOMPARE(install.ComboBoxLanguage->itemText(1), QStringLiteral("Français"));
        QCOMPARE(install.LabelPassword->text(), QStringLiteral("Entrez un mot de passe (non stocké)"));
        QCOMPARE(install.windowTitle(), QStringLiteral("Juvelane - Installation"));
        CurrentLanguage().SetLanguage(kLanguageEnglish);

        QTest::keyClicks(install.EditPassword, QStringLiteral("abc"));
        QTest::keyClicks(install.EditRepeatPassword, QStringLiteral("abd"));
        QCOMPARE(TextColour(install.PasswordMatchLabel), QColor(255, 0, 0));
        QVERIFY(!install.ButtonOK->isEnabled());
        QTest::keyClick(install.EditRepeatPassword, Qt::Key_Backspace);
        QTest::keyClick(install.EditRepeatPassword, Qt::Key_C);
        QCOMPARE(install.PasswordMatchLabel->text(), QStringLiteral("PASSWORDS MATCH"));
        QCOMPARE(TextColour(install.PasswordMatchLabel), QColor(0, 255, 0));
        QVERIFY(install.ButtonOK->isEnabled());
        // The first password has no handler: the address's next change judges again.
        QTest::keyClick(install.EditPassword, Qt::Key_X);
        QVERIFY(install.ButtonOK->isEnabled());
        QTest::keyClick(install.EditEmail, Qt::Key_A);
        QVERIFY(!install.ButtonOK->isEnabled());
        install.close();
    }

    // The change shows the language of each showing, its match label too; the reset says mismatch.
    void theChangeShowsTheLanguageOfItsShowAndTheResetSaysMismatchAtEveryShow() {
        TChangePasswordForm change(world_->Services(), dialogs_);
        change.show();
        QCOMPARE(TextColour(change.LabelPasswordsMatch), QColor(255, 0, 0));
        QTest::keyClicks(change.EditNewPassword, QStringLiteral("neuf"));
        QTest::keyClicks(change.EditRepeatPassword, QStringLiteral("neuf"));
        QCOMPARE(change.LabelPasswordsMatch->text(), QStringLiteral("PASSWORDS MATCH"));
        change.hide();
        CurrentLanguage().SetLanguage(kLanguageFrench);
        TRecoverPasswordForm recover(world_->Services(), dialogs_);
        change.show();
        QCOMPARE(change.LabelNewPassword->text(), QStringLiteral("Entrez votre nouveau mot de passe"));
        QCOMPARE(change.windowTitle(), QStringLiteral("Modifier mon mot de passe"));
        QCOMPARE(change.LabelPasswordsMatch->text(), QStringLiteral("LES MOTS DE PASSE CORRESPONDENT"));
        recover.show();
        QCOMPARE(recover.LabelKey->text(), QStringLiteral("Entrez la chaîne reçue par email"));
        QTest::keyClicks(recover.EditPassword, QStringLiteral("neuf"));
        QTest::keyClicks(recover.EditRepeatPassword, QStringLiteral("neuf"));
        QCOMPARE(recover.LabelPasswordsMatch->text(), QStringLiteral("LES MOTS DE PASSE CORRESPONDENT"));
        QVERIFY(recover.ButtonOK->isEnabled());
        recover.hide();
        recover.show();
        QCOMPARE(recover.LabelPasswordsMatch->text(), QStringLiteral("LES MOTS DE PASSE NE CORRESPONDENT PAS"));
        QCOMPARE(TextColour(recover.LabelPasswordsMatch), QColor(0, 255, 0));  // its colour stays
    }

    // However a password dialog closes (here its close box, Escape, or Cancel), its fields are empty,
    // and no run of 8 characters is left of what its masked fields held, whether pasted at once or typed
    // key by key: neither the UTF-16 text Qt kept, nor a buffer that text outgrew as it was typed, nor the
    // UTF-8 form the dialog's handlers read. Qt's own copies of a text shown as it is typed (the reset's
    // string, laid out for display) stay out of reach.
    void everyPasswordDialogEmptiesAndWipesItsFieldsWhenItCloses() {
        InstallOffline(*world_);
        world_->parameters->CreateSession(kPassword, 0);  // the prompt closes without ending the program
        const PasswordServices services = world_->Services();
        TInstallForm install(services, dialogs_);
        TEnterPassword prompt(services, dialogs_, host_, cover_);
        TRecoverPasswordForm recover(services, dialogs_);
        TChangePasswordForm change(services, dialogs_);
        const struct {
            QDialog* form;
            std::vector<QLineEdit*> masked;
            QLineEdit* shown;
        } forms[] = {
            {&install, {install.EditPassword, install.EditRepeatPassword}, nullptr},
            {&prompt, {prompt.EditPassword}, nullptr},
            {&recover, {recover.EditPassword, recover.EditRepeatPassword}, recover.EditKey},
            {&change, {change.EditPassword, change.EditNewPassword, change.EditRepeatPassword}, nullptr},
        };
        for (const bool typed : {false, true}) {
            for (const auto& f : forms) {
                const QString what = f.form->objectName() + (typed ? " typed" : " pasted");
                juvtest::MemorySearch search;
                // Each field its own password, as a cancelled change has the current and the new one.
                std::vector<std::string> passwords;
                std::vector<size_t> first;
                for (size_t i = 0; i < f.masked.size(); ++i) {
                    passwords.push_back(juvtest::RandomPassword(40));
                    first.push_back(juvtest::LookFor(search, passwords.back()));
                }
                f.form->show();
                if (f.shown != nullptr) f.shown->setText(QStringLiteral("the string received"));
                for (size_t i = 0; i < f.masked.size(); ++i) {
                    if (typed)
                        TypeKeys(f.masked[i], passwords[i]);
                    else
                        f.masked[i]->setText(QString::fromStdString(passwords[i]));
                }
                WipeText(passwords);
                const auto held = search.Find();
                for (const size_t i : first) QVERIFY2(!held[i + 1].empty(), qPrintable(what));  // the fields' text
                f.form->reject();
                if (f.shown != nullptr) QCOMPARE(f.shown->text(), QString());
                for (QLineEdit* field : f.masked) QCOMPARE(field->text(), QString());
                for (const auto& hits : search.Find()) QVERIFY2(hits.empty(), qPrintable(what));
            }
        }
    }

    // A change and a reset whose fields were emptied as they closed open again as they first did (OK
    // disabled, the match label as at creation), and their OK, whatever state it is in, refuses the two
    // empty new-password fields: the password stays the one in force.
    void aChangeOrResetOpenedAgainNeverSetsAnEmptyPassword() {
        const std::string next = "nouveau";
        QVERIFY(InstallThroughTheDialog(kPassword));
        TChangePasswordForm change(world_->Services(), dialogs_);
        change.show();
        TypeKeys(change.EditPassword, kPassword);
        TypeKeys(change.EditNewPassword, next);
        TypeKeys(change.EditRepeatPassword, next);
        QTest::mouseClick(change.ButtonOK, Qt::LeftButton);
        QCOMPARE(dialogs_.messages, std::vector<std::string>{"Your password has been correctly reset"});
        QVERIFY(!change.isVisible());
        QVERIFY(world_->parameters->IsMasterPassword(next));

        change.show();
        TypeKeys(change.EditPassword, next);  // the current password alone
        if (change.ButtonOK->isEnabled()) QTest::mouseClick(change.ButtonOK, Qt::LeftButton);
        QCOMPARE(dialogs_.messages, std::vector<std::string>{"Your password has been correctly reset"});
        QVERIFY(world_->parameters->IsMasterPassword(next));
        QVERIFY(!change.ButtonOK->isEnabled());
        QCOMPARE(change.LabelPasswordsMatch->text(), QString());
        QCOMPARE(TextColour(change.LabelPasswordsMatch), kRed);
        ExpectOkRefusesAnEmptyPassword(change.ButtonOK, next);
        change.reject();

        TRecoverPasswordForm reset(world_->Services(), dialogs_);
        reset.show();
        const QColor firstColour = TextColour(reset.LabelPasswordsMatch);
        TypeKeys(reset.EditPassword, "autre");
        TypeKeys(reset.EditRepeatPassword, "autre");
        QVERIFY(reset.ButtonOK->isEnabled());
        reset.reject();
        reset.show();
        const SecureText key = world_->master->DeriveKey(next, world_->Salt());
        TypeKeys(reset.EditKey, std::string(key.begin(), key.end()));
        if (reset.ButtonOK->isEnabled()) QTest::mouseClick(reset.ButtonOK, Qt::LeftButton);
        QCOMPARE(dialogs_.messages.size(), size_t{2});  // the change's success and its refusal only
        QVERIFY(world_->parameters->IsMasterPassword(next));
        QVERIFY(!reset.ButtonOK->isEnabled());
        QCOMPARE(reset.LabelPasswordsMatch->text(), QStringLiteral("PASSWORDS DON'T MATCH!"));
        QCOMPARE(TextColour(reset.LabelPasswordsMatch), firstColour);
        ExpectOkRefusesAnEmptyPassword(reset.ButtonOK, next);
    }

    // An installation with both password fields left empty goes through, as it always did; the change
    // then takes the empty current-password field, and re-protects everything under the password typed.
    void aUserWhosePasswordIsEmptySetsOne() {
        QVERIFY(InstallThroughTheDialog(""));
        QVERIFY(world_->parameters->IsMasterPassword(""));
        TChangePasswordForm change(world_->Services(), dialogs_);
        change.show();
        TypeKeys(change.EditNewPassword, kPassword);
        TypeKeys(change.EditRepeatPassword, kPassword);
        QTest::mouseClick(change.ButtonOK, Qt::LeftButton);
        QCOMPARE(dialogs_.messages, std::vector<std::string>{"Your password has been correctly reset"});
        QVERIFY(world_->parameters->IsMasterPassword(kPassword));
        QVERIFY(world_->master->OpenOwnKeyPair(kPassword, kEmail, world_->Salt()) != nullptr);
        QVERIFY(world_->AccountsUnder(kPassword).has_value());
        QVERIFY(!world_->AccountsUnder("").has_value());
    }

    // A log-in typed key by key leaves no run of 8 characters of the password once its session ends.
    void aLogInTypedKeyByKeyLeavesNoPieceOfThePasswordOnceItsSessionEnds() {
        juvtest::MemorySearch search;
        std::string password = juvtest::RandomPassword(40);
        juvtest::LookFor(search, password);
        QVERIFY(InstallThroughTheDialog(password));
        world_->Start();  // a later start
        DropKeysWithTheSession();
        TEnterPassword prompt(world_->Services(), dialogs_, host_, cover_);
        prompt.show();
        TypeKeys(prompt.EditPassword, password);
        WipeText(password);
        QVERIFY(prompt.ButtonOK->isEnabled());
        QTest::keyClick(prompt.EditPassword, Qt::Key_Return);
        QVERIFY(!prompt.isVisible());
        QVERIFY(world_->parameters->IsSessionValid());
        world_->parameters->ClearSessionShare1();
        ExpectNoPiece(search);
    }

    // A change typed key by key leaves no run of 8 characters of the password it replaced: the
    // session keeps only the new one.
    void aChangeTypedKeyByKeyLeavesNoPieceOfTheOldPassword() {
        juvtest::MemorySearch search;
        std::string old = juvtest::RandomPassword(40);
        juvtest::LookFor(search, old);
        std::string next = juvtest::RandomPassword(40);
        QVERIFY(InstallThroughTheDialog(old));
        DropKeysWithTheSession();
        TChangePasswordForm change(world_->Services(), dialogs_);
        change.show();
        TypeKeys(change.EditPassword, old);
        TypeKeys(change.EditNewPassword, next);
        TypeKeys(change.EditRepeatPassword, next);
        WipeText(old);
        QTest::mouseClick(change.ButtonOK, Qt::LeftButton);
        QVERIFY(world_->parameters->IsMasterPassword(next));
        WipeText(next);
        ExpectNoPiece(search);
    }

    void theSideMenuOpensTheChangeAndTheRecoveryAddress() {
        InstallOffline(*world_);
        juvtest::RecordingShell shell;
        FormDialogHost host;
        TMainForm window(*world_->parameters, host, dialogs_, shell);
        host.CreateSmallForms(*world_->parameters, styles_, dialogs_, shell);
        host.CreatePasswordForms(world_->Services(), window, dialogs_);
        bool changeShown = false;
        QTimer::singleShot(0, ChangePasswordForm, [&] {
            changeShown = QApplication::activeModalWidget() == ChangePasswordForm;
            ChangePasswordForm->reject();
        });
        window.actChangePassword->trigger();
        QVERIFY(changeShown);

        window.actChangeSafetyEmail->trigger();
        QVERIFY(ChangeSafetyMailForm->isVisible());
        QVERIFY(!ChangeSafetyMailForm->isModal());
        QCOMPARE(ChangeSafetyMailForm->LabelCurrentAddress->text(), QStringLiteral("rescue@example.test"));
        QTest::mouseClick(ChangeSafetyMailForm->ButtonOK, Qt::LeftButton);  // empty: nothing stored
        QVERIFY(!ChangeSafetyMailForm->isVisible());
        QCOMPARE(world_->parameters->GetRecoveryEmail(), std::string("rescue@example.test"));
        window.actChangeSafetyEmail->trigger();
        QTest::keyClicks(ChangeSafetyMailForm->EditChangeSafetyMail, QStringLiteral("new@example.test"));
        QTest::mouseClick(ChangeSafetyMailForm->ButtonOK, Qt::LeftButton);
        QCOMPARE(world_->parameters->GetRecoveryEmail(), std::string("new@example.test"));
    }

    void theWorkersPromptCoversTheWindowUntilThePasswordIsTyped() {
        InstallOffline(*world_);
        juvtest::ManualClock clock;
        world_->parameters->SetSessionClock(clock.Function());
        world_->parameters->CreateSession(kPassword, 1);
        QCOMPARE(world_->parameters->GetError(), 0);
        juvtest::RecordingShell shell;
        FormDialogHost host;
        TMainForm window(*world_->parameters, host, dialogs_, shell);
        host.CreatePasswordForms(world_->Services(), window, dialogs_);
        window.show();
        QtUiDispatcher dispatcher;
        PasswordThread worker(*world_->parameters, EnterPassword->Presenter(), dispatcher, false,
                              std::chrono::milliseconds(20));

        bool coveredWhileAsked = false;
        bool answered = false;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            if (answered || QApplication::activeModalWidget() != EnterPassword) return;
            answered = true;
            coveredWhileAsked = window.PanelToHide->isVisible();
            QVERIFY(!EnterPassword->ButtonOK->isEnabled());
            QTest::keyClicks(EnterPassword->EditPassword, QString::fromStdString(kPassword));
            QVERIFY(EnterPassword->ButtonOK->isEnabled());
            QCOMPARE(EnterPassword->LabelGoodPassword->text(), QStringLiteral("Correct password!"));
            QTest::keyClick(EnterPassword->EditPassword, Qt::Key_Return);
        });
        answer.start(10);
        clock.Set(601);  // the ten minutes are over
        QTRY_VERIFY_WITH_TIMEOUT(answered && !EnterPassword->isVisible(), kPatienceMs);
        worker.Stop();
        worker.WaitFor();
        QVERIFY(coveredWhileAsked);
        QVERIFY(!window.PanelToHide->isVisible());
        QVERIFY(world_->parameters->IsLoggedIn());
        QVERIFY(world_->parameters->IsSessionValid());
        QCOMPARE(EnterPassword->EditPassword->text(), QString());
    }

private:
    // The first start's installation typed into its window, the address as the last field; whether it
    // went through.
    bool InstallThroughTheDialog(const std::string& password) {
        TInstallForm install(world_->Services(), dialogs_);
        install.show();
        TypeKeys(install.EditPassword, password);
        TypeKeys(install.EditRepeatPassword, password);
        QTest::keyClicks(install.EditEmail, QString::fromStdString(kEmail));
        QTest::mouseClick(install.ButtonOK, Qt::LeftButton);
        return install.Presenter().InstallFinished() && !install.isVisible();
    }
    // OK forced into the enabled state and clicked over empty new-password fields: the refusal is shown
    // and the password in force stays.
    void ExpectOkRefusesAnEmptyPassword(QPushButton* ok, const std::string& inForce) {
        const size_t shown = dialogs_.messages.size();
        ok->setEnabled(true);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(dialogs_.messages.size(), shown + 1);
        QCOMPARE(dialogs_.messages.back(), std::string("The new password is empty: nothing was changed."));
        QCOMPARE(world_->parameters->GetLogLines().back(), dialogs_.messages.back());
        QVERIFY(ok->window()->isVisible());
        QVERIFY(world_->parameters->IsMasterPassword(inForce));
        QVERIFY(!world_->parameters->IsMasterPassword(""));
    }
    // The key pairs a session opened go with it, as the program's shared objects have it.
    void DropKeysWithTheSession() {
        world_->parameters->SetSessionEndListener([this] {
            world_->master->ForgetOpenedKeys();
            world_->accounts->ForgetOpenedKeys();
        });
    }
    static void ExpectNoPiece(const juvtest::MemorySearch& search) {
        const auto hits = search.Find();
        for (size_t needle = 0; needle < hits.size(); ++needle)
            QVERIFY2(hits[needle].empty(),
                     qPrintable(QStringLiteral("a run of the password is left: needle %1").arg(needle)));
    }

    juvtest::TempDir dir_;
    std::unique_ptr<juvtest::TestTls> tls_;
    std::unique_ptr<juvtest::AuthorityServerPeer> server_;
    QtStyleManager styles_;
    std::unique_ptr<juvtest::PasswordWorld> world_;
    juvtest::ScriptedDialogs dialogs_;
    juvtest::RecordingDialogHost host_;
    juvtest::FakeCover cover_;
};

JUV_QTEST_MAIN(PasswordDialogsSuite)
#include "qtest_PasswordDialogs.moc"
