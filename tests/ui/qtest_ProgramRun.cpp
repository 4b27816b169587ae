// The program's run as the entry builds it, offscreen, over real shared objects and the local
// authority server: every dialog created once, in the language of each showing (and, when open beside
// the main window, of a change of language at once), over the main window and under the demo's caption
// prefix, the start-up from the first show, real workers started and stopped, the log's first and last
// lines, the run ended by closing its main window, an account added from the side menu (on the mail
// peers) shown in the tree, and an update of this very program downloaded with a moving progress bar
// while the window stays responsive.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QtTestMain.h"
#include "UiFakes.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/ClosedPort.h"
#include "platform/DateTime.h"
#include "platform/LineFile.h"
#include "platform/MailPeers.h"
#include "platform/PrivateTemp.h"
#include "services/Language.h"
#include "support/AuthorityPeer.h"
#include "support/LookupPeers.h"
#include "support/TestSupport.h"
#include "ui/AddAccount.h"
#include "ui/AddressList.h"
#include "ui/ChangeLanguage.h"
#include "ui/ChangePassword.h"
#include "ui/ChangeSafetyMail.h"
#include "ui/ChangeStyle.h"
#include "ui/Contacts.h"
#include "ui/DeleteAccount.h"
#include "ui/DemoWindowPlacement.h"
#include "ui/EnterPasswordForm.h"
#include "ui/ExportCertificateBox.h"
#include "ui/ImportCertificateBox.h"
#include "ui/Install.h"
#include "ui/Licence.h"
#include "ui/ModifyAccount.h"
#include "ui/NewMessage.h"
#include "ui/ProgramRun.h"
#include "ui/QtStyleManager.h"
#include "ui/RecoverPassword.h"
#include "ui/RevokeCertificateBox.h"
#include "ui/SaveOrOpen.h"
#include "ui/SearchForm.h"
#include "ui/SendCertificate.h"
#include "ui/about.h"

using namespace juv;
using namespace std::chrono_literals;

namespace {

struct NamedDialog {
    std::optional<Dialog> name;  // none for those the windows reach directly
    QDialog* form;
};

// Every dialog's reference as it is now, with the name presenters show the dialog by.
std::vector<NamedDialog> Dialogs() {
    return {
        {Dialog::About, AboutBox},
        {Dialog::AddAccount, AddAccountForm},
        {Dialog::AddressList, AddressListForm},
        {Dialog::ChangeLanguage, ChangeLanguageForm},
        {Dialog::ChangePassword, ChangePasswordForm},
        {Dialog::ChangeSafetyMail, ChangeSafetyMailForm},
        {Dialog::ChangeStyle, ChangeStyleForm},
        {std::nullopt, ContactsForm},
        {Dialog::DeleteAccount, DeleteAccountForm},
        {Dialog::EnterPassword, EnterPassword},
        {Dialog::ExportCert, ExportCertBox},
        {Dialog::ImportCert, ImportCertBox},
        {Dialog::Install, InstallForm},
        {Dialog::Licence, LicenceForm},
        {Dialog::ModifyAccount, ModifyAccountForm},
        {std::nullopt, NewMessageForm},
        {Dialog::RecoverPassword, RecoverPasswordForm},
        {Dialog::RevokeCert, RevokeCertBox},
        {Dialog::SaveOrOpen, SaveOrOpenForm},
        {Dialog::Search, SearchBoxForm},
        {Dialog::SendCertificate, SendCertificateForm},
    };
}

// How far a dialog's centre may be from its window's: Qt leaves room for a frame it cannot see offscreen.
const QMargins kCentredWithin(60, 60, 60, 60);

// A control of each dialog whose text follows the language, and that text. The contacts picker and the
// search have none: their texts are the same in both languages.
struct LanguageControl {
    QDialog* form;
    Text text;
    std::function<QString()> control;  // the control's text; none: the caption

