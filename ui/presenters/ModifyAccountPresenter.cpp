/*
 * Lists the account addresses when the dialog shows; on OK, it finds the chosen row's account by
 * its address and hands it to the add-account dialog.
 */
#include "ui/presenters/ModifyAccountPresenter.h"

#include "services/Language.h"
#include "ui/presenters/LogAndRaise.h"

namespace juv {

void ModifyAccountPresenter::FormShow() {
    const TLanguage& language = CurrentLanguage();
    addresses_ = accounts_.GetAddressList();
    view_.ShowRows(addresses_);
    view_.ShowTexts(language.Get(Text::menuEditAccount), language.Get(Text::whichAccountToEdit));
}

void ModifyAccountPresenter::ButtonOKClick() {
    const int row = view_.SelectedRow();
    // A negative row, or one past the list kept at the show, loads nothing, and the form still
    // closes.
    if (row >= 0 && static_cast<size_t>(row) < addresses_.size()) {
        const Account* account = accounts_.GetAccount(accounts_.FindAccount(addresses_[static_cast<size_t>(row)]));
        if (account == nullptr) LogAndRaise(parameters_, accounts_.GetErrorMessage());
        addAccount_.LoadAccount(*account);
        dialogs_.ShowModeless(Dialog::AddAccount);
    }
    view_.CloseForm();
}

}  // namespace juv
