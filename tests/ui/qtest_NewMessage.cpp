// The compose dialog as a window: its controls and texts in both languages with the caller's fields and
// labels, its width within the demo's half of the screen, the Delete key in the attachment list, and
// every way of closing going through the draft question, Cancel keeping the window, and a sending that
// waits on its server away from the window.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>

#include "QtTestMain.h"
#include "UiFakes.h"
#include "WindowFixture.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/EmailStores.h"
#include "mail/LaterQueue.h"
#include "mail/MailFixture.h"
#include "pki/CertManagement.h"
#include "platform/DataRoot.h"
#include "platform/HttpClient.h"
#include "platform/MailTestServer.h"
#include "support/AuthorityPeer.h"
#include "support/TestSupport.h"
#include "testing/NoAddressRows.h"
#include "ui/DemoWindowPlacement.h"
#include "ui/NewMessage.h"
#include "ui/presenters/AddressListPresenter.h"
#include "ui/presenters/ImportCertificateBoxPresenter.h"

using namespace juv;

namespace {

// Runs the dialog modally; once it is up, the action works it. Returns whether it is still shown
// when the action is done, and closes it then.
bool StillShownAfter(QDialog& dialog, const std::function<void()>& action) {
    bool shown = false;
    QTimer::singleShot(0, &dialog, [&] {
        action();
        shown = dialog.isVisible();
        if (shown) dialog.done(0);
    });
    dialog.exec();
    return shown;
}

// The mail objects of the dialog on the suite's data folder, one account and no server to reach.
struct Shared : juvtest::OfflineStores {
    explicit Shared(TParameters& settings, DialogHost& host, UserDialogs& dialogs)
        : OfflineStores(settings),
          inbox(settings, store),
          sent(settings, store),
          drafts(settings, store),
          later(settings),
          context{settings, accounts, store, book, inbox, sent, drafts},
          importBox(store, book, settings),
          addressList(listView, store, book, dialogs, host, importBox, settings) {
        accounts.AddAccount(std::make_unique<Account>("alice@example.test", "pw", 0, "127.0.0.1", 9, "127.0.0.1", 9,
                                                      DateTime::Now(), 0));
        accounts.SetCurrentAccount("alice@example.test");
    }
    ComposeServices Services(DialogHost& host) {
        return {context, later, host, addressList, [] { return false; }};
    }

    TInboxEmailMan inbox;
    TSentEmailMan sent;
    TDraftsEmailMan drafts;
    TLaterEmailMan later;
    MailContext context;
    juvtest::NoAddressRows listView;
    ImportCertBoxPresenter importBox;
    AddressListPresenter addressList;
};

// alice and bob with their own certificates on the local authority, each in the address book, and alice's
// account on an SMTP server that takes the connection and never answers: a mail to bob is built, and
// then waits on the server until it is cancelled.
class SilentSending : public mailtest::MailTest {
public:
    using MailTest::SetUpTestSuite;
    using MailTest::TearDownTestSuite;

    SilentSending()
        : master_(Open("JUVCert")),
          accounts_(parameters_->GetParametersDir(), *master_, *parameters_),
          book_(*parameters_),
          stores_(*parameters_, *store_),
          context_{*parameters_, accounts_, *store_, book_, stores_.inbox, stores_.sent, stores_.drafts, kMinute, {}},
          importBox_(*store_, book_, *parameters_),
          addressList_(listView_, *store_, book_, dialogs_, host_, importBox_, *parameters_) {
        for (const char* address : {"alice@example.test", "bob@example.test"}) {
            Person(address);
            book_.AddContact(TContact(address, address, true));
        }
        accounts_.AddAccount(std::make_unique<Account>("alice@example.test", "pw", 0, "127.0.0.1", 9, "localhost",
                                                       silent_.port(), DateTime::Now(), 0));
        accounts_.SetCurrentAccount("alice@example.test");
    }
    void TestBody() override {}
    ComposeServices Services() {
        return {context_, stores_.later, host_, addressList_, [] { return true; }};
    }

    static constexpr MailTimeouts kMinute{std::chrono::seconds(60), std::chrono::seconds(60)};
    juvtest::MailTestServer silent_{juvtest::MailTestServer::Silent()};
    std::unique_ptr<TCertManager> master_;
    AccountManagement accounts_;
    TAddressBook book_;
    mailtest::LocalStores stores_;
    MailContext context_;
    juvtest::ScriptedDialogs dialogs_;
    juvtest::RecordingDialogHost host_;
    juvtest::NoAddressRows listView_;
    ImportCertBoxPresenter importBox_;
    AddressListPresenter addressList_;
};

// Counts the paint events of the widgets it watches.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

}  // namespace

