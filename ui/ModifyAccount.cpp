/*
 * Binds the modify dialog's show and OK events to its presenter, built on this window as its view.
 */
#include "ui/ModifyAccount.h"

namespace juv {

TModifyAccountForm* ModifyAccountForm = nullptr;

TModifyAccountForm::TModifyAccountForm(TParameters& parameters, AccountManagement& accounts,
                                       AddAccountPresenter& addAccount, DialogHost& dialogs, UserDialogs& userDialogs,
                                       QWidget* parent)
    : AccountListForm("ModifyAccountForm", "ListViewModifyAccount", userDialogs, parent),
      ListViewModifyAccount(list_),
      presenter_(*this, parameters, accounts, addAccount, dialogs) {
    // The first callback runs on show, the second on OK.
    Bind([this] { presenter_.FormShow(); }, [this] { presenter_.ButtonOKClick(); });
}

}  // namespace juv
