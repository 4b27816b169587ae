// The main window: its named controls, its captions in both languages, the side menu's size, toggle
// and entries, the paper clip of the mail list, a start with a style the build does not carry, the
// start-up run once from the event loop, a close that waits for a modal window, and the wait on a server.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "QtTestMain.h"
#include "WindowFixture.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/EmailStores.h"
#include "pki/CertManagement.h"
#include "platform/CancelToken.h"
#include "platform/DataRoot.h"
#include "platform/HttpClient.h"
#include "support/AuthorityPeer.h"
#include "ui/AttachmentMarkDelegate.h"
#include "ui/CategoryButtons.h"
#include "ui/ClickableLabel.h"
#include "ui/JUV_Main.h"
#include "ui/ServerWaitPanel.h"

using namespace juv;

namespace {

// Looks the name up as an action first and falls back to a label of that name, so one helper reads
// the caption of either kind of control; the test tables mix both kinds.
QString Caption(const TMainForm& window, const char* name) {
    if (const auto* action = window.findChild<QAction*>(QString::fromLatin1(name))) return action->text();
    return window.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// The texts of the side menu's buttons and headers, as shown.
QStringList MenuTexts(const TMainForm& window) {
    QStringList texts;
    // findChildren searches recursively, so buttons inside the menu's sections are collected as
    // well, in the order Qt returns them.
    for (const QAbstractButton* button : window.catMenuItems->findChildren<QAbstractButton*>()) texts << button->text();
    return texts;
}

// Server work that waits until its wait is cancelled, as on a server that never answers.
void UntilCancelled() {
    // Waits with no timeout (-1) until the descriptor of this thread's cancel token becomes
    // readable (POLLIN), so the function returns only after the wait running it is cancelled.
    pollfd cancelled{CancelToken::OfThisThread()->Fd(), POLLIN, 0};
    ::poll(&cancelled, 1, -1);
}

// Counts a widget's paint events.
class PaintCounter : public QObject {
public:
    // The counter installs itself as the widget's event filter as soon as it is built, so it sees
    // every event delivered to that widget from then on.
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false lets the paint event go on to the widget; the filter only counts and
        // never blocks a paint.
        return false;
    }
};

}  // namespace

// Each test slot gets a newly built fixture and a shown window from init, and loses both in
// cleanup, so state set in one test does not reach the next through these objects.
class MainFormSuite : public QObject {
    Q_OBJECT

private slots:
    void init() {
        fixture_ = std::make_unique<juvtest::WindowFixture>();
        // The window is built on the fixture's parameters, dialogs, user dialogs and shell, so the
        // fixture must already exist.
        window_ = std::make_unique<TMainForm>(fixture_->parameters, fixture_->dialogs, fixture_->userDialogs,
                                              fixture_->shell);
        window_->show();
    }
    void cleanup() {
        // The window goes first because it was given the fixture's objects; resetting the fixture
        // first would leave the window holding objects that no longer exist.
        window_.reset();
        fixture_.reset();
    }

    void everyComponentCarriesItsName() {
        const char* const names[] = {"ListViewEmail",
                                     "ListViewAttachments",
                                     "TreeViewAccounts",
                                     "MemoBody",
                                     "LabelFrom",
                                     "LabelTo",
                                     "LabelCC",
                                     "LabelObject",
                                     "LabelDate",
                                     "LabelDepartment",
                                     "LabelDomain",
                                     "LabelClassification",
                                     "ProgressBar1",
                                     "ButtonMore",
                                     "ButtonLess",
                                     "PanelNew",
                                     "PanelRefresh",
                                     "PanelReply",
                                     "PanelReplyAll",
                                     "PanelForward",
                                     "PanelDelete",
                                     "PanelModify",
                                     "LabelNew",
                                     "LabelRefresh",
                                     "LabelReply",
                                     "LabelReplyAll",
                                     "LabelForward",
                                     "LabelDelete",
                                     "LabelModify",
                                     "ImageNew",
                                     "ImageRefresh",
                                     "ImageReply",
                                     "ImageReplyAll",
                                     "ImageForward",
                                     "ImageDelete",
                                     "ImageModify",
                                     "SplitView1",
                                     "catMenuItems",
                                     "ImageMenu",
                                     "SearchBox1",
                                     "PanelToHide",
                                     "ActionList1",
                                     "actLicense",
                                     "actCarnetAddress",
                                     "actHelp",
                                     "actAbout",
                                     "actChangePassword",
                                     "actChangeLanguage",
                                     "actChangeSafetyEmail",
                                     "actChangeStyle",
                                     "actSendCert",
                                     "actAddAccount",
                                     "actEditAccount",
                                     "actDeleteAccount",
                                     "actRevoke",
                                     "actViewLogs",
                                     "actExit"};
        // findChild<QObject*> matches actions and widgets alike and searches the whole tree;
        // passing the name as the message makes a failure report which name was missing.
        for (const char* name : names) QVERIFY2(window_->findChild<QObject*>(QString::fromLatin1(name)), name);
    }

