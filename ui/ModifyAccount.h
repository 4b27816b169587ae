// The modify dialog: the accounts by address; OK hands the selected one to the add-account dialog.
#pragma once

#include "ui/AccountListForm.h"
#include "ui/presenters/ModifyAccountPresenter.h"

namespace juv {

class TModifyAccountForm : public AccountListForm {
    Q_OBJECT
public:
    TModifyAccountForm(TParameters& parameters, AccountManagement& accounts, AddAccountPresenter& addAccount,
                       DialogHost& dialogs, UserDialogs& userDialogs, QWidget* parent = nullptr);

    QTableWidget* ListViewModifyAccount;

private:
    ModifyAccountPresenter presenter_;
};

extern TModifyAccountForm* ModifyAccountForm;

}  // namespace juv
