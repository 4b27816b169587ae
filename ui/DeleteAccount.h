// The delete dialog: the accounts by address; OK deletes the selected one. A press on a row (its
// check box included) selects that row.
#pragma once

#include "ui/AccountListForm.h"
#include "ui/presenters/DeleteAccountPresenter.h"

namespace juv {

class TDeleteAccountForm : public AccountListForm {
    Q_OBJECT
public:
    TDeleteAccountForm(const AccountServices& services, UserDialogs& userDialogs, QWidget* parent = nullptr);

    QTableWidget* ListViewDeleteAccount;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Selects the row under the point when there is one and it is not the selected row already.
    void ListViewDeleteAccountMouseDown(const QPoint& point);

    DeleteAccountPresenter presenter_;
};

extern TDeleteAccountForm* DeleteAccountForm;

}  // namespace juv
