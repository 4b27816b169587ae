// The account dialogs' windows: named controls and masks, the second page hidden at each show, texts
// per language, a refusal shown while the dialog stays open, the modify list handing its account to
// the add-account window, and a click on a delete row's check box selecting that row.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include "QtTestMain.h"
#include "WindowFixture.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/EmailBoxManagement.h"
#include "pki/CertManagement.h"
#include "platform/DataRoot.h"
#include "platform/MailTestServer.h"
#include "support/AuthorityPeer.h"
#include "testing/NoCertificateImport.h"
#include "ui/AddAccount.h"
#include "ui/DeleteAccount.h"
#include "ui/ModifyAccount.h"
#include "ui/ServerWaitPanel.h"

using namespace juv;

namespace {

// Joins the name under the data root's JUV folder and keeps the trailing slash, so "JUVCert" gives
// root + "/JUV/JUVCert/", the same form the stores below are given for their folders.
std::string StoreFolder(const char* name) { return GetAppDataRoot() + "/JUV/" + name + "/"; }

// The shared objects the dialogs work on, with no maker's server behind the stores.
struct AccountsFixture {
    // Members are built in declaration order, not in the order of this list, so offline and window
    // already exist here and the stores can take window.parameters.
    AccountsFixture()
        : master("JUVCert", client, StoreFolder("JUVCert"), StoreFolder("JUVArchives"), window.parameters,
                 window.parameters),
          store("MailsCert", client, StoreFolder("MailsCert"), StoreFolder("MailsArchives"), window.parameters,
                window.parameters),
          accounts(window.parameters.GetParametersDir(), master, window.parameters),
          book(window.parameters),
          mailClient(window.parameters),
          services{window.parameters, accounts, book, store, mailClient, client, {}} {
        // Two accounts, alice then bob, so the modify and delete lists start with two rows, bob in
        // row 1, and GetCount() is 2 until a test adds one.
        for (const char* address : {"alice@example.test", "bob@example.test"})
            accounts.AddAccount(std::make_unique<Account>(address, "secret", kServerTypeImap, "imap.example.test", 993,
                                                          "smtp.example.test", 465, DateTime::Now(), 0));
    }

    // Declared first, so the variable is set before every later member is built and stays set
    // until all of them are destroyed.
    juvtest::ScopedEnvironment offline{{{"JUV_MAKER_URL", std::string("https://127.0.0.1:1/")}}};
    // Comes before the stores and the accounts, because they keep its parameters and must be built
    // after it and destroyed before it.
    juvtest::WindowFixture window;
    HttpClient client;
    TCertManager master;
    TCertManager store;
    AccountManagement accounts;
    TAddressBook book;
    TEmailBoxManager mailClient;
    AccountServices services;
    // Handed to the add-account form as its own-certificate import.
    juvtest::NoCertificateImport import;
};

// The point of the row's check box: the left end of the row, where the indicator is drawn.
QPoint CheckBoxPoint(const QTableWidget& list, int row) {
    // Column 0 holds the only item of the row, and its check indicator sits at the left edge of
    // that item's rectangle.
    const QRect rect = list.visualItemRect(list.item(row, 0));
    // For a row rectangle with left 0 and a vertical center at 45, this gives the point (10, 45),
    // inside the indicator and not on the text.
    return {rect.left() + 10, rect.center().y()};
}

}  // namespace