    void startsWithTheStartStateOfItsControls() {
        // New and Refresh start visible; isVisible holds here because init has shown the window.
        for (const QFrame* panel : {window_->PanelNew, window_->PanelRefresh}) QVERIFY(panel->isVisible());
        // isHidden tests the widget's own hidden flag, so these five panels must have been hidden
        // explicitly and are not merely inside a hidden parent.
        for (const QFrame* panel : {window_->PanelReply, window_->PanelReplyAll, window_->PanelForward,
                                    window_->PanelDelete, window_->PanelModify})
            QVERIFY(panel->isHidden());
        // Both paging buttons start disabled until a listing enables them through
        // SetPagingButtons.
        QVERIFY(!window_->ButtonMore->isEnabled() && !window_->ButtonLess->isEnabled());
        QCOMPARE(window_->ButtonMore->text(), QStringLiteral("+"));
        QVERIFY(window_->PanelToHide->isHidden());
        QVERIFY(window_->SplitView1->isHidden());
        // Section 0 of the side menu starts expanded and section 1 collapsed.
        QVERIFY(!window_->catMenuItems->IsCollapsed(0));
        QVERIFY(window_->catMenuItems->IsCollapsed(1));
        QCOMPARE(window_->actExit->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
    }

    void changingTheLanguageReappliesTheCaptions() {
        // These English captions are checked first, so the French checks below show that
        // triggering the action really replaced them.
        QCOMPARE(Caption(*window_, "LabelReplyAll"), QStringLiteral("Reply all"));
        QCOMPARE(Caption(*window_, "actRevoke"), QStringLiteral("Revoke an account's certificate"));
        QCOMPARE(window_->ListViewEmail->headerItem()->text(2), QStringLiteral("Object: "));
        QVERIFY(MenuTexts(*window_).contains(QStringLiteral("Main menu")));

        // The language dialog stores French; the window then shows its texts again.
        fixture_->dialogs.onShow[Dialog::ChangeLanguage] = [&] { fixture_->parameters.SetLanguage(kLanguageFrench); };
        // The fake dialog's onShow hook stores French while the dialog is shown, so the window
        // re-applies its captions when the action returns.
        window_->actChangeLanguage->trigger();
        // Exactly one dialog, the language dialog, must have been shown.
        QCOMPARE(fixture_->dialogs.shown, std::vector<Dialog>{Dialog::ChangeLanguage});
        // Pairs of object name and expected French caption, stored as UTF-8 literals and converted
        // with fromUtf8 when compared.
        const struct {
            const char* control;
            const char* french;
        } captions[] = {
            {"LabelForward", "Transférer"},
            {"LabelDelete", "Supprimer"},
            {"LabelModify", "Modifier"},
            {"LabelNew", "Nouveau"},
            {"LabelReply", "Répondre"},
            {"LabelRefresh", "Relever"},
            {"LabelReplyAll", "Répondre à tous"},
            {"actCarnetAddress", "Carnet d'adresses"},
            {"actViewLogs", "Voir le rapport d'erreurs"},
            {"actExit", "Quitter"},
            {"actRevoke", "Révoquer le certificat d'un compte"},
            {"actHelp", "Aide"},
            {"actAbout", "A propos"},
            {"actLicense", "Licence"},
            {"actAddAccount", "Ajouter un compte"},
            {"actEditAccount", "Modifier un compte"},
            {"actDeleteAccount", "Supprimer un compte"},
            {"actChangePassword", "Modifier mon mot de passe"},
            {"actChangeLanguage", "Modifier la langue"},
            {"actChangeStyle", "Modifier le style"},
            {"actChangeSafetyEmail", "Modifier mon mail de secours"},
            {"actSendCert", "Envoyer mon certificat"},
        };
        for (const auto& c : captions) QCOMPARE(Caption(*window_, c.control), QString::fromUtf8(c.french));
        // Header columns 1 to 3 of the mail list are checked; column 0 is not.
        const QTreeWidgetItem* columns = window_->ListViewEmail->headerItem();
        QCOMPARE(columns->text(1), QStringLiteral("De : "));
        QCOMPARE(columns->text(2), QStringLiteral("Sujet : "));
        QCOMPARE(columns->text(3), QStringLiteral("Date"));
        QCOMPARE(window_->ListViewAttachments->headerItem()->text(0), QStringLiteral("Pièces jointes"));
        const QStringList menu = MenuTexts(*window_);
        QVERIFY(menu.contains(QStringLiteral("Menu principal")));
        QVERIFY(menu.contains(QStringLiteral("Gestion des comptes")));
        QVERIFY(menu.contains(QStringLiteral("Révoquer le certificat d'un compte")));
        // After the change the presenter's initialiseOnShow flag must still be set.
        QVERIFY(window_->Presenter().initialiseOnShow);
        // English is set back at the end, since the other tests check English captions.
        fixture_->parameters.SetLanguage(kLanguageEnglish);
    }

    void theStartUpRunsFromTheEventLoopOnceAfterTheFirstShow() {
        // A window of its own is used because the start-up callback has to be set before the first
        // show, and window_ has already been shown by init.
        TMainForm window(fixture_->parameters, fixture_->dialogs, fixture_->userDialogs, fixture_->shell);
        int runs = 0;
        window.SetStartUp([&runs] { ++runs; });
        window.show();
        // The callback is not run from inside show(), so the count is still zero when show
        // returns.
        QCOMPARE(runs, 0);  // not inside the show: the window is drawn first
        // QTRY_COMPARE keeps processing events until the count reaches 1 or the timeout ends,
        // which lets the deferred start-up run.
        QTRY_COMPARE(runs, 1);
        // A change of language applies the texts again and starts nothing.
        window.actChangeLanguage->trigger();
        // Queued events are handled first, so a second start-up queued by the language change
        // would have had its chance to run before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    void aCloseUnderAModalWindowWaitsForIt() {
        QDialog modal;
        bool closedUnderModal = false;
        // The zero-delay timer fires inside modal.exec's nested event loop, so close() is called
        // while the modal dialog is running; reject() then ends that loop.
        QTimer::singleShot(0, &modal, [&] {
            window_->close();
            // Records whether the window hid at once, inside the modal loop.
            closedUnderModal = !window_->isVisible();
            modal.reject();
        });
        modal.exec();
        // The window must still be shown while the modal dialog ran.
        QVERIFY(!closedUnderModal);
        // Once the modal loop has ended, the postponed close must take effect within the QTRY
        // timeout.
        QTRY_VERIFY(!window_->isVisible());
    }

    // While the listings wait on the server, the row shows above the progress bar within the smallest
    // width, the window goes on painting with its inputs disabled (the labels that act as buttons too),
    // a second wait does not run, and Cancel ends the wait.
    void aWaitOnTheServerKeepsTheWindowAliveAndCancels() {
        // Pending layout work is done first, so the minimum width measured next is the idle
        // window's and serves as the baseline.
        QCoreApplication::processEvents();
        const int smallest = window_->minimumSizeHint().width();
        ServerWaitPanel* waiting = window_->PanelWaiting;
        QVERIFY(waiting->isHidden());
        // secondRan starts true, so it ends false only if the timer callback really saw a second
        // Run refused.
        struct {
            bool shown = false, fits = false, listDisabled = false, secondRan = true, painted = false;
        } seen;
        PaintCounter list(*window_->ListViewEmail->viewport());
        int menuClicks = 0;
        // The click counter must stay at zero, since the wait disables the labels that act as
        // buttons.
        connect(window_->ImageMenu, &ClickableLabel::clicked, window_.get(), [&menuClicks] { ++menuClicks; });
        QTimer poll;
        // The timer runs inside the event processing that Run keeps going during the wait; its
        // first tick takes a snapshot of the window's state, later ticks wait for a repaint.
        connect(&poll, &QTimer::timeout, window_.get(), [&] {
            if (!seen.shown) {
                // The nested Run counts as not having run (secondRan false) only when it returns
                // CancelledBeforeTheEnd.
                seen = {waiting->isVisible(), window_->minimumSizeHint().width() <= smallest,
                        !window_->ListViewEmail->isEnabled(),
                        window_->Waiting().Run([] {}) != WaitOutcome::CancelledBeforeTheEnd, false};
                QTest::mouseClick(window_->ImageMenu, Qt::LeftButton);
                // The count is reset after the click, and a repaint is requested, so any paint
                // counted later happened during the wait.
                list.paints = 0;
                window_->ListViewEmail->viewport()->update();
                return;
            }
            // The wait goes on until the list's viewport has painted at least once after that
            // reset.
            if (list.paints == 0) return;
            seen.painted = true;
            // The timer is stopped before Cancel is clicked, so no further tick runs while the
            // wait winds down.
            poll.stop();
            QTest::mouseClick(waiting->ButtonCancel, Qt::LeftButton);
        });
        poll.start(10);
        // UntilCancelled returns only once the wait is cancelled, so the outcome expected after
        // Cancel is FinishedThoughCancelled.
        QCOMPARE(window_->Waiting().Run(UntilCancelled), WaitOutcome::FinishedThoughCancelled);
        QVERIFY(seen.shown);
        QVERIFY(seen.fits);
        QVERIFY(seen.listDisabled);
        QVERIFY(!seen.secondRan);
        QCOMPARE(menuClicks, 0);
        QVERIFY(seen.painted);
        // Once the wait ends, the panel is hidden again and the list is enabled again.
        QVERIFY(waiting->isHidden());
        QVERIFY(window_->ListViewEmail->isEnabled());
    }

    // Closing the main window during a wait closes it, and the end of the loops that follows ends the
    // wait at once.
    void closingTheWindowDuringAWaitEndsIt() {
        // The close callback calls QCoreApplication::exit(0), which ends the running event loops,
        // including the one that Run keeps going.
        window_->SetOnClosed([] { QCoreApplication::exit(0); });
        // The zero-delay close runs from inside the wait started on the next line.
        QTimer::singleShot(0, window_.get(), [this] { window_->close(); });
        QCOMPARE(window_->Waiting().Run(UntilCancelled), WaitOutcome::FinishedThoughCancelled);
        QVERIFY(!window_->isVisible());
    }

    // At the window's smallest width, every toolbar panel shown and the side menu open or closed, the
    // mail body keeps the larger share of the reading pane and the list's Date column stays in view.
    void theSmallestWidthKeepsTheBodyAndTheDate_data() {
        QTest::addColumn<bool>("menuOpen");
        QTest::newRow("menu closed") << false;
        QTest::newRow("menu open") << true;
    }
    void theSmallestWidthKeepsTheBodyAndTheDate() {
        QFETCH(bool, menuOpen);
        // All five optional toolbar panels are shown, so the toolbar takes its widest form before
        // the smallest width is measured.
        for (const ToolbarPanel panel : {ToolbarPanel::Reply, ToolbarPanel::ReplyAll, ToolbarPanel::Forward,
                                         ToolbarPanel::Delete, ToolbarPanel::Modify})
            window_->SetPanelVisible(panel, true);
        window_->SetSideMenuOpen(menuOpen);
        QCoreApplication::processEvents();
        // The smallest width is read only after events are handled, so it reflects the panels and
        // the menu just set.
        const int smallest = window_->minimumSizeHint().width();
        window_->resize(smallest, 700);
        // The resize may take effect later, so the width is polled until it reaches the requested
        // value.
        QTRY_COMPARE(window_->width(), smallest);
        QCoreApplication::processEvents();

        // The message gives both widths, body first, when the body is not the wider of the two.
        QVERIFY2(
            window_->MemoBody->width() > window_->ListViewAttachments->width(),
            qPrintable(
                QStringLiteral("%1 <= %2").arg(window_->MemoBody->width()).arg(window_->ListViewAttachments->width())));
        const QHeaderView& header = *window_->ListViewEmail->header();
        // The right edge of the Date column in viewport coordinates: for example a section at 400
        // with size 120 ends at 520, and that must not exceed the viewport's width.
        const int dateEnd = header.sectionViewportPosition(kDateColumn) + header.sectionSize(kDateColumn);
        // A negative position would mean the column is scrolled off to the left.
        QVERIFY(header.sectionViewportPosition(kDateColumn) >= 0);
        QVERIFY2(dateEnd <= window_->ListViewEmail->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(dateEnd).arg(window_->ListViewEmail->viewport()->width())));
    }

