/*
 * A base dialog for choosing one account from a list, with a label, a one-column table and an OK
 * button stacked top to bottom, and subclasses choosing the object names and calling Bind to hand
 * in their presenter's show and OK handlers. The presenter fills the dialog through ShowTexts and
 * ShowRows, reads the user's pick with SelectedRow, and ends the dialog with CloseForm. Each
 * refill leaves nothing selected, so SelectedRow gives -1 until the user clicks a row.
 */
#include "ui/AccountListForm.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/NamedWidget.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

AccountListForm::AccountListForm(const char* formName, const char* listName, UserDialogs& userDialogs, QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs) {
    setObjectName(QString::fromLatin1(formName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    LabelWhichAccount = Named(new QLabel, "LabelWhichAccount");
    LabelWhichAccount->setTextFormat(Qt::PlainText);
    list_ = Named(new QTableWidget(0, 1), listName);
    list_->horizontalHeader()->hide();
    // With the header hidden, stretching the last (and only) section makes the address column fill
    // the table's width.
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    list_->setShowGrid(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumSize(360, 180);
    ButtonOK = Named(new QPushButton(QStringLiteral("OK")), "ButtonOK");
    layout->addWidget(LabelWhichAccount);
    layout->addWidget(list_, 1);
    layout->addWidget(ButtonOK, 0, Qt::AlignRight);
}

void AccountListForm::Bind(std::function<void()> formShow, const std::function<void()>& buttonOKClick) {
    formShow_ = std::move(formShow);
    // The connection uses this as its context object, so it ends when the dialog is destroyed.
    connect(ButtonOK, &QPushButton::clicked, this, Guarded(userDialogs_, buttonOKClick));
}

void AccountListForm::ShowTexts(const std::string& caption, const std::string& label) {
    setWindowTitle(ToQt(caption));
    LabelWhichAccount->setText(ToQt(label));
}

void AccountListForm::ShowRows(const std::vector<std::string>& addresses) {
    list_->clearContents();
    // clearContents deletes the items but keeps the rows, so the row count is set to match the
    // list: three addresses give rows 0 to 2, and an empty vector leaves no rows.
    list_->setRowCount(static_cast<int>(addresses.size()));
    for (size_t row = 0; row < addresses.size(); ++row) {
        auto* item = new QTableWidgetItem(ToQt(addresses[row]));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        list_->setItem(static_cast<int>(row), 0, item);
    }
    // Clearing both the selection and the current item keeps a row index from before the refill
    // from being reported by SelectedRow.
    list_->clearSelection();
    list_->setCurrentItem(nullptr);
}

int AccountListForm::SelectedRow() const {
    const QList<QTableWidgetItem*> selected = list_->selectedItems();
    // Single selection of whole rows in one column means at most one selected item, so the first
    // item's row is the pick; clicking the third address gives 2.
    return selected.isEmpty() ? -1 : selected.front()->row();
}

void AccountListForm::CloseForm() { accept(); }

void AccountListForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shows raised by the window system, such as restoring from minimised, are skipped, as is
    // every show before Bind has stored a handler.
    if (!event->spontaneous() && formShow_) RunGuarded(userDialogs_, formShow_);
}

}  // namespace juv
