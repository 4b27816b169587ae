/*
 * Builds the address-list dialog: a menu bar of four actions, a top panel with a search box, a
 * tree list of contacts with a check box in the name column, and a bottom OK panel shown only when
 * the presenter's pickMode is not kBrowseMode. AddressListPresenter drives it. It runs FormShow on
 * each show, searches when Enter is pressed in the box, handles the menu actions and row checks,
 * and fills the list through ClearRows, AddRow and SetRowChecked. The filling_ flag stays set
 * during those fills, so that only check changes made by the user reach the presenter.
 */
#include "ui/AddressList.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

#include "ui/NamedWidget.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

TAddressListForm* AddressListForm = nullptr;

namespace {

// Starting width of every list column.
constexpr int kColumnWidth = 200;

}  // namespace

TAddressListForm::TAddressListForm(TCertManager& store, TAddressBook& addressBook, UserDialogs& userDialogs,
                                   DialogHost& host, ImportCertBoxPresenter& importBox, LogSink& log, QWidget* parent)
    : QDialog(parent),
      userDialogs_(userDialogs),
      presenter_(*this, store, addressBook, userDialogs, host, importBox, log) {
    setObjectName(QStringLiteral("AddressListForm"));
    setWindowTitle(QStringLiteral("Juvelane"));
    resize(620, 301);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildMenu();
    // The menu bar sits above the layout's contents as a menu bar, not as one of its stacked
    // widgets.
    layout->setMenuBar(MainMenuAddress);
    Panel2 = Named(new QFrame, "Panel2");
    auto* top = new QHBoxLayout(Panel2);
    top->setContentsMargins(6, 6, 6, 6);
    SearchBox1 = Named(new QLineEdit, "SearchBox1");
    SearchBox1->setClearButtonEnabled(true);
    SearchBox1->setMinimumWidth(220);
    top->addStretch(1);
    top->addWidget(SearchBox1);
    ListViewAddress = Named(new QTreeWidget, "ListViewAddress");
    ListViewAddress->setColumnCount(kAddressListColumns);
    ListViewAddress->setRootIsDecorated(false);
    ListViewAddress->setUniformRowHeights(true);
    ListViewAddress->setAllColumnsShowFocus(true);
    ListViewAddress->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewAddress->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewAddress->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int column = 0; column < kAddressListColumns; ++column) ListViewAddress->setColumnWidth(column, kColumnWidth);
    Panel1 = Named(new QFrame, "Panel1");
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(6, 6, 6, 6);
    ButtonOK = Named(new QPushButton(QStringLiteral("OK")), "ButtonOK");
    // Enter belongs to the search box: it filters, it never closes the picker.
    ButtonOK->setAutoDefault(false);
    bottom->addStretch(1);
    bottom->addWidget(ButtonOK);
    // Hidden until showEvent decides from pickMode whether the picker needs its OK.
    Panel1->hide();
    layout->addWidget(Panel2);
    layout->addWidget(ListViewAddress, 1);
    layout->addWidget(Panel1);
    connect(SearchBox1, &QLineEdit::returnPressed, this,
            Guarded(userDialogs_, [this] { presenter_.SearchBox1InvokeSearch(SearchBox1->text().toStdString()); }));
    // itemChanged fires for any change to any column, including the programmatic ones made while
    // filling. Only changes outside a fill that touch the name column, where the check box lives,
    // are passed on.
    connect(ListViewAddress, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!filling_ && column == kNameColumn)
            RunGuarded(userDialogs_, [this, item] { ListViewAddressItemChecked(item); });
    });
    // OK only closes the dialog; the presenter is not called, so picks are whatever the check
    // handler has already recorded.
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::close);
}

void TAddressListForm::BuildMenu() {
    MainMenuAddress = Named(new QMenuBar(this), "MainMenuAddress");
    // Each action starts with no text, since ApplyTexts names them. Its triggered signal calls the
    // given presenter member through the slot guard.
    const auto item = [this](const char* name, void (AddressListPresenter::*handler)()) {
        QAction* action = Named(MainMenuAddress->addAction(QString()), name);
        connect(action, &QAction::triggered, this, Guarded(userDialogs_, [this, handler] { (presenter_.*handler)(); }));
        return action;
    };
    Import1 = item("Import1", &AddressListPresenter::Import1Click);
    Export1 = item("Export1", &AddressListPresenter::Export1Click);
    Delete1 = item("Delete1", &AddressListPresenter::Delete1Click);
    Verify1 = item("Verify1", &AddressListPresenter::Verify1Click);
}

void TAddressListForm::ApplyTexts() {
    const std::pair<QAction*, Text> actions[] = {{Import1, Text::importButton},
                                                 {Export1, Text::exportButton},
                                                 {Delete1, Text::deleteButton},
                                                 {Verify1, Text::verifyButton}};
    for (const auto& [action, text] : actions) action->setText(LanguageText(text));
    // One header label per column, in the order the cells are built in AddRow: name, email,
    // certificate id.
    ListViewAddress->setHeaderLabels({LanguageText(Text::lastNameLabel), LanguageText(Text::emailAddressLabel),
                                      LanguageText(Text::certificateIdColumn)});
}

void TAddressListForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every opening lists every contact, so the box starts empty as the list does.
    SearchBox1->clear();
    ApplyTexts();
    // All four actions are enabled or disabled together, by the one presenter answer.
    for (QAction* action : {Import1, Export1, Delete1, Verify1}) action->setEnabled(presenter_.IsMenuEnabled());
    Panel1->setVisible(presenter_.pickMode != kBrowseMode);
    RunGuarded(userDialogs_, [this] { presenter_.FormShow(); });
}

void TAddressListForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // A language change here reapplies only the menu and header texts, and the presenter is not
    // called.
    if (event->type() == QEvent::LanguageChange) ApplyTexts();
}

void TAddressListForm::ClearRows() {
    // The flag stays set across the clear, so that any item signal it raises is not taken as a
    // user check.
    filling_ = true;
    ListViewAddress->clear();
    filling_ = false;
}

void TAddressListForm::AddRow(const AddressRow& row, bool checked) {
    filling_ = true;
    QStringList cells{ToQt(row.caption), ToQt(row.email)};
    // A row without a certificate id gets only two cells, leaving the last column blank.
    if (!row.uid.empty()) cells << ToQt(row.uid);
    auto* item = new QTreeWidgetItem(cells);
    // Adds check-box support to the item's default flags rather than replacing them.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(kNameColumn, checked ? Qt::Checked : Qt::Unchecked);
    // Refused rows are drawn red in every column, not only the name.
    if (row.IsRefused())
        for (int column = 0; column < kAddressListColumns; ++column) item->setForeground(column, QColor(Qt::red));
    ListViewAddress->addTopLevelItem(item);
    filling_ = false;
}

void TAddressListForm::SetRowChecked(size_t row, bool checked) {
    QTreeWidgetItem* item = ListViewAddress->topLevelItem(static_cast<int>(row));
    // topLevelItem gives null for a row past the end, such as row 5 of a three-row list, and then
    // nothing changes.
    if (item == nullptr) return;
    filling_ = true;
    item->setCheckState(kNameColumn, checked ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
}

void TAddressListForm::ListViewAddressItemChecked(QTreeWidgetItem* item) {
    const int row = ListViewAddress->indexOfTopLevelItem(item);
    // indexOfTopLevelItem gives -1 for an item that is not in the list, so only real rows reach
    // the presenter, with their index and new state.
    if (row >= 0)
        presenter_.ListViewAddressItemChecked(static_cast<size_t>(row), item->checkState(kNameColumn) == Qt::Checked);
}

}  // namespace juv