class NewMessageSuite : public QObject {
    Q_OBJECT

private slots:
    void init() {
        fixture_ = std::make_unique<juvtest::WindowFixture>();
        shared_ = std::make_unique<Shared>(fixture_->parameters, fixture_->dialogs, fixture_->userDialogs);
        form_ = std::make_unique<TNewMessageForm>(shared_->Services(fixture_->dialogs), fixture_->userDialogs);
    }
    void cleanup() {
        form_.reset();
        shared_.reset();
        CurrentLanguage().SetLanguage(kLanguageEnglish);
        fixture_.reset();
    }

    void controlsAndTextsInBothLanguages() {
        const struct {
            int32_t language;
            const char *cc, *send, *column, *maintenance, *noClassification;
        } languages[] = {{kLanguageEnglish, "CC: ", "Send message", "File name", "Maintainance", "none"},
                         {kLanguageFrench, "Copie à : ", "Envoyer", "Fichiers", "Maintenance", "Aucune"}};
        for (const auto& l : languages) {
            CurrentLanguage().SetLanguage(l.language);
            ComposeRequest reply;
            reply.mode = kComposeReplyAll;
            reply.labels = ComposeLabels{6, 2, 0};
            reply.to = "bob@example.test; ";
            reply.cc = "carol@example.test; ";
            reply.subject = "Re: plan";
            reply.body = {"", "", "> line"};
            form_->Presenter().Prepare(reply);
            fixture_->userDialogs.answers = {Answer::No};
            StillShownAfter(*form_, [&] {
                QCOMPARE(form_->StaticTextCC->text(), QString::fromUtf8(l.cc));
                QCOMPARE(form_->btMsg->text(), QString::fromUtf8(l.send));
                QCOMPARE(form_->lvAttachments->headerItem()->text(0), QString::fromUtf8(l.column));
                QCOMPARE(form_->ComboBoxDepartment->count(), 7);
                QCOMPARE(form_->ComboBoxDomain->count(), 3);
                QCOMPARE(form_->ComboBoxClassification->count(), 6);
                QCOMPARE(form_->ComboBoxDepartment->currentText(), QString::fromUtf8(l.maintenance));
                QCOMPARE(form_->ComboBoxDomain->currentIndex(), 2);
                QCOMPARE(Items(form_->ComboBoxClassification).front(), QString::fromUtf8(l.noClassification));
                QCOMPARE(form_->edFrom->text(), QStringLiteral("alice@example.test"));
                QVERIFY(form_->edFrom->isReadOnly());
                QCOMPARE(form_->edTo->text(), QStringLiteral("bob@example.test; "));
                QCOMPARE(form_->edCC->text(), QStringLiteral("carol@example.test; "));
                QCOMPARE(form_->MemoMessage->toPlainText(), QStringLiteral("\n\n> line"));
                QCOMPARE(form_->findChild<QLineEdit*>(QStringLiteral("edSubject"))->text(), QStringLiteral("Re: plan"));
                form_->ButtonExit->click();
            });
        }
    }

    // In French, with a reply's labels, the window opened over a main window on the demo's half of a
    // 1600-pixel screen keeps within that half, the window manager's frame included.
    void itKeepsWithinTheDemosHalfOfTheScreen() {
        CurrentLanguage().SetLanguage(kLanguageFrench);
        const QRect half(0, 0, 800, 900);
        const QMargins frame(4, 20, 4, 4);
        QWidget mainWindow;
        mainWindow.setGeometry(InsideOfHalf(QRect(0, 0, 1600, 900), false, frame));
        mainWindow.show();
        TNewMessageForm form(shared_->Services(fixture_->dialogs), fixture_->userDialogs, &mainWindow);
        ComposeRequest reply;
        reply.mode = kComposeReply;
        reply.labels = ComposeLabels{3, 2, 4};
        reply.to = "bob@example.test;";
        reply.subject = "Re: plan";
        form.Presenter().Prepare(reply);
        fixture_->userDialogs.answers = {Answer::No};
        StillShownAfter(form, [&] {
            for (int round = 0; round < 10; ++round) QApplication::processEvents();
            const QRect framed = form.geometry().marginsAdded(frame);
            QVERIFY2(framed.left() >= half.left() && framed.right() <= half.right(),
                     qPrintable(QStringLiteral("from %1 to %2").arg(framed.left()).arg(framed.right())));
            form.close();
        });
    }

