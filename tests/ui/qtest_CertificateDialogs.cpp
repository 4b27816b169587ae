// The certificate dialogs and the address list as windows: the import box's modes, buttons and the key
// password cleared however it closes; the address list's ticks (a refused pick unticked where the user
// sees it, checks kept across a search), its red rows, and its menu and OK button per mode; the
// send-certificate dialog emptied when it closes; the export box's folder picker.
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <poll.h>

#include <functional>
#include <memory>
#include <thread>

#include "CertificateFixture.h"
#include "QtTestMain.h"
#include "WindowFixture.h"
#include "platform/CancelToken.h"
#include "platform/DataRoot.h"
#include "platform/TransportError.h"
#include "services/ErrorManagement.h"
#include "ui/AddressList.h"
#include "ui/ExportCertificateBox.h"
#include "ui/ImportCertificateBox.h"
#include "ui/SendCertificate.h"
#include "ui/ServerWaitPanel.h"

using namespace juv;

namespace {

// Runs the dialog modally; once it is up, the action works it. Returns the modal result.
int RunModal(QDialog& dialog, const std::function<void()>& action) {
    // A zero-delay single shot runs only once exec's event loop is running, so the action finds
    // the dialog shown. The action must close the dialog, or exec never returns.
    QTimer::singleShot(0, &dialog, action);
    return dialog.exec();
}

// The shared objects of the dialogs, on the suite's data folder, with no maker's server to reach.
struct Shared : juvtest::OfflineStores {
    // parameters refers to the window fixture's settings, which must outlive this object; init
    // builds the window fixture first for that reason.
    explicit Shared(TParameters& settings) : OfflineStores(settings), parameters(settings), mailClient(settings) {}

    // The recording mailer takes the place of real sending, so a test reads what would have been
    // sent from mailer.sent.
    CertificateServices Services() { return {parameters, store, book, accounts, client, mailer, mailClient}; }
    void AddCorrespondent(const storetest::Identity& id) {
        // The certificate is written as its Uid plus ".pub" in the store's folder, then added with
        // 0 as its second argument (the own certificate further down passes 1). It also enters the
        // address book under its email. A failing QCOMPARE here only returns from this helper, and
        // the test goes on.
        QCOMPARE(id.cert->SaveToFile(store.GetCertFolder() + id.Uid() + ".pub"), 0);
        QCOMPARE(store.AddCertificate(*id.cert, 0), 0);
        book.AddContact(TContact(id.cert->GetInfoCert().GetEmail(), "x", true));
    }

    TParameters& parameters;
    certdialogs::RecordingMailer mailer;
    TEmailBoxManager mailClient;
};

}  // namespace