    QString Shown() const { return control ? control() : form->windowTitle(); }
};

std::vector<LanguageControl> LanguageControls() {
    return {
        {AboutBox, Text::menuAbout, {}},
        {AddAccountForm, Text::menuAddAccount, {}},
        {AddressListForm, Text::importButton, [] { return AddressListForm->Import1->text(); }},
        {ChangeLanguageForm, Text::menuChangeLanguage, {}},
        {ChangePasswordForm, Text::menuChangePassword, {}},
        {ChangeSafetyMailForm, Text::menuChangeRecoveryAddress, {}},
        {ChangeStyleForm, Text::menuChangeStyle, {}},
        {DeleteAccountForm, Text::menuDeleteAccount, {}},
        {EnterPassword, Text::enterPassword, [] { return EnterPassword->LabelPassword->text(); }},
        {ExportCertBox, Text::exportTitle, {}},
        {ImportCertBox, Text::importTitle, {}},
        {InstallForm, Text::enterPasswordNotStored, [] { return InstallForm->LabelPassword->text(); }},
        {LicenceForm, Text::menuLicence, {}},
        {ModifyAccountForm, Text::menuEditAccount, {}},
        {NewMessageForm, Text::sendButton, [] { return NewMessageForm->btMsg->text(); }},
        {RecoverPasswordForm, Text::resetPasswordButton, {}},
        {RevokeCertBox, Text::menuRevokeCertificate, {}},
        {SaveOrOpenForm, Text::cancelButton, [] { return SaveOrOpenForm->ButtonCancel->text(); }},
        {SendCertificateForm, Text::menuSendCertificate, {}},
    };
}

// Each dialog shown and hidden again, and the text its control then shows.
QStringList ShownTexts() {
    QStringList texts;
    for (const LanguageControl& control : LanguageControls()) {
        control.form->show();
        texts << control.Shown();
        control.form->hide();
    }
    return texts;
}

// The texts the controls should show in the current language.
QStringList CurrentTexts() {
    QStringList texts;
    for (const LanguageControl& control : LanguageControls())
        texts << QString::fromStdString(CurrentLanguage().Get(control.text));
    return texts;
}

// A data root of its own, its shared objects made and installed in English: the dialogs that read the
// settings file find it.
struct InstalledRoot {
    InstalledRoot() {
        objects.Parameters().CreateSettingsFile("secret", kLanguageEnglish, "me@example.test", "rescue@example.test");
    }