    void theSideMenuIsSizedForItsTexts() {
        // The sizes below hold at 96 logical DPI, where a menu button is 32 pixels high.
        QCOMPARE(window_->logicalDpiY(), 96);
        QCOMPARE(window_->catMenuItems->ButtonHeight(), 32);
        for (const QAbstractButton* button : window_->catMenuItems->findChildren<QAbstractButton*>())
            QCOMPARE(button->height(), 32);
        const QFontMetrics metrics(window_->catMenuItems->font());
        const int english = window_->SplitView1->width();
        // The menu's width is the advance of its longest English entry in the menu's font plus 30;
        // for example an advance of 220 gives 250.
        QCOMPARE(english, metrics.horizontalAdvance(QStringLiteral("Revoke an account's certificate")) + 30);
        fixture_->parameters.SetLanguage(kLanguageFrench);
        // ScaleMenu recomputes that width for French, which then follows the longest French entry
        // by the same rule.
        window_->ScaleMenu();
        QCOMPARE(window_->SplitView1->width(),
                 metrics.horizontalAdvance(QStringLiteral("Révoquer le certificat d'un compte")) + 30);
        // The menu fills the splitter view, so the two widths are equal.
        QCOMPARE(window_->catMenuItems->width(), window_->SplitView1->width());
        fixture_->parameters.SetLanguage(kLanguageEnglish);
    }