class CertificateDialogsSuite : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Shared is built from this fixture's parameters, so the fixture must exist first.
        fixture_ = std::make_unique<juvtest::WindowFixture>();
        shared_ = std::make_unique<Shared>(fixture_->parameters);
    }
    void cleanup() {
        // Destroyed in the reverse order of init, and then the JUV data folder is removed, so the
        // certificates one test wrote never reach the next one.
        shared_.reset();
        fixture_.reset();
        std::filesystem::remove_all(GetAppDataRoot() + "/JUV");
    }

    void theImportBoxClearsTheKeyPasswordHoweverItCloses() {
        TImportCertBox box(shared_->store, shared_->book, fixture_->parameters, fixture_->userDialogs);
        const juvtest::TempDir dir;
        const std::string certificate = dir.file("someone.pub");
        // The file exists but holds no certificate: OK is enabled only once the path names an
        // existing file, whatever the file holds.
        juvtest::WriteFile(certificate, juvtest::AsBytes("not a certificate"));
        box.Presenter().ownCertificateMode = true;
        box.Presenter().expectedEmail = "me@example.test";
        RunModal(box, [&] {
            // In own-certificate mode only the file import is offered, so Panel1 is hidden.
            QVERIFY(box.Panel1->isHidden());  // own mode: files only
            QVERIFY(!box.OKImportFileButton->isEnabled());
            box.ImportFileEdit->setText(QString::fromStdString(dir.file("missing.pub")));
            QVERIFY(!box.OKImportFileButton->isEnabled());
            box.ImportFileEdit->setText(QString::fromStdString(certificate));
            QVERIFY(box.OKImportFileButton->isEnabled());
            box.ImportPasswordEdit->setText(QStringLiteral("key secret"));
            QCOMPARE(box.ImportPasswordEdit->echoMode(), QLineEdit::Password);
            // Refused: the box stays open with what was typed.
            QTest::mouseClick(box.OKImportFileButton, Qt::LeftButton);
            QCOMPARE(fixture_->userDialogs.messages.back(), std::string("Please enter the private key file path"));
            QVERIFY(box.isVisible());
            QCOMPARE(box.ImportPasswordEdit->text(), QStringLiteral("key secret"));
            // Escape closes the box and ends exec; the checks after it show that the password is
            // cleared while the certificate path is kept.
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        QVERIFY(box.ImportPasswordEdit->text().isEmpty());
        QCOMPARE(box.ImportFileEdit->text(), QString::fromStdString(certificate));
        QVERIFY(!box.Presenter().imported);

        // The same box is opened again in the other mode: Panel1 is shown, and the string import
        // is enabled once text is typed. Closing with close() clears the password as Escape did.
        box.Presenter().ownCertificateMode = false;
        RunModal(box, [&] {
            QVERIFY(!box.Panel1->isHidden());
            QVERIFY(!box.OKImportStringButton->isEnabled());
            box.ImportStringRichEdit->setPlainText(QStringLiteral("PUB"));
            QVERIFY(box.OKImportStringButton->isEnabled());
            box.ImportPasswordEdit->setText(QStringLiteral("typed again"));
            box.close();
        });
        QVERIFY(box.ImportPasswordEdit->text().isEmpty());
    }

    // The add-account dialog's road through the box: an own certificate with its key file, or nothing
    // when the user closes the box.
    void theAddAccountDialogImportsTheAccountsOwnCertificateThroughTheBox() {
        // The salt is made before it is read, and the key file is encrypted with that salt.
        shared_->parameters.EnsureSalt();
        const std::string salt = shared_->parameters.GetSalt();
        // The fake signer was made with "secret", the password the window fixture created the
        // settings with, and the session opens with it.
        fixture_->parameters.SetSessionSigner(&signer_);
        fixture_->parameters.CreateSession("secret", 0);
        const storetest::Identity own = storetest::MakeIdentity("me@example.test", "Moi");
        const juvtest::TempDir dir;
        const std::string certificate = dir.file("me.pub");
        QCOMPARE(own.cert->SaveToFile(certificate), 0);
        // Both folders are the temp dir, so the encrypted key file is written there; the import
        // below looks for it there as the Uid plus ".priv".
        TEncryptedKeyPairCert keyFile(dir.path().string() + "/", dir.path().string() + "/", salt, fixture_->parameters);
        keyFile.SetCertId(own.Uid());
        QCOMPARE(keyFile.EncryptKeyFile(*own.pair, "key password", salt), 0);
        TImportCertBox box(shared_->store, shared_->book, fixture_->parameters, fixture_->userDialogs);
        // Used through OwnCertificateImport, the interface the add-account form takes for this
        // import.
        OwnCertificateImport& import = box;

        // The queued close fires after the call shows the box, so the user's close makes the
        // import return false.
        QTimer::singleShot(0, &box, [&] { box.close(); });
        QVERIFY(!import.ImportOwnCertificate("me@example.test"));

        QTimer::singleShot(0, &box, [&] {
            QVERIFY(box.Panel1->isHidden());
            box.ImportFileEdit->setText(QString::fromStdString(certificate));
            box.ImportPrivFileEdit->setText(QString::fromStdString(dir.file(own.Uid() + ".priv")));
            box.ImportPasswordEdit->setText(QStringLiteral("key password"));
            QTest::mouseClick(box.OKImportFileButton, Qt::LeftButton);
        });
        // With the certificate, key file and key password filled in, OK imports: the store holds
        // the certificate as the user's own, the address book gets the contact, and both fields
        // are emptied.
        QVERIFY(import.ImportOwnCertificate("me@example.test"));
        QVERIFY(shared_->store.IsOwn(shared_->store.GetIndexByUID(own.Uid())));
        QVERIFY(shared_->book.ContactExists("me@example.test"));
        QVERIFY(box.ImportPasswordEdit->text().isEmpty());
        QVERIFY(box.ImportFileEdit->text().isEmpty());
    }

    void aRefusedPickIsUntickedWhereTheUserSeesIt() {
        shared_->AddCorrespondent(storetest::MakeIdentity("bob@example.test"));
        // Valid from 24 to 12 months ago, so this certificate has expired and its row is red.
        shared_->AddCorrespondent(storetest::MakeIdentity("old@example.test", "Old", DateTime::Now().AddMonths(-24),
                                                          DateTime::Now().AddMonths(-12)));
        TImportCertBox importBox(shared_->store, shared_->book, fixture_->parameters, fixture_->userDialogs);
        TAddressListForm list(shared_->store, shared_->book, fixture_->userDialogs, fixture_->dialogs,
                              importBox.Presenter(), fixture_->parameters);
        list.Presenter().pickMode = kPickRecipientsMode;
        RunModal(list, [&] {
            QVERIFY(!list.Panel1->isHidden());
            for (QAction* action : {list.Import1, list.Export1, list.Delete1, list.Verify1})
                QVERIFY(!action->isEnabled());
            QCOMPARE(list.ListViewAddress->topLevelItemCount(), 2);
            QTreeWidgetItem* bob = list.ListViewAddress->topLevelItem(0);
            QTreeWidgetItem* old = list.ListViewAddress->topLevelItem(1);
            QCOMPARE(old->foreground(kAddressColumn).color(), QColor(Qt::red));
            QVERIFY(bob->foreground(kAddressColumn).color() != QColor(Qt::red));
            // Ticking the expired row is undone at once and the expiry error is shown, so the row
            // appears unticked.
            old->setCheckState(kNameColumn, Qt::Checked);
            QCOMPARE(old->checkState(kNameColumn), Qt::Unchecked);
            QCOMPARE(fixture_->userDialogs.messages.back(), GetErrorText(kCertExpired));
            bob->setCheckState(kNameColumn, Qt::Checked);
            // Checks stay ticked across a search.
            list.SearchBox1->setText(QStringLiteral("old"));
            QTest::keyClick(list.SearchBox1, Qt::Key_Return);
            QCOMPARE(list.ListViewAddress->topLevelItemCount(), 1);
            list.SearchBox1->clear();
            QTest::keyClick(list.SearchBox1, Qt::Key_Return);
            QCOMPARE(list.ListViewAddress->topLevelItem(0)->checkState(kNameColumn), Qt::Checked);
            QTest::mouseClick(list.ButtonOK, Qt::LeftButton);
        });
        // Only bob was picked; the refused row is not among the picked addresses.
        QCOMPARE(list.Presenter().checkedAddresses, std::vector<std::string>{"bob@example.test"});

        // In browse mode the box is shown without a modal loop: the recipient panel is hidden, the
        // actions are enabled, and the picked addresses are emptied.
        list.Presenter().pickMode = kBrowseMode;
        list.show();
        QVERIFY(list.Panel1->isHidden());
        for (QAction* action : {list.Import1, list.Export1, list.Delete1, list.Verify1}) QVERIFY(action->isEnabled());
        QCOMPARE(list.Import1->text(), QStringLiteral("Import"));
        QCOMPARE(list.ListViewAddress->headerItem()->text(kIdentifierColumn), QStringLiteral("Certificate Identifier"));
        QVERIFY(list.Presenter().checkedAddresses.empty());
        list.close();
    }

    // The picker's Enter filters instead of pressing OK, and the next opening starts with a clean box
    // over the whole list.
    void thePickersSearchFiltersOnEnterAndStartsClean() {
        shared_->AddCorrespondent(storetest::MakeIdentity("bob@example.test"));
        shared_->AddCorrespondent(storetest::MakeIdentity("carol@example.test"));
        TImportCertBox importBox(shared_->store, shared_->book, fixture_->parameters, fixture_->userDialogs);
        TAddressListForm list(shared_->store, shared_->book, fixture_->userDialogs, fixture_->dialogs,
                              importBox.Presenter(), fixture_->parameters);
        list.Presenter().pickMode = kPickRecipientsMode;
        RunModal(list, [&] {
            // The window is made active so the typed keys reach the search box.
            list.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&list));
            list.SearchBox1->setFocus();
            QTest::keyClicks(list.SearchBox1, QStringLiteral("carol"));
            // Return filters and does not press OK: the dialog stays open with one row.
            QTest::keyClick(list.SearchBox1, Qt::Key_Return);
            QVERIFY(list.isVisible());
            QCOMPARE(list.ListViewAddress->topLevelItemCount(), 1);
            QTest::mouseClick(list.ButtonOK, Qt::LeftButton);
        });
        RunModal(list, [&] {
            // The second opening starts with an empty search box and both rows.
            QVERIFY(list.SearchBox1->text().isEmpty());
            QCOMPARE(list.ListViewAddress->topLevelItemCount(), 2);
            list.close();
        });
    }

    void theSendDialogEmptiesItsRecipientsWhenItCloses() {
        shared_->accounts.AddAccount(std::make_unique<Account>("me@example.test", "pw", 0, "imap.example.test", 993,
                                                               "smtp.example.test", 465, DateTime::Now(), 0));
        shared_->accounts.AddAccount(std::make_unique<Account>("two@example.test", "pw", 0, "imap.example.test", 993,
                                                               "smtp.example.test", 465, DateTime::Now(), 0));
        // A picker that never returns contacts; the tests type the recipient themselves.
        struct : ContactPicker {
            std::vector<std::string> PickContacts(const std::vector<std::string>&) override { return {}; }
        } picker;
        TSendCertificateForm form(shared_->Services(), fixture_->userDialogs, picker);
        RunModal(form, [&] {
            // The account choice lists both accounts added above.
            QCOMPARE(form.ComboBoxWhichEmail->count(), 2);
            form.ComboBoxWhichEmail->setCurrentIndex(1);
            form.EditListMail->setText(QStringLiteral("bob@example.test"));
            QTest::keyClick(&form, Qt::Key_Escape);
        });
        // Escape empties the recipients and sets the account choice back to the first entry.
        QVERIFY(form.EditListMail->text().isEmpty());
        QCOMPARE(form.ComboBoxWhichEmail->currentIndex(), 0);
        // An empty field sends nothing and closes.
        QCOMPARE(RunModal(form, [&] { QTest::mouseClick(form.ButtonOK, Qt::LeftButton); }),
                 static_cast<int>(QDialog::Accepted));
        QVERIFY(shared_->mailer.sent.empty());
    }

    // The mails wait on the server away from the window, which says so, and Cancel keeps it open.
    void theSendDialogWaitsForTheServerAwayFromTheWindowAndCancels() {
        const storetest::Identity own = storetest::MakeIdentity("me@example.test", "Moi");
        QCOMPARE(own.cert->SaveToFile(shared_->store.GetCertFolder() + own.Uid() + ".pub"), 0);
        // The own certificate is added with 1, where correspondents are added with 0.
        QCOMPARE(shared_->store.AddCertificate(*own.cert, 1), 0);
        shared_->accounts.AddAccount(std::make_unique<Account>("me@example.test", "pw", 0, "imap.example.test", 993,
                                                               "smtp.example.test", 465, DateTime::Now(), 0));
        // A server that answers nothing until the wait is cancelled.
        struct : CertificateMailer {
            void SendCertificate(const std::string&, const std::string&, const std::string&) override {
                // Records the thread it runs on. With no cancel token on that thread it throws at
                // once; otherwise it waits with no timeout until the token's descriptor is
                // readable and throws a cancelled transport error.
                ranOn = std::this_thread::get_id();
                const CancelToken* cancel = CancelToken::OfThisThread();
                if (cancel == nullptr) throw MailError("sent from the window's thread");
                pollfd p{cancel->Fd(), POLLIN, 0};
                poll(&p, 1, -1);
                throw TransportError(TransportError::Kind::Cancelled, "cancelled");
            }
            std::thread::id ranOn;
        } silent;
        struct : ContactPicker {
            std::vector<std::string> PickContacts(const std::vector<std::string>&) override { return {}; }
        } picker;
        CertificateServices services = shared_->Services();
        // The form gets every service unchanged except the mailer, where the waiting one is put
        // in.
        TSendCertificateForm form({services.parameters, services.accountStore, services.addressBook, services.accounts,
                                   services.client, silent, services.mailClient},
                                  fixture_->userDialogs, picker);
        bool waitingShown = false;
        const int result = RunModal(form, [&] {
            form.EditListMail->setText(QStringLiteral("bob@example.test"));
            // Queued before the click, so it runs while the send waits and the window's event loop
            // keeps going: it sees the waiting panel with OK disabled and presses Cancel.
            QTimer::singleShot(0, &form, [&] {
                waitingShown = form.PanelWaiting->isVisible() && !form.ButtonOK->isEnabled();
                QTest::mouseClick(form.PanelWaiting->ButtonCancel, Qt::LeftButton);
            });
            QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
            // Once the click returns after the cancel, the form is still open and OK is enabled
            // again; the close() after it makes exec return Rejected.
            QVERIFY(form.isVisible());
            QVERIFY(form.ButtonOK->isEnabled());
            form.close();
        });
        QVERIFY(waitingShown);
        QCOMPARE(result, static_cast<int>(QDialog::Rejected));
        // A cancelled send shows no message.
        QVERIFY(fixture_->userDialogs.messages.empty());
        // The mailer ran, and it ran on a thread other than this one, the window's.
        QVERIFY(silent.ranOn != std::thread::id());
        QVERIFY(silent.ranOn != std::this_thread::get_id());
    }

    void theExportBoxTakesTheChosenFolder() {
        const std::vector<std::string> checked;
        TExportCertBox box(shared_->store, checked, fixture_->userDialogs, fixture_->parameters);
        // The scripted answer that the folder picker behind the choose button returns.
        fixture_->userDialogs.folders.push_back("/chosen/folder");
        RunModal(box, [&] {
            QTest::mouseClick(box.ChooseFilePathExportButton, Qt::LeftButton);
            QCOMPARE(box.FilePathExportEdit->text(), QStringLiteral("/chosen/folder"));
            // Refused because no file name was given; the box stays open.
            QTest::mouseClick(box.OKExportCertButton, Qt::LeftButton);  // no file name: refused, still open
            QCOMPARE(fixture_->userDialogs.messages.back(), std::string("Enter the name of the file"));
            box.close();
        });
        // The chosen folder is still in the field after the box has closed.
        QCOMPARE(box.FilePathExportEdit->text(), QStringLiteral("/chosen/folder"));  // kept between shows
    }

private:
    std::unique_ptr<juvtest::WindowFixture> fixture_;
    std::unique_ptr<Shared> shared_;
    // Lives for the whole suite, so it outlives every fixture whose parameters point at it.
    juvtest::FakeSessionSigner signer_{"secret"};
};

JUV_QTEST_MAIN(CertificateDialogsSuite)
#include "qtest_CertificateDialogs.moc"