    juvtest::TempDir home;
    const juvtest::ScopedEnvironment env{
        {{"XDG_DATA_HOME", home.file("data")}, {"HOME", home.file("home")}, {"XDG_CONFIG_HOME", home.file("config")}}};
    juvtest::ScriptedDialogs userDialogs;
    juvtest::RecordingShell shell;
    SharedObjects objects{ApplyStartLanguage};
};

class ProgramRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        tls_ = std::make_unique<juvtest::TestTls>();
        server_ = std::make_unique<juvtest::AuthorityServerPeer>(*tls_, dir_.file("authority"));
        auto values = juvtest::PeerEnvironment(server_->Url(), tls_->CaFile(), server_->Pin());
        values["JUV_PROBE_HOST"] = "127.0.0.1";
        values["JUV_PROBE_PORT"] = std::to_string(closed_.port());
        values["XDG_CACHE_HOME"] = dir_.file("cache");
        env_ = std::make_unique<juvtest::ScopedEnvironment>(values);
        AppStyle().SetManager(&styles_);
    }
    void cleanup() { CurrentLanguage().SetLanguage(kLanguageEnglish); }
    void cleanupTestCase() {
        AppStyle().SetManager(nullptr);
        env_.reset();
        server_.reset();
    }

    // A first start whose installation is closed: every dialog exists and is found by its name, the
    // show runs to its end with the two workers it starts whatever happened, the end stops them before
    // the objects go, and the run's deletion clears every dialog's reference.
    void aFirstStartWhoseInstallationIsClosedEndsTheRun() {
        juvtest::ScriptedDialogs userDialogs;
        juvtest::RecordingShell shell;
        SharedObjects objects(ApplyStartLanguage);
        const std::string logFolder = objects.Parameters().GetParametersDir() + "Log";
        // A plain body an earlier run left: the start empties the private folders, and so does the end.
        const std::string plain = PrivateTempFolder("bodies") + "__juv__left.txt";
        juvtest::WriteFile(plain, juvtest::AsBytes("plain body"));
        auto run = std::make_unique<ProgramRun>(objects, styles_, userDialogs, shell);
        QVERIFY(!std::filesystem::exists(plain));
        juvtest::WriteFile(plain, juvtest::AsBytes("plain body"));
        for (const auto& [name, form] : Dialogs()) {
            QVERIFY(form != nullptr);
            if (name) QCOMPARE(run->Dialogs().Form(*name), form);
        }

        bool installShown = false;
        QTimer poll;
        CloseTheInstallation(poll, installShown);
        run->Window().show();
        QTRY_VERIFY_WITH_TIMEOUT(run->Workers().IsStarted(Worker::ThreadUpdate), 60000);
        QVERIFY(installShown);
        QVERIFY(run->Workers().IsStarted(Worker::SendLaterMails));
        QVERIFY(!run->Workers().IsStarted(Worker::PasswordThread));
        QVERIFY(!run->Workers().IsStarted(Worker::CheckNewEmail));
        QVERIFY(userDialogs.messages.empty());

        run->End();
        QCOMPARE(AppParameters, nullptr);
        QVERIFY(!std::filesystem::exists(plain));
        std::vector<std::string> lines;
        for (const auto& entry : std::filesystem::directory_iterator(logFolder))
            QVERIFY(!ReadLineFile(entry.path().string(), lines));
        QVERIFY(lines.size() >= 4);
        // The opening line is written before the run's first language is set: its date and time alone.
        QCOMPARE(lines.front().size(), std::string("2026-01-01 00:00:00").size());
        QVERIFY(lines[1].starts_with("Start "));
        QCOMPARE(lines[lines.size() - 3], std::string("CLOSED: "));
        QVERIFY(lines[lines.size() - 2].starts_with("CLOSED: "));
        QCOMPARE(lines.back(), std::string("********"));
        run.reset();
        for (const auto& dialog : Dialogs()) QCOMPARE(dialog.form, nullptr);
    }

    // Every dialog shows the texts of the language current at each of its showings: once in English,
    // then again after a change to French.
    void everyDialogShowsTheLanguageOfEachShowing() {
        InstalledRoot root;
        SharedObjects& objects = root.objects;
        ProgramRun run(objects, styles_, root.userDialogs, root.shell);
        const QStringList english = CurrentTexts();
        QCOMPARE(ShownTexts(), english);

        objects.Parameters().SetLanguage(kLanguageFrench);
        const QStringList french = CurrentTexts();
        for (qsizetype i = 0; i < english.size(); ++i) QVERIFY2(french[i] != english[i], qPrintable(english[i]));
        QCOMPARE(ShownTexts(), french);
        run.End();
    }

    // A new language reaches at once every window open beside the main window (the address book, the
    // recovery address, and the account dialog of "Edit an account" waiting on its servers), and each
    // keeps what the user typed, ticked or opened in it.
    void aNewLanguageReachesEveryOpenWindowAtOnce() {
        InstalledRoot root;
        SharedObjects& objects = root.objects;
        objects.AddressBook().AddContact(TContact("bob@example.test", "Bob", false));
        objects.Accounts().AddAccount(std::make_unique<Account>("ann@example.test", "pw", 0, "imap.example.test", 993,
                                                                "smtp.example.test", 465, DateTime::Now(), 0));
        ProgramRun run(objects, styles_, root.userDialogs, root.shell);
        TMainForm& window = run.Window();
        window.SkipStartUpOnNextShow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTimer poll;
        connect(&poll, &QTimer::timeout, [] {
            const QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal == ModifyAccountForm) {
                ModifyAccountForm->ListViewModifyAccount->selectRow(0);
                ModifyAccountForm->ButtonOK->click();
            } else if (modal != nullptr && modal == ChangeLanguageForm) {
                ChangeLanguageForm->ComboBoxLanguage->setCurrentIndex(kLanguageFrench);
                ChangeLanguageForm->ButtonOK->click();
            }
        });
        poll.start(20);

        window.actCarnetAddress->trigger();
        AddressListForm->SearchBox1->setText(QStringLiteral("bo"));
        QTreeWidgetItem* bob = AddressListForm->ListViewAddress->topLevelItem(0);
        QVERIFY(bob != nullptr);
        bob->setCheckState(kNameColumn, Qt::Checked);
        window.actChangeSafetyEmail->trigger();
        ChangeSafetyMailForm->EditChangeSafetyMail->setText(QStringLiteral("new.rescue@example.test"));
        window.actEditAccount->trigger();
        QVERIFY(AddAccountForm->isVisible());
        AddAccountForm->EditPassword->setText(QStringLiteral("typed"));
        AddAccountForm->ShowSecondPage(true);
        AddAccountForm->PanelWaiting->ShowWaiting();
        const std::pair<std::function<QString()>, Text> texts[] = {
            {[] { return AddressListForm->Import1->text(); }, Text::importButton},
            {[] { return AddressListForm->ListViewAddress->headerItem()->text(kIdentifierColumn); },
             Text::certificateIdColumn},
            {[] { return ChangeSafetyMailForm->windowTitle(); }, Text::menuChangeRecoveryAddress},
            {[] { return ChangeSafetyMailForm->LabelChangeSafetyMail->text(); }, Text::enterNewRecoveryAddress},
            {[] { return AddAccountForm->LabelName->text(); }, Text::lastNameLabel},
            {[] { return AddAccountForm->LabelMoreInfo2->text(); }, Text::giveAccountDetails},
            {[] { return AddAccountForm->PanelWaiting->LabelWaiting->text(); }, Text::waitingForServer},
            {[] { return AddAccountForm->PanelWaiting->ButtonCancel->text(); }, Text::cancelButton},
            {[&window] { return window.actEditAccount->text(); }, Text::menuEditAccount}};
        const auto shown = [&texts] {
            QStringList list;
            for (const auto& [control, text] : texts) list << control();
            return list;
        };
        const auto current = [&texts] {
            QStringList list;
            for (const auto& [control, text] : texts) list << QString::fromStdString(CurrentLanguage().Get(text));
            return list;
        };
        const QStringList english = current();
        QCOMPARE(shown(), english);

        window.actChangeLanguage->trigger();
        poll.stop();
        QCOMPARE(CurrentLanguage().GetCode(), kLanguageFrench);
        const QStringList french = current();
        for (qsizetype i = 0; i < english.size(); ++i) QVERIFY2(french[i] != english[i], qPrintable(english[i]));
        QCOMPARE(shown(), french);
        QCOMPARE(AddressListForm->SearchBox1->text(), QStringLiteral("bo"));
        QCOMPARE(AddressListForm->ListViewAddress->topLevelItem(0)->checkState(kNameColumn), Qt::Checked);
        QCOMPARE(ChangeSafetyMailForm->EditChangeSafetyMail->text(), QStringLiteral("new.rescue@example.test"));
        QCOMPARE(AddAccountForm->EditEmail->text(), QStringLiteral("ann@example.test"));
        QVERIFY(AddAccountForm->EditEmail->isReadOnly());
        QCOMPARE(AddAccountForm->EditPassword->text(), QStringLiteral("typed"));
        QVERIFY(AddAccountForm->PanelMoreInfo->isVisible());
        QVERIFY(AddAccountForm->PanelWaiting->isVisible());
        run.End();
    }

    // In the demo, every dialog is the main window's own, opens over it (centred on it, on the left half
    // of the screen as alice's, where the screen's centre is elsewhere) and carries the user's prefix
    // before its caption.
    void everyDialogOpensOverTheMainWindowUnderItsUsersPrefix() {
        const QString prefix = QStringLiteral("alice@example.test \u2014 ");
        juvtest::TempDir home;
        const juvtest::ScopedEnvironment env({{"XDG_DATA_HOME", home.file("data")},
                                              {"HOME", home.file("home")},
                                              {"XDG_CONFIG_HOME", home.file("config")},
                                              {"JUV_DEMO_WINDOW_HALF", "left"},
                                              {"JUV_DEMO_TITLE_PREFIX", prefix.toStdString()}});
        juvtest::ScriptedDialogs userDialogs;
        juvtest::RecordingShell shell;
        SharedObjects objects(ApplyStartLanguage);
        objects.Parameters().CreateSettingsFile("secret", kLanguageEnglish, "me@example.test", "rescue@example.test");
        ProgramRun run(objects, styles_, userDialogs, shell);
        TMainForm& window = run.Window();
        window.SkipStartUpOnNextShow();
        ShowMainWindow(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        int centred = 0;
        for (const auto& [name, form] : Dialogs()) {
            QCOMPARE(form->parentWidget(), &window);
            form->show();
            QVERIFY2(form->windowTitle().startsWith(prefix), qPrintable(form->windowTitle()));
            // Qt keeps a dialog on the screen: only one that fits there centred on the window is checked.
            QRect over(QPoint(), form->frameGeometry().size());
            over.moveCenter(window.frameGeometry().center());
            if (window.screen()->availableGeometry().contains(over.marginsAdded(kCentredWithin))) {
                const QPoint offset = form->frameGeometry().center() - window.frameGeometry().center();
                QVERIFY2(offset.manhattanLength() <= kCentredWithin.left(), qPrintable(form->objectName()));
                ++centred;
            }
            form->hide();
        }
        QVERIFY(centred > 0);
        run.End();
    }

    // Closing the main window ends the run whatever else is open: the address book and the recovery
    // address, which have no loop of their own, and in the second case a modal dialog whose loop runs
    // beneath the close. The message loop returns, every window is closed and the end's clean-up ran.
    void closingTheMainWindowEndsTheRun_data() {
        QTest::addColumn<bool>("modal");
        QTest::newRow("windows without a loop") << false;
        QTest::newRow("and a modal dialog") << true;
    }
    void closingTheMainWindowEndsTheRun() {
        QFETCH(bool, modal);
        juvtest::TempDir home;
        const juvtest::ScopedEnvironment env({{"XDG_DATA_HOME", home.file("data")},
                                              {"HOME", home.file("home")},
                                              {"XDG_CONFIG_HOME", home.file("config")}});
        juvtest::ScriptedDialogs userDialogs;
        juvtest::RecordingShell shell;
        SharedObjects objects(ApplyStartLanguage);
        ProgramRun run(objects, styles_, userDialogs, shell);
        const std::string plain = PrivateTempFolder("bodies") + "__juv__left.txt";
        juvtest::WriteFile(plain, juvtest::AsBytes("plain body"));
        QTimer poll;
        InstallWithoutAccount(poll);

        // Once the start-up is over, the windows open; then the main window closes.
        bool opened = false;
        bool othersOpen = false;
        QTimer user;
        connect(&user, &QTimer::timeout, [&] {
            if (!run.Workers().IsStarted(Worker::ThreadUpdate)) return;
            if (!opened) {
                opened = true;
                run.Window().actCarnetAddress->trigger();
                run.Window().actChangeSafetyEmail->trigger();
                if (modal) QTimer::singleShot(0, run.Window().actAbout, &QAction::trigger);
            } else if (!modal || QApplication::activeModalWidget() == AboutBox) {
                user.stop();
                othersOpen = AddressListForm->isVisible() && ChangeSafetyMailForm->isVisible();
                run.Window().close();
            }
        });
        user.start(20);
        // A run that does not end is ended here, so that the test fails rather than hangs.
        bool keptRunning = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [&keptRunning] {
            keptRunning = true;
            QCoreApplication::exit(1);
        });
        watchdog.start(120000);
        // An end an earlier test's run asked for, still queued, is no part of this run.
        QCoreApplication::sendPostedEvents();
        run.Run();
        watchdog.stop();

        QVERIFY(!keptRunning);
        QVERIFY(othersOpen);
        for (const QWidget* window :
             std::initializer_list<const QWidget*>{&run.Window(), AddressListForm, ChangeSafetyMailForm, AboutBox})
            QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
        QCOMPARE(AppParameters, nullptr);
        QVERIFY(!std::filesystem::exists(plain));
        QVERIFY(userDialogs.messages.empty());
    }

    // A first start that installs, accepts the agreement and leaves the account for later; then "Add an
    // account" from the side menu adds one on the mail peers (the lookups find nothing, so the servers
    // are typed on the second page), and the tree shows it as soon as the dialog has closed.
    void anAccountAddedFromTheSideMenuAppearsInTheTree() {
        juvtest::ScopedEnvironment keepTrust({{"JUV_CA_FILE", tls_->CaFile()}});
        const juvtest::MailPeers& peers = juvtest::MailPeers::Get();  // points JUV_CA_FILE at the peers' CA
        juvtest::TempDir home;
        std::ofstream(home.file("ca.pem")) << juvtest::ReadText(tls_->CaFile()) << '\n'
                                           << juvtest::ReadText(peers.ca) << '\n';
        const juvtest::DnsPeer resolver({});
        const juvtest::ScopedEnvironment env(
            {{"XDG_DATA_HOME", home.file("data")},
             {"HOME", home.file("home")},
             {"XDG_CONFIG_HOME", home.file("config")},
             {"JUV_CA_FILE", home.file("ca.pem")},
             {"JUV_ISPDB_URL", "https://127.0.0.1:" + std::to_string(closed_.port()) + "/"},
             {"JUV_DNS_RESOLVER", resolver.Address()}});
        juvtest::ScriptedDialogs userDialogs;
        juvtest::RecordingShell shell;
        SharedObjects objects(ApplyStartLanguage);
        ProgramRun run(objects, styles_, userDialogs, shell);

        int addShown = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal == InstallForm) {
                InstallForm->EditEmail->setText(QStringLiteral("me@example.test"));
                InstallForm->EditPassword->setText(QStringLiteral("mot de passe"));
                InstallForm->EditRepeatPassword->setText(QStringLiteral("mot de passe"));
                InstallForm->ButtonOK->click();
            } else if (modal != nullptr && modal == LicenceForm) {
                LicenceForm->Accept->click();
            } else if (modal != nullptr && modal == AddAccountForm) {
                if (addShown++ == 0) return AddAccountForm->reject();  // the first run's
                FillAccount(*AddAccountForm, peers);
            }
        });
        poll.start(20);
        run.Window().show();
        QTRY_VERIFY_WITH_TIMEOUT(run.Workers().IsStarted(Worker::ThreadUpdate), 60000);
        QCOMPARE(addShown, 1);
        QCOMPARE(AccountNodes(*run.Window().TreeViewAccounts), QStringList());

        run.Window().actAddAccount->trigger();
        QVERIFY2(objects.Accounts().IndexOf(peers.alice) >= 0,
                 userDialogs.messages.empty() ? "" : userDialogs.messages.back().c_str());
        QCOMPARE(AccountNodes(*run.Window().TreeViewAccounts), QStringList{QString::fromStdString(peers.alice)});
        poll.stop();
        run.End();
    }

    // The user says Yes to the update; the worker downloads while the server holds the program's
    // archive halfway: the bar shows half, the window handles its events, and once the archive is
    // released the update is checked and the updater started.
    void anUpdateDownloadsOnAWorkerWithAMovingProgressBar() {
        const std::unique_ptr<UpdatingRun> updating = StartUpdatingRun();
        ProgramRun& run = *updating->run;
        QTRY_VERIFY_WITH_TIMEOUT(IsHalfway(run.Window().ProgressBar1->value()), 120000);
        QCOMPARE(updating->dialogs.questions.size(), size_t{1});

        bool ticked = false;
        QTimer::singleShot(0, [&ticked] { ticked = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ticked, 60000);
        QVERIFY(IsHalfway(run.Window().ProgressBar1->value()));  // still under way
        QVERIFY(updating->shell.launched.empty());

        std::filesystem::remove(updating->hold);
        QTRY_VERIFY_WITH_TIMEOUT(!updating->shell.launched.empty(), 120000);
        QCOMPARE(updating->shell.launched, std::vector<std::string>{UpdateFolder() + "Dravelin"});
        QCOMPARE(run.Window().ProgressBar1->value(), 100);
        run.End();
    }

    // The window closed during the download: the run ends without waiting for the transfer, and no
    // piece of the update stays.
    void closingDuringAnUpdateDownloadEndsItCleanly() {
        const std::unique_ptr<UpdatingRun> updating = StartUpdatingRun();
        ProgramRun& run = *updating->run;
        QTRY_VERIFY_WITH_TIMEOUT(IsHalfway(run.Window().ProgressBar1->value()), 120000);

        run.Window().close();
        run.End();
        QVERIFY(!std::filesystem::exists(UpdateFolder()));
        QVERIFY(updating->shell.launched.empty());
    }

private:
    // The first page, then (the lookups having found nothing) the peers' servers on the second.
    static void FillAccount(TAddAccountForm& form, const juvtest::MailPeers& peers) {
        if (form.PanelMoreInfo->isHidden()) {
            form.EditName->setText(QStringLiteral("Martin"));
            form.EditFirstName->setText(QStringLiteral("Alice"));
            form.EditEmail->setText(QString::fromStdString(peers.alice));
            form.EditPassword->setText(QString::fromStdString(peers.alicePassword));
            form.ButtonOK2->click();
            return;
        }
        form.EditIMAPServer->setText(QString::fromStdString(peers.host));
        form.EditIMAPPort->setText(QString::number(peers.imapPort));
        form.EditSMTPServer->setText(QString::fromStdString(peers.host));
        form.EditSMTPPort->setText(QString::number(peers.submissionPort));
        form.ButtonOK1->click();
    }
    // The texts of the nodes under the tree's root.
    static QStringList AccountNodes(const QTreeWidget& tree) {
        QStringList nodes;
        const QTreeWidgetItem* root = tree.topLevelItem(0);
        for (int i = 0; root != nullptr && i < root->childCount(); ++i) nodes << root->child(i)->text(0);
        return nodes;
    }

    // A run of this very program shown, online, while the server publishes an update of it whose
    // archive it holds halfway (until the hold file goes, at the latest with the run); the installation
    // closed, and the first update check a moment after the start-up, answered Yes.
    struct UpdatingRun {
        UpdatingRun(const StyleManager& styles, const std::string& probePort, std::string holdFile)
            : online(std::map<std::string, std::optional<std::string>>{{"JUV_PROBE_PORT", probePort}}),
              hold(std::move(holdFile)),
              objects(ApplyStartLanguage) {
            juvtest::WriteFile(hold, {});
            dialogs.answers = {Answer::Yes};
            run = std::make_unique<ProgramRun>(objects, styles, dialogs, shell, 1ms);
            CloseTheInstallation(poll, installShown);
            run->Window().show();
        }
        ~UpdatingRun() { std::filesystem::remove(hold); }
        UpdatingRun(const UpdatingRun&) = delete;
        UpdatingRun& operator=(const UpdatingRun&) = delete;

        juvtest::ScopedEnvironment online;
        std::string hold;
        juvtest::ScriptedDialogs dialogs;
        juvtest::RecordingShell shell;
        SharedObjects objects;
        std::unique_ptr<ProgramRun> run;
        QTimer poll;
        bool installShown = false;
    };

    // While the timer runs, the first start installs, accepts the agreement and leaves the account for
    // later.
    static void InstallWithoutAccount(QTimer& poll) {
        connect(&poll, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) return;
            if (modal == InstallForm) {
                InstallForm->EditEmail->setText(QStringLiteral("me@example.test"));
                InstallForm->EditPassword->setText(QStringLiteral("mot de passe"));
                InstallForm->EditRepeatPassword->setText(QStringLiteral("mot de passe"));
                InstallForm->ButtonOK->click();
            } else if (modal == LicenceForm) {
                LicenceForm->Accept->click();
            } else if (modal == AddAccountForm) {
                AddAccountForm->reject();
            }
        });
        poll.start(20);
    }

    // While the timer runs, the installation dialog is closed whenever it shows.
    static void CloseTheInstallation(QTimer& poll, bool& shown) {
        connect(&poll, &QTimer::timeout, [&shown] {
            if (QApplication::activeModalWidget() != InstallForm || InstallForm == nullptr) return;
            shown = true;
            InstallForm->reject();
        });
        poll.start(20);
    }

    // The update this program is offered (its own name in an archive of its name, and the updater),
    // the program's archive held, and a run over it. The run reaches the server's port: online.
    std::unique_ptr<UpdatingRun> StartUpdatingRun() const {
        const std::string program = std::filesystem::path(CurrentUpdateSetup().program).filename().string();
        const std::string served = server_->Folder() + "/Update/";
        std::filesystem::create_directories(served);
        const std::string programArchive = served + NameLessExtension(program) + ".zip";
        juvtest::RunPython("tools/zip_fixture.py", {programArchive, "file:" + program + "=#!/bin/sh\necho new\n"});
        juvtest::RunPython("tools/zip_fixture.py",
                           {served + "Dravelin.zip", "file:Dravelin=#!/bin/sh\necho updater\n"});
        std::filesystem::remove_all(UpdateFolder());
        const std::string url = server_->Url();  // https://localhost:PORT/
        const size_t colon = url.rfind(':');
        return std::make_unique<UpdatingRun>(styles_, url.substr(colon + 1, url.size() - colon - 2),
                                             programArchive + ".hold");
    }

    static std::string UpdateFolder() { return CurrentUpdateSetup().updateFolder; }
    // The server holds the transfer at half the archive's announced size.
    static bool IsHalfway(int percent) { return percent == 49 || percent == 50; }

    juvtest::TempDir dir_;
    mailtest::ClosedPort closed_;
    std::unique_ptr<juvtest::TestTls> tls_;
    std::unique_ptr<juvtest::AuthorityServerPeer> server_;
    std::unique_ptr<juvtest::ScopedEnvironment> env_;
    QtStyleManager styles_;
};

}  // namespace

JUV_QTEST_MAIN(ProgramRunTest)
#include "qtest_ProgramRun.moc"