    // The toolbar from the left: the menu image, Refresh, New, ...; the logo at the right end.
    void theToolbarRunsFromRefreshToTheLogo() {
        // Pending layout work is done first, so the positions read next are the laid-out ones.
        QApplication::processEvents();
        // mapTo converts both positions into the window's coordinates, since the menu image and
        // the Refresh panel need not share a parent.
        QVERIFY(window_->ImageMenu->mapTo(window_.get(), QPoint()).x() <
                window_->PanelRefresh->mapTo(window_.get(), QPoint()).x());
        // x() is relative to each widget's parent, so this compares Refresh and New within their
        // common container.
        QVERIFY(window_->PanelRefresh->x() < window_->PanelNew->x());
        // The logo must have a pixmap loaded.
        QVERIFY(!window_->ImageLogo->pixmap().isNull());
        QVERIFY(window_->ImageLogo->x() > window_->SearchBox1->x());
    }

    // At the window's narrowest, with the side menu open, the sender line and the date stay whole and apart.
    void theSenderAndTheDateKeepApartAtTheNarrowest() {
        // With the side menu open there is less width for the reading pane.
        window_->SetSideMenuOpen(true);
        window_->ShowPaneLabel(PaneLabel::From, std::string("From: alice.longname.for.testing@example.test"));
        window_->ShowPaneLabel(PaneLabel::Date, std::string("Sent on:14/03/2024 09:15:02"));
        // Asking for a 1-pixel width leaves the window at the narrowest its layout allows.
        window_->resize(1, 700);
        // Several rounds of events let nested layouts settle after the resize.
        for (int round = 0; round < 10; ++round) QApplication::processEvents();
        const QLabel* from = window_->LabelFrom;
        const QLabel* date = window_->LabelDate;
        // The sender line and the date must not overlap.
        QVERIFY(!from->geometry().intersects(date->geometry()));
        // Each label's text advance must fit inside its contents rectangle, so no label is cut
        // short.
        for (const QLabel* label : {from, date})
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(label->text()));
    }

    // In French, at the demo's half of a 1600-pixel screen, a mail shown (its toolbar buttons, a draft's
    // Edit too, and the reading pane's lines) leaves the window as wide as it was, the side menu open or
    // closed.
    void aMailShownKeepsTheWindowsWidth_data() {
        QTest::addColumn<bool>("menuOpen");
        QTest::addColumn<bool>("draft");
        QTest::newRow("a received mail") << false << false;
        QTest::newRow("a received mail, the menu open") << true << false;
        QTest::newRow("a draft, the menu open") << true << true;
    }
    void aMailShownKeepsTheWindowsWidth() {
        QFETCH(bool, menuOpen);
        QFETCH(bool, draft);
        // The language is switched to French through the dialog hook, as in the language test, so
        // the captions are re-applied.
        fixture_->dialogs.onShow[Dialog::ChangeLanguage] = [&] { fixture_->parameters.SetLanguage(kLanguageFrench); };
        window_->actChangeLanguage->trigger();
        window_->SetSideMenuOpen(menuOpen);
        window_->resize(800, 700);
        // The width is polled until the resize to 800 has taken effect, which makes 800 the width
        // that must hold.
        QTRY_COMPARE(window_->width(), 800);

        ShowMail(draft);
        // Ten rounds of events let the layout react to the new panels and lines before the width
        // is read.
        for (int round = 0; round < 10; ++round) QApplication::processEvents();
        // English is stored again before the check; the check only reads the width, so it does not
        // depend on this.
        fixture_->parameters.SetLanguage(kLanguageEnglish);
        QCOMPARE(window_->width(), 800);
    }

    void theMenuImageOpensAndClosesTheMenu() {
        // The first click on the menu image opens the side menu and the second closes it.
        QTest::mouseClick(window_->ImageMenu, Qt::LeftButton);
        QVERIFY(window_->SplitView1->isVisible());
        QTest::mouseClick(window_->ImageMenu, Qt::LeftButton);
        QVERIFY(window_->SplitView1->isHidden());
    }

    void menuButtonsRunTheirEntries() {
        // The maker's URL is fixed so that the help address opened below can be compared exactly.
        setenv("JUV_MAKER_URL", "https://maker.example/", 1);
        window_->SetSideMenuOpen(true);
        // Section 1 of the side menu is expanded, since it starts collapsed.
        window_->catMenuItems->SetCollapsed(1, false);
        // Returns the first menu button whose text matches exactly, or null when none does.
        const auto button = [&](const QString& text) {
            for (QAbstractButton* b : window_->catMenuItems->findChildren<QAbstractButton*>())
                if (b->text() == text) return b;
            return static_cast<QAbstractButton*>(nullptr);
        };
        for (const char* text :
             {"About", "License", "Change JUV style", "Help", "Add an account", "Revoke an account's certificate"})
            QTest::mouseClick(button(QString::fromLatin1(text)), Qt::LeftButton);
        // Only About, License and Change JUV style show a fake dialog; Help opens an address
        // instead, and the other two entries end in messages.
        QCOMPARE(fixture_->dialogs.shown, (std::vector<Dialog>{Dialog::About, Dialog::Licence, Dialog::ChangeStyle}));
        // The help address is the maker URL followed by the English help page's path.
        QCOMPARE(fixture_->shell.openedAddresses,
                 std::vector<std::string>{"https://maker.example/JUV/JUV_help_EN.htm"});
        // The variable is removed again, so later tests do not see it.
        unsetenv("JUV_MAKER_URL");
        // Adding and revoking reach their handlers, which find no dialog without the shared objects.
        QCOMPARE(fixture_->userDialogs.messages, std::vector<std::string>(2, "The window has not been created."));
    }

    void aFailingEntryShowsItsErrorAndTheWindowGoesOn() {
        // The About dialog's hook throws, so the entry fails inside its handler.
        fixture_->dialogs.onShow[Dialog::About] = [] { throw std::runtime_error("the box failed"); };
        window_->actAbout->trigger();
        // The message shown is the exception's text, as given.
        QCOMPARE(fixture_->userDialogs.messages, std::vector<std::string>{"the box failed"});
        QVERIFY(window_->isVisible());
    }

    void thePaperClipIsDrawnAndItsCharacterKept() {
        // The two items are added as rows 0 and 1 of the list's model; the second row leaves the
        // mark column empty.
        auto* marked = new QTreeWidgetItem(window_->ListViewEmail);
        marked->setText(kMarkColumn, PaperClipMark());
        auto* plain = new QTreeWidgetItem(window_->ListViewEmail);
        plain->setText(kFromColumn, QStringLiteral("bob@example.test"));
        // qobject_cast gives null unless the mark column's delegate really is an
        // AttachmentMarkDelegate, which the QVERIFY on the next line requires.
        const auto* delegate = qobject_cast<AttachmentMarkDelegate*>(
            window_->ListViewEmail->itemDelegateForColumn(kMarkColumn));
        QVERIFY(delegate);
        const QAbstractItemModel* model = window_->ListViewEmail->model();
        QStyleOptionViewItem option;
        // For the marked row the delegate clears the text in the style option and sets an icon, so
        // the mark is drawn as an icon.
        delegate->initStyleOption(&option, model->index(0, kMarkColumn));
        QVERIFY(option.text.isEmpty());
        QVERIFY(!option.icon.isNull());
        // The item keeps the mark character in its text, even though it is drawn as an icon.
        QCOMPARE(marked->text(kMarkColumn), QString::fromUcs4(U"\U0001F4CE"));
        QStyleOptionViewItem none;
        // A row without the mark gets no icon.
        delegate->initStyleOption(&none, model->index(1, kMarkColumn));
        QVERIFY(none.icon.isNull());
    }

    // Unread rows bold, the correspondent's caption and the hidden number and read flag as listed; a row
    // read later turns regular.
    void theMailListShowsItsRowsAndUnreadOnesInBold() {
        MailList list;
        // The caption passed to Reset becomes the header of the correspondent column.
        list.Reset("To: ");
        // The first row carries the attachment mark and is unread; the second row is read.
        list.rows.push_back({std::string(kAttachmentMark), "bob@example.test; ", "Figures", "14/03/2024 09:15:02",
                             false, "Figures", 0, 0, 41, "ann@example.org", MailSource::SentStore});
        list.rows.push_back({"", "carol@example.test; ", "Lunch", "13/03/2024 18:42:10", true, "Lunch", 0, 0, 42,
                             "ann@example.org", MailSource::SentStore});
        window_->ShowMailList(list);
        const QTreeWidget* view = window_->ListViewEmail;
        QCOMPARE(view->headerItem()->text(kFromColumn), QStringLiteral("To: "));
        QCOMPARE(view->topLevelItemCount(), 2);
        QCOMPARE(view->topLevelItem(0)->text(kMarkColumn), PaperClipMark());
        // The number and the read flag are stored as text in their hidden columns, "0" for unread
        // and "1" for read.
        QCOMPARE(view->topLevelItem(0)->text(kNumberColumn), QStringLiteral("41"));
        QCOMPARE(view->topLevelItem(0)->text(kReadColumn), QStringLiteral("0"));
        QVERIFY(view->topLevelItem(0)->font(kSubjectColumn).bold());
        QVERIFY(!view->topLevelItem(1)->font(kSubjectColumn).bold());
        QCOMPARE(view->topLevelItem(1)->text(kReadColumn), QStringLiteral("1"));
        // Marking row 0 as read turns it regular and sets its read flag to "1".
        window_->ShowRowRead(0);
        QVERIFY(!view->topLevelItem(0)->font(kFromColumn).bold());
        QCOMPARE(view->topLevelItem(0)->text(kReadColumn), QStringLiteral("1"));
    }

    // The tree: the root, each account with its count, its three folders, all expanded, and the open
    // folder's node selected (the root while none is open).
    void theAccountsTreeIsRebuiltExpanded() {
        // The root caption; then each account's address with the caption shown; then the folders
        // in order with their captions; then the open node given as an account and a folder.
        AccountsTree tree{"Accounts",
                          {{"ann@example.org", "ann@example.org (3)"}, {"joann@example.org", "joann@example.org"}},
                          {{MailFolder::Inbox, "INBOX"}, {MailFolder::Sent, "Sent"}, {MailFolder::Drafts, "Drafts"}},
                          {"joann@example.org", MailFolder::Inbox}};
        window_->ShowAccountsTree(tree);
        const QTreeWidget* view = window_->TreeViewAccounts;
        QCOMPARE(view->topLevelItemCount(), 1);
        const QTreeWidgetItem* root = view->topLevelItem(0);
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->child(0)->text(0), QStringLiteral("ann@example.org (3)"));
        // The folders sit under each account in the order given, so child(2) is the third folder.
        QCOMPARE(root->child(1)->child(2)->text(0), QStringLiteral("Drafts"));
        QVERIFY(root->isExpanded() && root->child(0)->isExpanded() && root->child(1)->isExpanded());
        // The open node is the second account's Inbox, which is child(0) of child(1).
        QCOMPARE(view->selectedItems(), QList<QTreeWidgetItem*>{root->child(1)->child(0)});

        // An empty open value means no folder is open, and then the root is selected.
        tree.open = {};
        window_->ShowAccountsTree(tree);
        QCOMPARE(view->selectedItems(), QList<QTreeWidgetItem*>{view->topLevelItem(0)});
    }

    // A label given no text hides; the body starts at its first line; the panels follow the presenter.
    void theReadingPaneFollowsThePresenter() {
        // A label given text is shown with that text; given nullopt, it is hidden.
        window_->ShowPaneLabel(PaneLabel::Department, std::string("Sales"));
        QVERIFY(!window_->LabelDepartment->isHidden());
        QCOMPARE(window_->LabelDepartment->text(), QStringLiteral("Sales"));
        window_->ShowPaneLabel(PaneLabel::Department, std::nullopt);
        QVERIFY(window_->LabelDepartment->isHidden());
        // Two hundred lines make the body long enough to scroll, so a cursor at position 0 shows
        // that the body starts at its top.
        std::vector<std::string> lines(200, "line");
        lines.front() = "first";
        window_->ShowBody(lines);
        QCOMPARE(window_->MemoBody->textCursor().position(), 0);
        QVERIFY(window_->MemoBody->toPlainText().startsWith(QStringLiteral("first\nline")));
        // Attachments are listed in the order given.
        window_->ShowAttachments({"PJ_a.txt.jvf", "PJ_b.txt.jvf"});
        QCOMPARE(window_->ListViewAttachments->topLevelItem(1)->text(0), QStringLiteral("PJ_b.txt.jvf"));
        window_->SetPanelVisible(ToolbarPanel::Modify, true);
        QVERIFY(!window_->PanelModify->isHidden());
        QVERIFY(window_->PanelDelete->isHidden());
        // The first argument enables Less and the second enables More.
        window_->SetPagingButtons(true, false);
        QVERIFY(window_->ButtonLess->isEnabled() && !window_->ButtonMore->isEnabled());
    }

    // Clicks reach the mail view's handlers once the toolkit is done with them: a folder of the tree is
    // listed, a click on the empty list says so; Enter in the search box opens the search dialog.
    void clicksReachTheMailView() {
        // The mail objects are built on the fixture's parameters; opening the Sent folder then
        // lists it once.
        MailObjects objects(fixture_->parameters);
        OpenSentFolder(objects);
        QCOMPARE(objects.accounts.GetCurrentAddress(), std::string("ann@example.org"));
        QTreeWidget* tree = window_->TreeViewAccounts;
        // Counts the log lines that match the given text exactly; the test expects one such line
        // for each listing of the Sent folder.
        const auto sentListings = [this] {
            const std::vector<std::string> lines = fixture_->parameters.GetLogLines();
            return std::count(lines.begin(), lines.end(), "Start 11");
        };
        QCOMPARE(window_->ListViewEmail->headerItem()->text(kFromColumn), QStringLiteral("To: "));
        // The rebuilt tree highlights the open folder.
        const QTreeWidgetItem* open = tree->currentItem();
        QVERIFY(open != nullptr && open->isSelected());
        QCOMPARE(open->text(0), QStringLiteral("Sent"));
        QCOMPARE(open->parent()->text(0), QStringLiteral("ann@example.org (3)"));
        QCOMPARE(sentListings(), 1);
        // A click below the nodes opens nothing; a click on the open folder lists it again.
        const QPoint below(5, tree->visualItemRect(open->parent()->child(2)).bottom() + 20);
        QVERIFY(below.y() < tree->viewport()->height());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, below);
        // A short wait gives the click time to take effect before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(sentListings(), 1);
        // A click on the centre of the current node lists the Sent folder again, so the count must
        // rise to 2.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->currentItem()).center());
        QTRY_COMPARE(sentListings(), 2);
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Sent"));

        // A click in the empty list ends in the "No messages" message once its handler has run.
        QTest::mouseClick(window_->ListViewEmail->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE(fixture_->userDialogs.messages, std::vector<std::string>{"No messages"});

        // Enter in the search box opens the search dialog.
        window_->SearchBox1->setText(QStringLiteral("figures"));
        // Return in the search box shows the Search dialog.
        QTest::keyClick(window_->SearchBox1, Qt::Key_Return);
        QCOMPARE(fixture_->dialogs.shown, std::vector<Dialog>{Dialog::Search});
        // objects is a local of this function, while cleanup would destroy the window only after
        // the function has returned.
        window_.reset();  // before the objects its view works with
    }

    // The tree and the listing's correspondent caption change with the rest, not at the next click.
    void aLanguageChangeReachesTheMailViewAtOnce() {
        MailObjects objects(fixture_->parameters);
        OpenSentFolder(objects);
        fixture_->dialogs.onShow[Dialog::ChangeLanguage] = [&] { fixture_->parameters.SetLanguage(kLanguageFrench); };
        window_->actChangeLanguage->trigger();
        // Only the parameter is set back to English; the checks that follow show that this alone
        // does not redo the texts the change applied.
        fixture_->parameters.SetLanguage(kLanguageEnglish);
        const QTreeWidgetItem* root = window_->TreeViewAccounts->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("Comptes"));
        QCOMPARE(root->child(0)->child(1)->text(0), QString::fromUtf8("Envoyés"));
        QCOMPARE(window_->ListViewEmail->headerItem()->text(kFromColumn), QStringLiteral("A : "));
        window_.reset();  // before the objects its view works with
    }

    void aStoredStyleTheBuildDoesNotCarryGivesWayToWindows() {
        // The window is destroyed first, so the style stored next is read by the new window when
        // it is built.
        window_.reset();
        fixture_->parameters.SetStyle("Amakrits");
        const std::string settings = fixture_->parameters.GetSettingsFile();
        std::string text = juvtest::ReadText(settings);
        // The stored name, eight characters long, is replaced in the file's text by one the build
        // does not carry.
        text.replace(text.find("Amakrits"), 8, "Smokey Quartz Kamri");
        juvtest::WriteFile(settings, juvtest::AsBytes(text));
        TMainForm window(fixture_->parameters, fixture_->dialogs, fixture_->userDialogs, fixture_->shell);
        // An unknown stored style gives way to "Windows".
        QCOMPARE(fixture_->styles.ActiveStyle(), std::string("Windows"));
        // The unknown style's name appears in the last log line.
        QVERIFY(fixture_->parameters.GetLogLines().back().find("Smokey Quartz Kamri") != std::string::npos);
        QVERIFY(window.Presenter().initialiseOnShow);
        // The settings file is left unchanged.
        QCOMPARE(juvtest::ReadText(settings), text);
    }

