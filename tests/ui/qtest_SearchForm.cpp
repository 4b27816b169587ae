// The search dialog as a window over the real presenter, the Dovecot of tests/peers and a sent store:
// its named controls and fixed captions, the paper clip and the hidden columns of its results, the clicks
// that reach the presenter, its language texts in French, failures shown while the window goes on, a
// search that waits on its server away from the window, and the main window's search box opening it
// through the dialog host.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include "QtTestMain.h"
#include "SearchPeerFixture.h"
#include "UiFakes.h"
#include "mail/ClosedPort.h"
#include "platform/MailTestServer.h"
#include "services/ErrorManagement.h"
#include "services/Style.h"
#include "ui/AttachmentMarkDelegate.h"
#include "ui/FormDialogHost.h"
#include "ui/JUV_Main.h"
#include "ui/QtStyleManager.h"
#include "ui/SearchForm.h"

using namespace juv;

namespace {

// The results' columns as the window lays them out.
enum { kMark, kFrom, kTo, kSubject, kDate, kLocator, kSource, kAccount };

// The peer-mail fixture outside GoogleTest: its objects and helpers for the window suite.
class World : public searchtest::SearchPeerTest {
public:
    using SearchPeerTest::SetUpTestSuite;
    using SearchPeerTest::TearDownTestSuite;

    void TestBody() override {}

    using SearchPeerTest::accounts_;
    using SearchPeerTest::AddAccount;
    using SearchPeerTest::AddPeerAccount;
    using SearchPeerTest::AppendProgramMail;
    using SearchPeerTest::parameters_;
    using SearchPeerTest::PasswordOf;
    using SearchPeerTest::Peer;
    using SearchPeerTest::peers_;
    using SearchPeerTest::Services;
    using SearchPeerTest::StoreSent;
};

QStringList Column(const QTreeWidget* view, int column) {
    QStringList texts;
    for (int i = 0; i < view->topLevelItemCount(); ++i) texts << view->topLevelItem(i)->text(column);
    return texts;
}

bool AllChecked(const QTreeWidget* view) {
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        if (view->topLevelItem(i)->checkState(0) != Qt::Checked) return false;
    return true;
}

void ClickRow(QTreeWidget* view, int row) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->topLevelItem(row)).center());
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