// QtTest runs init before each private slot and cleanup after it, so every test gets a fresh
// fixture with the same two accounts.
class AccountDialogsSuite : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture_ = std::make_unique<AccountsFixture>(); }
    void cleanup() {
        // The language is global and theTextsFollowTheLanguage switches it to French; setting it
        // back before the fixture goes keeps the English texts the other tests compare against.
        CurrentLanguage().SetLanguage(kLanguageEnglish);
        fixture_.reset();
    }

    void theAddAccountWindowShowsItsFirstPage() {
        TAddAccountForm form(fixture_->services, fixture_->window.userDialogs, fixture_->import);
        // QVERIFY2 reports the missing object name, so a renamed control shows by name in the
        // failure.
        for (const char* name : {"Panel1",
                                 "LabelName",
                                 "EditName",
                                 "LabelFirstName",
                                 "EditFirstName",
                                 "LabelEmail",
                                 "EditEmail",
                                 "LabelPassword",
                                 "EditPassword",
                                 "Panel2",
                                 "RadioButtonGenerate",
                                 "RadioButtonImport",
                                 "ButtonOK2",
                                 "PanelMoreInfo",
                                 "LabelMoreInfo",
                                 "LabelMoreInfo2",
                                 "LabelIMAPServer",
                                 "EditIMAPServer",
                                 "LabelIMAPPort",
                                 "EditIMAPPort",
                                 "LabelSMTPServer",
                                 "EditSMTPServer",
                                 "LabelSMTPPort",
                                 "EditSMTPPort",
                                 "Panel3",
                                 "ButtonOK1"})
            QVERIFY2(form.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
        QCOMPARE(form.EditPassword->echoMode(), QLineEdit::Password);

        // Each of these three states is undone by showing the form, as the checks after the show
        // expect; without them, the checks would pass even if show reset nothing.
        form.RadioButtonImport->setChecked(true);
        form.PanelMoreInfo->show();
        form.ButtonOK2->setEnabled(false);
        form.show();
        // Waits until the window is exposed, so whatever runs on show has run before the checks.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.PanelMoreInfo->isHidden());
        QVERIFY(form.RadioButtonGenerate->isChecked());
        QVERIFY(form.ButtonOK2->isEnabled());
        QCOMPARE(form.windowTitle(), QStringLiteral("Add an account"));
        QCOMPARE(form.LabelPassword->text(), QStringLiteral("Email account password"));

        // A refusal is shown and the dialog stays open with what was typed.
        form.EditFirstName->setText(QStringLiteral("Devi"));
        // Only the first name is filled, so the missing name is refused. The refusal goes through
        // the scripted dialogs and is recorded there, not shown.
        QTest::mouseClick(form.ButtonOK2, Qt::LeftButton);
        QCOMPARE(fixture_->window.userDialogs.messages, std::vector<std::string>{"Please enter your name"});
        QVERIFY(form.isVisible());
        QCOMPARE(form.EditFirstName->text(), QStringLiteral("Devi"));
    }

    // While the servers are tested the window goes on: a timer fires, the dialog says it is waiting with
    // every input but Cancel disabled, and Cancel ends the test with nothing added and the dialog as before.
    void theServerTestKeepsTheWindowAliveAndCancels() {
        using namespace std::chrono_literals;
        // Clients() counts the connections this server has taken; the poll below waits on it to
        // know the server test has begun.
        juvtest::MailTestServer silent(juvtest::MailTestServer::Silent());
        // With a minute for each timeout, only the Cancel below ends the wait, never a timeout.
        fixture_->services.timeouts = {60s, 60s};
        TAddAccountForm form(fixture_->services, fixture_->window.userDialogs, fixture_->import);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.EditName->setText(QStringLiteral("Rizo"));
        form.EditFirstName->setText(QStringLiteral("Devi"));
        form.EditEmail->setText(QStringLiteral("devi@example.test"));
        form.EditPassword->setText(QStringLiteral("secret"));
        form.EditIMAPServer->setText(QStringLiteral("localhost"));
        form.EditIMAPPort->setText(QString::number(silent.port()));
        form.EditSMTPServer->setText(QStringLiteral("localhost"));
        form.EditSMTPPort->setText(QString::number(silent.port()));
        form.ShowSecondPage(true);

        ServerWaitPanel* waiting = form.PanelWaiting;
        QVERIFY(waiting->isHidden());
        // Filled inside the timer callback, because the waiting state can only be seen while the
        // click on OK1 is still being handled.
        struct {
            bool panelShown = false;
            QString text;
            bool editsDisabled = false;
            bool okDisabled = false;
            bool cancelEnabled = false;
        } seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &form, [&] {
            // Ticks every 10 ms and does nothing until the dialog has connected to the server.
            if (silent.Clients() == 0) return;
            // Stopped first, so the snapshot and the clicks below happen once only.
            poll.stop();
            seen = {waiting->isVisible(), waiting->LabelWaiting->text(), !form.EditEmail->isEnabled(),
                    !form.ButtonOK1->isEnabled(), waiting->ButtonCancel->isEnabled()};
            // A second OK while waiting does nothing; closing the dialog only cancels.
            form.ButtonOK1->click();
            // The second OK is ignored, which the single connection checked after the click
            // confirms. Cancel then ends the wait, and the close that follows only cancels and
            // leaves the form open.
            QTest::mouseClick(waiting->ButtonCancel, Qt::LeftButton);
            form.close();
        });
        // Started before the click, since the checks after the click need the callback to have run
        // during it.
        poll.start(10);
        QTest::mouseClick(form.ButtonOK1, Qt::LeftButton);

        QVERIFY(seen.panelShown);
        QCOMPARE(seen.text, QStringLiteral("Waiting for the server..."));
        QVERIFY(seen.editsDisabled);
        QVERIFY(seen.okDisabled);
        QVERIFY(seen.cancelEnabled);
        // One connection in all: the OK click made while waiting opened none.
        QCOMPARE(silent.Clients(), 1);
        // After the cancel, the panel is hidden again, the inputs are enabled again and keep what
        // was typed, no message is shown, and no third account was added.
        QVERIFY(waiting->isHidden());
        QVERIFY(form.isVisible());
        QVERIFY(form.EditEmail->isEnabled());
        QVERIFY(form.ButtonOK1->isEnabled());
        QCOMPARE(form.EditEmail->text(), QStringLiteral("devi@example.test"));
        QVERIFY(fixture_->window.userDialogs.messages.empty());
        QCOMPARE(fixture_->accounts.GetCount(), 2);
    }

    void theTextsFollowTheLanguage() {
        // Set before the form is built, so it takes its texts in French; cleanup puts English
        // back.
        CurrentLanguage().SetLanguage(kLanguageFrench);
        TAddAccountForm form(fixture_->services, fixture_->window.userDialogs, fixture_->import);
        form.show();
        QCOMPARE(form.LabelName->text(), QStringLiteral("Nom"));
        QCOMPARE(form.RadioButtonImport->text(), QStringLiteral("Importer votre certificat"));
        QCOMPARE(form.LabelMoreInfo2->text(),
                 QStringLiteral("Donc renseignez ces quelques informations supplémentaires à propos de votre compte "
                                "mail : "));
        QCOMPARE(form.windowTitle(), QStringLiteral("Ajouter un compte"));
    }

    void theModifyListHandsItsAccountToTheAddAccountWindow() {
        TAddAccountForm add(fixture_->services, fixture_->window.userDialogs, fixture_->import);
        // The modify form is given the add form's presenter, and that is how the chosen account
        // reaches the add form.
        TModifyAccountForm modify(fixture_->window.parameters, fixture_->accounts, add.Presenter(),
                                  fixture_->window.dialogs, fixture_->window.userDialogs);
        modify.show();
        QVERIFY(QTest::qWaitForWindowExposed(&modify));
        QCOMPARE(modify.ListViewModifyAccount->rowCount(), 2);
        QCOMPARE(modify.ListViewModifyAccount->columnCount(), 1);
        QCOMPARE(modify.ListViewModifyAccount->item(1, 0)->text(), QStringLiteral("bob@example.test"));
        QCOMPARE(modify.LabelWhichAccount->text(), QStringLiteral("Which account do you want to edit?"));

        const QRect row = modify.ListViewModifyAccount->visualItemRect(modify.ListViewModifyAccount->item(1, 0));
        // A click on the center of row 1 selects bob.
        QTest::mouseClick(modify.ListViewModifyAccount->viewport(), Qt::LeftButton, {}, row.center());
        // OK hides the modify form and asks the recording host for the add-account dialog; the
        // host returns 1 for it, since no result is set.
        QTest::mouseClick(modify.ButtonOK, Qt::LeftButton);
        QVERIFY(!modify.isVisible());
        QCOMPARE(fixture_->window.dialogs.shown, std::vector<Dialog>{Dialog::AddAccount});
        // The account is loaded into the add form: the address cannot be edited, the password is
        // not filled in, and the port comes from the account (993).
        QCOMPARE(add.EditEmail->text(), QStringLiteral("bob@example.test"));
        QVERIFY(add.EditEmail->isReadOnly());
        QVERIFY(add.EditPassword->text().isEmpty());
        QCOMPARE(add.EditIMAPPort->text(), QStringLiteral("993"));

        // Shown in modify mode, the loaded account is what the user sees.
        add.show();
        // Showing resets the form, as the first test checks, but in modify mode it must keep the
        // loaded account.
        QCOMPARE(add.EditEmail->text(), QStringLiteral("bob@example.test"));
        QVERIFY(add.EditEmail->isReadOnly());
    }

    void aClickOnARowsCheckBoxSelectsThatRow() {
        TDeleteAccountForm form(fixture_->services, fixture_->window.userDialogs);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTableWidget* list = form.ListViewDeleteAccount;
        QCOMPARE(list->rowCount(), 2);
        // No row is ticked and none is selected at first, so SelectedRow() is -1.
        QCOMPARE(list->item(0, 0)->checkState(), Qt::Unchecked);
        QCOMPARE(form.SelectedRow(), -1);
        // The click lands on the check box of row 1, not on its text, and it still selects that
        // row; the click on row 0 then moves the selection there.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckBoxPoint(*list, 1));
        QCOMPARE(form.SelectedRow(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckBoxPoint(*list, 0));
        QCOMPARE(form.SelectedRow(), 0);
    }

private:
    std::unique_ptr<AccountsFixture> fixture_;
};

JUV_QTEST_MAIN(AccountDialogsSuite)
#include "qtest_AccountDialogs.moc"