private:
    // The mail objects of one account, ann@example.org with three new mails, on the fixture's folder,
    // with no maker's server to reach.
    struct MailObjects {
        // Members are built in their order of declaration, so the environment set by maker is
        // already in place when the certificate managers are built, and context is built last,
        // from the members before it.
        explicit MailObjects(TParameters& parameters)
            : maker({{"JUV_MAKER_URL", std::string("https://127.0.0.1:1/")}}),
              master("JUVCert", HttpClient(), Folder("JUVCert"), Folder("JUVArchives"), parameters, parameters),
              mails("MailsCert", HttpClient(), Folder("MailsCert"), Folder("MailsArchives"), parameters, parameters),
              accounts(parameters.GetParametersDir(), master, parameters),
              book(parameters),
              inbox(parameters, mails),
              sent(parameters, mails),
              drafts(parameters, mails),
              context{parameters, accounts, mails, book, inbox, sent, drafts, {}, {}} {
            // The single account is created with a count of 3, which appears as "(3)" in its tree
            // caption.
            accounts.AddAccount(std::make_unique<Account>("ann@example.org", "secret", 0, "127.0.0.1", 993, "127.0.0.1",
                                                          465, DateTime::Now(), 3));
        }
        // Builds a folder path under the application data root, e.g. "JUVCert" gives the root
        // followed by "/JUV/JUVCert/".
        static std::string Folder(const std::string& name) { return GetAppDataRoot() + "/JUV/" + name + "/"; }

        juvtest::ScopedEnvironment maker;
        TCertManager master;
        TCertManager mails;
        AccountManagement accounts;
        TAddressBook book;
        TInboxEmailMan inbox;
        TSentEmailMan sent;
        TDraftsEmailMan drafts;
        // Built from references to the members declared above it, so it must stay declared after
        // them.
        MailContext context;
    };

    // What the mail view shows of a mail like the demo's first, bob's to alice, in the current language;
    // a draft has Edit too.
    void ShowMail(bool draft) {
        // The four panels of a shown mail are always set visible; Modify is set only for a draft.
        for (const ToolbarPanel panel :
             {ToolbarPanel::Reply, ToolbarPanel::ReplyAll, ToolbarPanel::Forward, ToolbarPanel::Delete})
            window_->SetPanelVisible(panel, true);
        window_->SetPanelVisible(ToolbarPanel::Modify, draft);
        // Each pane line is built from the current language's label texts followed by the demo
        // value.
        const TLanguage& language = CurrentLanguage();
        const std::pair<PaneLabel, std::optional<std::string>> lines[] = {
            {PaneLabel::From, language.Get(Text::fromLabel) + "bob@example.test"},
            {PaneLabel::Object, language.Get(Text::objectLabel) + "Hello Alice"},
            {PaneLabel::To, language.Get(Text::toLabel) + "alice@example.test"},
            {PaneLabel::Date, language.Get(Text::sentOnLabel) + "14/03/2024 09:15:02"},
            {PaneLabel::CC, language.Get(Text::ccLabel)},
            {PaneLabel::Department, language.GetLabel(LabelList::Department, 3)},
            {PaneLabel::Domain, language.GetLabel(LabelList::Domain, 1)},
            {PaneLabel::Classification, language.GetLabel(LabelList::Classification, 1)}};
        // Every label in the table is passed to ShowPaneLabel, the CC label with its caption
        // alone.
        for (const auto& [label, text] : lines) window_->ShowPaneLabel(label, text);
        window_->ShowAttachments({"notes.txt"});
        window_->ShowBody({"Hello Alice,", "", "Here is the first encrypted mail of the demo."});
    }

    // The window works on the objects, offline; the Sent folder of the account is opened by a click.
    void OpenSentFolder(MailObjects& objects) {
        // The window is attached to the mail context; the callback given always returns false.
        window_->AttachMail(objects.context, [] { return false; });
        window_->MailViewHandlers()->FillAccountsTree();
        // The first account under the root node.
        QTreeWidgetItem* account = window_->TreeViewAccounts->topLevelItem(0)->child(0);
        QCOMPARE(account->text(0), QStringLiteral("ann@example.org (3)"));
        // child(1) is the account's Sent folder, since its folders follow the order Inbox, Sent,
        // Drafts.
        const QRect sentRow = window_->TreeViewAccounts->visualItemRect(account->child(1));
        QTest::mouseClick(window_->TreeViewAccounts->viewport(), Qt::LeftButton, {}, sentRow.center());
        // The click is handled after the toolkit has processed it, so the open folder is polled
        // until it becomes Sent.
        QTRY_COMPARE(window_->MailViewHandlers()->CurrentFolder(), MailFolder::Sent);
    }

    // Declared before window_, so on destruction the window would also go first, although cleanup
    // already resets both in that order.
    std::unique_ptr<juvtest::WindowFixture> fixture_;
    std::unique_ptr<TMainForm> window_;
};

JUV_QTEST_MAIN(MainFormSuite)
#include "qtest_MainForm.moc"
