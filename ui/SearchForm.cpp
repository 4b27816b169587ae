/*
 * Builds the search dialog. Three check lists choose mailboxes, senders and recipients, a results
 * list shows the mails found, and a pane below shows the selected mail. The widgets only mirror
 * the presenter's public state. Each handler reads the checks into the presenter's rows, calls the
 * presenter under the guard, then redraws from its rows, results, shown mail and paging flags. A
 * search can hold the event loop while servers are read, so the presenter repaints the form
 * through the callback it is given.
 */
#include "ui/SearchForm.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "services/Language.h"
#include "ui/AttachmentMarkDelegate.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

TSearchBoxForm* SearchBoxForm = nullptr;

namespace {

// The results' columns: the mark and the four shown, then where the mail is found again.
enum SearchColumn { kMark, kFrom, kTo, kSubject, kDate, kLocator, kSource, kAccount, kSearchColumns };

// Width of the attachment-mark column, in pixels.
constexpr int kMarkWidth = 30;
// The sender and recipient columns fit their texts within these widths, so that a long To list leaves
// the subject in view.
constexpr int kAddressMinWidth = 200;
constexpr int kAddressMaxWidth = 320;
// Fixed width of the group holding the three check lists, in pixels.
constexpr int kCheckListsWidth = 233;

// Returns the widget, so a widget can be built and named in one expression.
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A flat, read-only list with one column per caption, where a click selects the whole row.
QTreeWidget* ReportView(const char* name, const QStringList& captions) {
    QTreeWidget* view = Named(new QTreeWidget, name);
    view->setColumnCount(static_cast<int>(captions.size()));
    view->setHeaderLabels(captions);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    return view;
}

QLabel* HeaderLabel(const char* name) {
    QLabel* label = Named(new QLabel, name);
    label->setTextFormat(Qt::PlainText);  // mail data, never markup
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Rebuilds the list with one checkable item per row, in order. Item i then matches row i, as
// ReadChecks relies on.
void FillCheckList(QTreeWidget* view, const std::vector<SearchCheckRow>& rows) {
    view->clear();
    for (const SearchCheckRow& row : rows) {
        auto* item = new QTreeWidgetItem(view, QStringList(ToQt(row.caption)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
    }
}

// What the user checked, back into the presenter's rows.
void ReadChecks(const QTreeWidget* view, std::vector<SearchCheckRow>& rows) {
    // Stops at the shorter of the list and the rows, so any extra rows keep their previous check.
    for (int i = 0; i < view->topLevelItemCount() && static_cast<size_t>(i) < rows.size(); ++i)
        rows[static_cast<size_t>(i)].checked = view->topLevelItem(i)->checkState(0) == Qt::Checked;
}

// For example, a From column fitted at 150 pixels widens to 200, a To column at 500 is cut to 320,
// and one at 250 stays as it is.
void FitAddressColumns(QTreeWidget* view) {
    for (const int column : {kFrom, kTo}) {
        view->resizeColumnToContents(column);
        view->setColumnWidth(column, std::clamp(view->columnWidth(column), kAddressMinWidth, kAddressMaxWidth));
    }
}

// Server results are found again by their uid, all others by their position.
QString Locator(const SearchResultRow& row) {
    return row.source == SearchSource::Server ? QString::number(row.uid) : QString::number(row.position);
}

}  // namespace

// presenter_ keeps *PanelWaiting. PanelWaiting must therefore be declared before presenter_, so
// that it is built first in this list.
TSearchBoxForm::TSearchBoxForm(const SearchServices& services, std::function<std::string()> searchText, QWidget* parent)
    : QDialog(parent),
      PanelWaiting(new ServerWaitPanel(*this)),
      userDialogs_(services.dialogs),
      presenter_(services, *PanelWaiting, std::move(searchText), [this] { Repaint(); }) {
    setObjectName(QStringLiteral("SearchBoxForm"));
    setWindowTitle(QStringLiteral("Juvelane"));
    resize(870, 521);
    // Opens maximised. 870 by 521 is the size once the window is restored.
    setWindowState(Qt::WindowMaximized);
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    columns->addWidget(BuildCheckLists());
    columns->addWidget(BuildResults(), 1);
    layout->addLayout(columns, 1);
    layout->addWidget(PanelWaiting);
    // Search reads the checks before it runs. The + and - buttons page through the results, and
    // RunPage redraws them afterwards.
    connect(ButtonSearch, &QPushButton::clicked, this, [this] { ButtonSearchClick(); });
    connect(ButtonMore, &QPushButton::clicked, this, [this] { RunPage([this] { presenter_.ButtonMoreClick(); }); });
    connect(ButtonLess, &QPushButton::clicked, this, [this] { RunPage([this] { presenter_.ButtonLessClick(); }); });
    // Any click on the list, on a row or not: an empty list says so.
    ListViewSearch->viewport()->installEventFilter(this);
}

QWidget* TSearchBoxForm::BuildCheckLists() {
    GroupBox2 = Named(new QGroupBox, "GroupBox2");
    GroupBox2->setFixedWidth(kCheckListsWidth);
    auto* layout = new QVBoxLayout(GroupBox2);
    // Only the mailbox list lets several rows be selected at once. The search itself reads the
    // checks, not the selection.
    ListViewMailBox = ReportView("ListViewMailBox", {QStringLiteral("MailBox")});
    ListViewMailBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewFrom = ReportView("ListViewFrom", {QStringLiteral("From")});
    ListViewTo = ReportView("ListViewTo", {QStringLiteral("To")});
    ButtonSearch = Named(new QPushButton(QStringLiteral("Lancer la recherche")), "ButtonSearch");
    for (QWidget* widget : {static_cast<QWidget*>(ListViewMailBox), static_cast<QWidget*>(ListViewFrom),
                            static_cast<QWidget*>(ListViewTo), static_cast<QWidget*>(ButtonSearch)})
        layout->addWidget(widget);
    return GroupBox2;
}

QWidget* TSearchBoxForm::BuildResults() {
    GroupBox1 = Named(new QGroupBox, "GroupBox1");
    auto* layout = new QVBoxLayout(GroupBox1);
    LabelSearch = HeaderLabel("LabelSearch");
    // The mark column and the three hidden columns have no caption.
    QStringList captions(kSearchColumns, QString());
    captions[kFrom] = QStringLiteral("De");
    captions[kTo] = QStringLiteral("Pour");
    captions[kSubject] = QStringLiteral("Sujet");
    captions[kDate] = QStringLiteral("Date");
    ListViewSearch = ReportView("ListViewSearch", captions);
    ListViewSearch->setItemDelegateForColumn(kMark, new AttachmentMarkDelegate(ListViewSearch));
    ListViewSearch->setAllColumnsShowFocus(true);
    ListViewSearch->setColumnWidth(kMark, kMarkWidth);
    // The subject takes the room the others leave; the date is never cut.
    QHeaderView* columns = ListViewSearch->header();
    // The last section is the hidden account column, so the stretch goes to the subject instead.
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(kSubject, QHeaderView::Stretch);
    columns->setSectionResizeMode(kDate, QHeaderView::ResizeToContents);
    FitAddressColumns(ListViewSearch);
    // The hidden columns carry each row's locator, source and account without showing them.
    for (const int hidden : {kLocator, kSource, kAccount}) ListViewSearch->hideColumn(hidden);
    Panel2 = Named(new QFrame, "Panel2");
    auto* paging = new QHBoxLayout(Panel2);
    paging->setContentsMargins(0, 0, 0, 0);
    paging->addStretch(1);
    ButtonMore = Named(new QPushButton(QStringLiteral("+")), "ButtonMore");
    ButtonLess = Named(new QPushButton(QStringLiteral("-")), "ButtonLess");
    paging->addWidget(ButtonMore);
    paging->addWidget(ButtonLess);
    Panel1 = Named(new QFrame, "Panel1");
    auto* header = new QHBoxLayout(Panel1);
    auto* lines = new QVBoxLayout;
    LabelFrom = HeaderLabel("LabelFrom");
    LabelObject = HeaderLabel("LabelObject");
    LabelTo = HeaderLabel("LabelTo");
    LabelCC = HeaderLabel("LabelCC");
    LabelDate = HeaderLabel("LabelDate");
    for (QLabel* label : {LabelFrom, LabelObject, LabelTo, LabelCC}) lines->addWidget(label);
    header->addLayout(lines, 1);
    // The date sits apart on the right, aligned to the top, beside the four header lines.
    header->addWidget(LabelDate, 0, Qt::AlignTop);
    MemoMessage = Named(new QPlainTextEdit, "MemoMessage");
    MemoMessage->setReadOnly(true);
    layout->addWidget(LabelSearch);
    layout->addWidget(ListViewSearch, 1);
    layout->addWidget(Panel2);
    layout->addWidget(Panel1);
    layout->addWidget(MemoMessage, 1);
    return GroupBox1;
}

// Reacts only to a left-button release on the results' viewport. It returns the base result, so
// the list still handles the click itself.
bool TSearchBoxForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListViewSearch->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        QTimer::singleShot(0, this, [this] { ListViewSearchClick(); });  // once the click has selected its row
    return QDialog::eventFilter(watched, event);
}

// The search label is set outside the guard. As in RunPage, the second handler redraws the check
// lists after a failure. The lists and the mail pane are drawn again afterwards either way.
void TSearchBoxForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    LabelSearch->setText(ToQt(presenter_.SearchLabel()));
    RunGuarded(
        userDialogs_, [this] { presenter_.FormShow(); }, [this] { ShowCheckLists(); });
    ShowCheckLists();
    ShowMail();
}

// Every way out, whether accept, reject or the close box, passes here. The results are redrawn
// after FormClose, so the list shows whatever state FormClose leaves.
void TSearchBoxForm::done(int result) {
    presenter_.FormClose();
    ShowResults();
    QDialog::done(result);
}

// The presenter searches from its own rows, so the checks are copied into them first.
void TSearchBoxForm::ButtonSearchClick() {
    ReadChecks(ListViewMailBox, presenter_.mailboxes);
    ReadChecks(ListViewFrom, presenter_.senders);
    ReadChecks(ListViewTo, presenter_.recipients);
    RunPage([this] { presenter_.ButtonSearchClick(); });
    ShowMail();
}

// What a search added before a failure stays listed.
void TSearchBoxForm::RunPage(const std::function<void()>& handler) {
    RunGuarded(userDialogs_, handler, [this] { ShowResults(); });
    ShowResults();
}

void TSearchBoxForm::ListViewSearchClick() {
    const QList<QTreeWidgetItem*> selected = ListViewSearch->selectedItems();
    std::optional<size_t> row;
    // A click off every row passes no row, which is how an empty list gets reported.
    if (!selected.isEmpty()) row = static_cast<size_t>(ListViewSearch->indexOfTopLevelItem(selected.front()));
    // The mail pane is redrawn only when the click handler succeeds.
    if (RunGuarded(userDialogs_, [this, row] { presenter_.ListViewSearchClick(row); })) ShowMail();
}

// Redraws the check lists, the results and the mail pane from the presenter.
void TSearchBoxForm::ShowState() {
    ShowCheckLists();
    ShowResults();
    ShowMail();
}

void TSearchBoxForm::ShowCheckLists() {
    FillCheckList(ListViewMailBox, presenter_.mailboxes);
    FillCheckList(ListViewFrom, presenter_.senders);
    FillCheckList(ListViewTo, presenter_.recipients);
}

// Rebuilt from scratch in the order of presenter_.results, so an item's index is its row number,
// as ListViewSearchClick expects.
void TSearchBoxForm::ShowResults() {
    ListViewSearch->clear();
    for (const SearchResultRow& row : presenter_.results) {
        QStringList texts(kSearchColumns, QString());
        texts[kMark] = ToQt(row.attachmentMark);
        texts[kFrom] = ToQt(row.from);
        texts[kTo] = ToQt(row.to);
        texts[kSubject] = ToQt(row.subject);
        texts[kDate] = ToQt(row.date);
        texts[kLocator] = Locator(row);
        // The source is stored as its enum's integer value.
        texts[kSource] = QString::number(static_cast<int>(row.source));
        texts[kAccount] = ToQt(row.account);
        new QTreeWidgetItem(ListViewSearch, texts);
    }
    // The address columns refit to the new rows, and the paging buttons follow the presenter's
    // flags.
    FitAddressColumns(ListViewSearch);
    ButtonMore->setEnabled(presenter_.moreEnabled);
    ButtonLess->setEnabled(presenter_.lessEnabled);
}

// Empty while no mail is shown.
void TSearchBoxForm::ShowMail() {
    // With no mail shown, a default SearchShownMail clears every label and the body.
    const SearchShownMail mail = presenter_.shown.value_or(SearchShownMail{});
    LabelFrom->setText(ToQt(mail.from));
    LabelObject->setText(ToQt(mail.object));
    LabelTo->setText(ToQt(mail.to));
    LabelCC->setText(ToQt(mail.cc));
    LabelDate->setText(ToQt(mail.date));
    QStringList body;
    for (const std::string& line : mail.body) body << ToQt(line);
    // Body lines are joined with newlines. For example, the lines "a" and "b" give "a\nb".
    MemoMessage->setPlainText(body.join(QLatin1Char('\n')));
}

// Painted at once: the search holds the event loop while it reads the servers.
void TSearchBoxForm::Repaint() { repaint(); }

}  // namespace juv
