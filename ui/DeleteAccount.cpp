/*
 * Specialises the shared account-list form for deletion. Bind hands the base the presenter's
 * FormShow and ButtonOKClick, and a filter on the table's viewport makes a press anywhere on a row
 * select that row.
 */
#include "ui/DeleteAccount.h"

#include <QMouseEvent>
#include <QTableWidget>

namespace juv {

TDeleteAccountForm* DeleteAccountForm = nullptr;

TDeleteAccountForm::TDeleteAccountForm(const AccountServices& services, UserDialogs& userDialogs, QWidget* parent)
    : AccountListForm("DeleteAccountForm", "ListViewDeleteAccount", userDialogs, parent),
      ListViewDeleteAccount(list_),
      presenter_(*this, services, userDialogs) {
    Bind([this] { presenter_.FormShow(); }, [this] { presenter_.ButtonOKClick(); });
    // The presses over the cells arrive at the viewport, not at the table itself.
    ListViewDeleteAccount->viewport()->installEventFilter(this);
}

bool TDeleteAccountForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListViewDeleteAccount->viewport() && event->type() == QEvent::MouseButtonPress)
        ListViewDeleteAccountMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
    // The press is passed on to the base filter rather than consumed here.
    return AccountListForm::eventFilter(watched, event);
}

void TDeleteAccountForm::ListViewDeleteAccountMouseDown(const QPoint& point) {
    const QTableWidgetItem* item = ListViewDeleteAccount->itemAt(point);
    // A press on empty space finds no item and changes nothing.
    if (item != nullptr && SelectedRow() != item->row()) ListViewDeleteAccount->selectRow(item->row());
}

}  // namespace juv