    void theDeleteKeyRemovesTheSelectedFiles() {
        const std::string folder = GetAppDataRoot() + "/files/";
        std::filesystem::create_directories(folder);
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            juvtest::WriteFile(folder + name, juvtest::AsBytes(name));
            fixture_->userDialogs.openPaths.push_back(folder + name);
        }
        fixture_->userDialogs.answers = {Answer::No};
        StillShownAfter(*form_, [&] {
            for (int i = 0; i < 3; ++i) QTest::mouseClick(form_->btBrowse, Qt::LeftButton);
            QCOMPARE(form_->lvAttachments->topLevelItemCount(), 3);
            form_->lvAttachments->topLevelItem(1)->setSelected(true);
            QTest::keyClick(form_->lvAttachments, Qt::Key_A);
            QCOMPARE(form_->lvAttachments->topLevelItemCount(), 3);
            QTest::keyClick(form_->lvAttachments, Qt::Key_Delete);
            QCOMPARE(form_->lvAttachments->topLevelItemCount(), 2);
            QCOMPARE(form_->lvAttachments->topLevelItem(1)->text(0), QStringLiteral("c.txt"));
            QCOMPARE(form_->Presenter().Attachments().back(), folder + "c.txt");
            form_->close();
        });
    }

    // Cancel keeps the window with what was typed; Escape and the Close button ask too.
    void everyCloseAsksAboutTheDraft() {
        fixture_->userDialogs.answers = {Answer::Cancel, Answer::Cancel, Answer::No};
        const bool shown = StillShownAfter(*form_, [&] {
            form_->edSubject->setText(QStringLiteral("typed"));
            form_->ButtonExit->click();
            QVERIFY(form_->isVisible());
            QTest::keyClick(form_.get(), Qt::Key_Escape);
            QVERIFY(form_->isVisible());
            QCOMPARE(form_->edSubject->text(), QStringLiteral("typed"));
            form_->close();
        });
        QVERIFY(!shown);
        QCOMPARE(fixture_->userDialogs.questions.size(), size_t{3});
        QCOMPARE(fixture_->userDialogs.questions.front(), std::string("Do you want to save this draft?"));
        QCOMPARE(shared_->drafts.Count("alice@example.test"), 0);
    }

    // Send waits on the server away from the window: the window keeps handling events and repainting with
    // its inputs disabled and the wait's Cancel offered; Cancel ends it with the mail neither sent nor
    // queued, the window open, its inputs back and the bar at 0, and nothing said.
    void sendingKeepsTheWindowAliveAndCancels() {
        struct Suite {
            Suite() { SilentSending::SetUpTestSuite(); }
            ~Suite() { SilentSending::TearDownTestSuite(); }
        } suite;
        SilentSending world;
        TNewMessageForm form(world.Services(), world.dialogs_);
        ServerWaitPanel* waiting = form.PanelWaiting;
        struct {
            bool panelShown = false, sendDisabled = false, textDisabled = false, cancelEnabled = false;
            int progress = 0;
        } seen;
        PaintCount bar;
        QTimer poll;
        int stage = 0;
        connect(&poll, &QTimer::timeout, &form, [&] {
            if (world.silent_.Clients() == 0) return;
            if (stage++ == 0) {
                seen.panelShown = waiting->isVisible();
                seen.sendDisabled = !form.btMsg->isEnabled();
                seen.textDisabled = !form.MemoMessage->isEnabled();
                seen.cancelEnabled = waiting->ButtonCancel->isEnabled();
                seen.progress = form.prog->value();
                form.prog->installEventFilter(&bar);
                form.prog->update();
                return;
            }
            if (bar.paints == 0) return;  // the update is painted from the wait's loop
            poll.stop();
            QTest::mouseClick(waiting->ButtonCancel, Qt::LeftButton);
        });
        const bool shown = StillShownAfter(form, [&] {
            form.edTo->setText(QStringLiteral("bob@example.test; "));
            form.edSubject->setText(QStringLiteral("never sent"));
            poll.start(10);
            QTest::mouseClick(form.btMsg, Qt::LeftButton);
            form.prog->removeEventFilter(&bar);
            QVERIFY(waiting->isHidden());
            QVERIFY(form.btMsg->isEnabled());
            QVERIFY(form.MemoMessage->isEnabled());
            QCOMPARE(form.prog->value(), 0);
            QCOMPARE(form.edSubject->text(), QStringLiteral("never sent"));
        });
        QVERIFY(shown);
        QVERIFY(seen.panelShown);
        QVERIFY(seen.sendDisabled);
        QVERIFY(seen.textDisabled);
        QVERIFY(seen.cancelEnabled);
        QCOMPARE(seen.progress, 80);  // built, encrypted and on its way
        QCOMPARE(world.silent_.Clients(), 1);
        QVERIFY(world.dialogs_.messages.empty());
        QVERIFY(!form.Presenter().MailSent());
        QCOMPARE(world.stores_.later.Count(), 0);
        QCOMPARE(world.stores_.sent.Count("alice@example.test"), 0);
    }

private:
    std::unique_ptr<juvtest::WindowFixture> fixture_;
    std::unique_ptr<Shared> shared_;
    std::unique_ptr<TNewMessageForm> form_;
};

JUV_QTEST_MAIN(NewMessageSuite)
#include "qtest_NewMessage.moc"