class SearchFormSuite : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { World::SetUpTestSuite(); }
    void cleanupTestCase() { World::TearDownTestSuite(); }
    void init() {
        world_ = std::make_unique<World>();
        dialogs_ = std::make_unique<juvtest::ScriptedDialogs>();
        form_ = std::make_unique<TSearchBoxForm>(world_->Services(*dialogs_), [this] { return text_; });
    }
    void cleanup() {
        form_.reset();
        dialogs_.reset();
        world_.reset();
        CurrentLanguage().SetLanguage(kLanguageEnglish);
    }

    // The captions are the form's own in either language; the mark column is 30 pixels wide and the
    // three that find a mail again are hidden.
    void everyControlCarriesItsNameAndFixedCaption() {
        const char* const names[] = {"GroupBox2",  "ListViewMailBox", "ListViewFrom",   "ListViewTo",  "ButtonSearch",
                                     "GroupBox1",  "LabelSearch",     "ListViewSearch", "Panel2",      "ButtonMore",
                                     "ButtonLess", "Panel1",          "LabelFrom",      "LabelObject", "LabelTo",
                                     "LabelCC",    "LabelDate",       "MemoMessage"};
        QCOMPARE(form_->objectName(), QStringLiteral("SearchBoxForm"));
        for (const char* name : names) QVERIFY2(form_->findChild<QWidget*>(QString::fromLatin1(name)), name);
        for (const int language : {kLanguageEnglish, kLanguageFrench}) {
            CurrentLanguage().SetLanguage(language);
            const TSearchBoxForm form(world_->Services(*dialogs_), [] { return ""; });
            QCOMPARE(form.ListViewMailBox->headerItem()->text(0), QStringLiteral("MailBox"));
            QCOMPARE(form.ListViewFrom->headerItem()->text(0), QStringLiteral("From"));
            QCOMPARE(form.ListViewTo->headerItem()->text(0), QStringLiteral("To"));
            QCOMPARE(form.ButtonSearch->text(), QStringLiteral("Lancer la recherche"));
            QCOMPARE(form.ButtonMore->text(), QStringLiteral("+"));
            QCOMPARE(form.ButtonLess->text(), QStringLiteral("-"));
            const QTreeWidgetItem* header = form.ListViewSearch->headerItem();
            QCOMPARE((QStringList{header->text(kMark), header->text(kFrom), header->text(kTo), header->text(kSubject),
                                  header->text(kDate)}),
                     (QStringList{"", "De", "Pour", "Sujet", "Date"}));
        }
        QCOMPARE(form_->GroupBox2->width(), 233);
        QCOMPARE(form_->ListViewSearch->columnWidth(kMark), 30);
        QVERIFY(qobject_cast<AttachmentMarkDelegate*>(form_->ListViewSearch->itemDelegateForColumn(kMark)));
        for (int column = kMark; column <= kAccount; ++column)
            QCOMPARE(form_->ListViewSearch->isColumnHidden(column), column >= kLocator);
    }

    // Showing fills the checks from "JUV" and the sent store; a search lists the program mail with its
    // paper clip and the ten newest sent mails, each with where it is found again; "+" and "-" page the
    // sent store; a row click shows its mail; an unchecked sender narrows the next search; closing empties
    // the results.
    void clicksReachThePresenter() {
        const std::string alice = world_->peers_.alice, bob = world_->peers_.bob;
        world_->AddAccount(alice);
        world_->AppendProgramMail(alice, bob, "Quarterly figures", 2);
        for (int i = 0; i <= 10; ++i) world_->StoreSent(alice, bob, "figures " + std::to_string(i), 0);
        text_ = "FIGURES";
        form_->show();
        QCOMPARE(form_->LabelSearch->text(), QStringLiteral("Search FIGURES"));
        QCOMPARE(Column(form_->ListViewMailBox, 0), (QStringList{Q(alice + "/INBOX"), Q(alice + "/Sent")}));
        QCOMPARE(Column(form_->ListViewFrom, 0), (QStringList{Q(bob), Q(alice)}));
        QCOMPARE(Column(form_->ListViewTo, 0), (QStringList{Q(alice), Q(bob)}));
        for (const QTreeWidget* list : {form_->ListViewMailBox, form_->ListViewFrom, form_->ListViewTo})
            QVERIFY(AllChecked(list));

        QTest::mouseClick(form_->ButtonSearch, Qt::LeftButton);
        QTreeWidget* results = form_->ListViewSearch;
        QStringList subjects{"Quarterly figures"};
        for (int i = 10; i >= 1; --i) subjects << QStringLiteral("figures %1").arg(i);
        QCOMPARE(Column(results, kSubject), subjects);
        const QTreeWidgetItem* server = results->topLevelItem(0);
        QCOMPARE(server->text(kMark), PaperClipMark());
        QVERIFY(server->text(kFrom).contains(Q(bob)));
        QCOMPARE(server->text(kTo), Q(alice + "; "));
        QVERIFY(server->text(kLocator).toUInt() > 0);
        QCOMPARE(server->text(kSource), QStringLiteral("1"));
        QCOMPARE(server->text(kAccount), Q(alice));
        const QTreeWidgetItem* newestSent = results->topLevelItem(1);
        QVERIFY(newestSent->text(kMark).isEmpty());
        QCOMPARE((QStringList{newestSent->text(kLocator), newestSent->text(kSource), newestSent->text(kAccount)}),
                 (QStringList{"10", "0", Q(alice)}));
        QVERIFY(form_->ButtonMore->isEnabled() && !form_->ButtonLess->isEnabled());

        QTest::mouseClick(form_->ButtonMore, Qt::LeftButton);
        QCOMPARE(Column(results, kSubject), QStringList{"figures 0"});
        QVERIFY(!form_->ButtonMore->isEnabled() && form_->ButtonLess->isEnabled());
        QTest::mouseClick(form_->ButtonLess, Qt::LeftButton);
        QCOMPARE(Column(results, kSubject), subjects);
        QVERIFY(form_->ButtonMore->isEnabled() && !form_->ButtonLess->isEnabled());

        ClickRow(results, 0);
        QTRY_COMPARE(form_->LabelObject->text(), QStringLiteral("Object: Quarterly figures"));
        QCOMPARE(form_->LabelFrom->text(), Q("From: " + bob));
        QCOMPARE(form_->LabelTo->text(), Q("To: " + alice + "; "));
        QCOMPARE(form_->LabelCC->text(), QStringLiteral("CC: "));
        QVERIFY(form_->LabelDate->text().startsWith(QStringLiteral("Received on ")));
        QCOMPARE(form_->MemoMessage->toPlainText(), QStringLiteral("The text of Quarterly figures"));

        // A new search empties the preview: the mail shown was the search before's.
        form_->ListViewFrom->topLevelItem(0)->setCheckState(0, Qt::Unchecked);  // bob
        QTest::mouseClick(form_->ButtonSearch, Qt::LeftButton);
        QCOMPARE(Column(results, kSubject), subjects.mid(1));
        QVERIFY(form_->LabelObject->text().isEmpty());
        QVERIFY(form_->MemoMessage->toPlainText().isEmpty());

        form_->reject();
        QCOMPARE(results->topLevelItemCount(), 0);
        QVERIFY(dialogs_->messages.empty());
    }

    // The mailbox rows carry the French "Sent", which the search still tells from INBOX; the shown mail's
    // labels and the empty list's message are the French texts.
    void frenchTexts() {
        CurrentLanguage().SetLanguage(kLanguageFrench);
        const std::string alice = world_->peers_.alice, bob = world_->peers_.bob;
        world_->AddAccount(alice);
        world_->StoreSent(alice, bob, "Rapport annuel", 1);
        text_ = "rapport";
        form_->show();
        QCOMPARE(Column(form_->ListViewMailBox, 0), (QStringList{Q(alice + "/INBOX"), Q(alice + "/Envoyés")}));
        QTest::mouseClick(form_->ButtonSearch, Qt::LeftButton);
        QCOMPARE(Column(form_->ListViewSearch, kSubject), QStringList{"Rapport annuel"});
        ClickRow(form_->ListViewSearch, 0);
        QTRY_COMPARE(form_->LabelObject->text(), QStringLiteral("Sujet : Rapport annuel"));
        QCOMPARE(form_->LabelFrom->text(), Q("De : " + alice));
        QCOMPARE(form_->LabelTo->text(), Q("A : " + bob + "; "));
        QCOMPARE(form_->LabelCC->text(), QStringLiteral("Copie à : "));
        QVERIFY(form_->LabelDate->text().startsWith(QStringLiteral("Envoyé le ")));

        // Shown again for another search: the mail shown before is gone.
        form_->reject();
        form_->show();
        QVERIFY(form_->LabelObject->text().isEmpty());
        QTest::mouseClick(form_->ListViewSearch->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE(dialogs_->messages, std::vector<std::string>{"Pas de messages"});
    }

    // Each handler's failure is shown with its text, keeps what was listed before it and leaves the window
    // working: an account that cannot be reached while showing, an account deleted before a search, a
    // mail gone from "JUV" before its row is clicked.
    void failuresAreShownAndTheWindowGoesOn() {
        const std::string alice = world_->peers_.alice, bob = world_->peers_.bob;
        world_->AddAccount(alice);
        world_->AppendProgramMail(alice, bob, "kept");
        {
            const mailtest::ClosedPort closed;
            world_->AddPeerAccount(bob, world_->PasswordOf(bob), closed.port());
            form_->show();
        }
        const std::string unreachable = CurrentLanguage().Get(Text::imapConnectFailed);
        QCOMPARE(dialogs_->messages, std::vector<std::string>{unreachable});
        QCOMPARE(Column(form_->ListViewFrom, 0), (QStringList{Q(bob), Q(alice)}));  // alice's, before bob's failed
        QCOMPARE(form_->ListViewMailBox->topLevelItemCount(), 0);
        form_->reject();

        world_->accounts_.DeleteAccount(bob);
        world_->AddAccount(bob);
        text_ = "kept";
        form_->show();
        world_->accounts_.DeleteAccount(bob);
        QTest::mouseClick(form_->ButtonSearch, Qt::LeftButton);
        QCOMPARE(dialogs_->messages.size(), 2u);
        QCOMPARE(Column(form_->ListViewSearch, kSubject), QStringList{"kept"});

        world_->Peer(alice, "delete", {"JUV"});
        world_->AppendProgramMail(alice, bob, "another");
        ClickRow(form_->ListViewSearch, 0);
        QTRY_COMPARE(dialogs_->messages.size(), 3u);
        QCOMPARE(dialogs_->messages.back(), GetErrorText(kStoreNoSuchMail));
        QVERIFY(form_->LabelObject->text().isEmpty());
        QVERIFY(form_->isVisible());
    }

    // The search waits on the server away from the window: the window keeps handling events with its
    // inputs disabled and the wait's Cancel offered; Cancel ends it with nothing listed, the preview
    // empty, the inputs back and nothing said.
    void aSearchKeepsTheWindowAliveAndCancels() {
        const std::string alice = world_->peers_.alice, bob = world_->peers_.bob;
        world_->AddAccount(alice);
        world_->AppendProgramMail(alice, bob, "kept");
        text_ = "kept";
        form_->show();
        QTest::mouseClick(form_->ButtonSearch, Qt::LeftButton);
        ClickRow(form_->ListViewSearch, 0);
        QTRY_COMPARE(form_->LabelObject->text(), QStringLiteral("Object: kept"));

        juvtest::MailTestServer silent(juvtest::MailTestServer::Silent());
        Account& account = *world_->accounts_.GetAccount(world_->accounts_.FindAccount(alice));
        const int32_t imapPort = account.GetIMAPPort();
        account.SetIMAPPort(silent.port());
        ServerWaitPanel* waiting = form_->PanelWaiting;
        struct {
            bool panelShown = false, searchDisabled = false, listsDisabled = false, cancelEnabled = false;
        } seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, form_.get(), [&] {
            if (silent.Clients() == 0) return;
            poll.stop();
            seen = {waiting->isVisible(), !form_->ButtonSearch->isEnabled(), !form_->ListViewMailBox->isEnabled(),
                    waiting->ButtonCancel->isEnabled()};
            QTest::mouseClick(waiting->ButtonCancel, Qt::LeftButton);
        });
        poll.start(10);
        QTest::mouseClick(form_->ButtonSearch, Qt::LeftButton);
        QVERIFY(seen.panelShown);
        QVERIFY(seen.searchDisabled);
        QVERIFY(seen.listsDisabled);
        QVERIFY(seen.cancelEnabled);
        QVERIFY(waiting->isHidden());
        QCOMPARE(form_->ListViewSearch->topLevelItemCount(), 0);
        QVERIFY(form_->LabelObject->text().isEmpty());
        QVERIFY(form_->ButtonSearch->isEnabled());
        QVERIFY(form_->isVisible());
        QVERIFY(dialogs_->messages.empty());

        account.SetIMAPPort(imapPort);
        QTest::mouseClick(form_->ButtonSearch, Qt::LeftButton);
        QCOMPARE(Column(form_->ListViewSearch, kSubject), QStringList{"kept"});
    }

    // Enter in the main window's search box shows the one dialog the host made, on the box's text; the
    // host's end clears the reference.
    void theMainWindowsSearchBoxOpensIt() {
        QtStyleManager styles;
        AppStyle().SetManager(&styles);
        juvtest::RecordingShell shell;
        world_->AddAccount(world_->peers_.alice);
        QString label;
        int mailboxes = -1;
        {
            FormDialogHost host;
            TMainForm window(*world_->parameters_, host, *dialogs_, shell);
            host.CreateSearchForm(world_->Services(*dialogs_), *window.SearchBox1);
            QVERIFY(SearchBoxForm != nullptr);
            QTimer::singleShot(0, SearchBoxForm, [&] {
                label = SearchBoxForm->LabelSearch->text();
                mailboxes = SearchBoxForm->ListViewMailBox->topLevelItemCount();
                SearchBoxForm->reject();
            });
            window.SearchBox1->setText(QStringLiteral("figures"));
            QTest::keyClick(window.SearchBox1, Qt::Key_Return);
        }
        AppStyle().SetManager(nullptr);
        QCOMPARE(label, QStringLiteral("Search figures"));
        QCOMPARE(mailboxes, 2);
        QVERIFY(SearchBoxForm == nullptr);
        QVERIFY(dialogs_->messages.empty());
    }

private:
    std::unique_ptr<World> world_;
    std::unique_ptr<juvtest::ScriptedDialogs> dialogs_;
    std::unique_ptr<TSearchBoxForm> form_;
    std::string text_;
};

JUV_QTEST_MAIN(SearchFormSuite)
#include "qtest_SearchForm.moc"
