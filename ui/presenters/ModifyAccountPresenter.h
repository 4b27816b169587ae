// The modify dialog's handlers: the accounts listed by address, and the chosen one handed to the
// add-account dialog, shown beside the main window in modify mode. The list holds addresses only; the
// account's settings are read from the accounts when OK is pressed, its password never leaves them.
#pragma once

#include <string>
#include <vector>

#include "mail/AccountManagement.h"
#include "services/Parameters.h"
#include "ui/presenters/AccountListView.h"
#include "ui/presenters/AddAccountPresenter.h"
#include "ui/presenters/DialogHost.h"

namespace juv {

class ModifyAccountPresenter {
public:
    ModifyAccountPresenter(AccountListView& view, TParameters& parameters, AccountManagement& accounts,
                           AddAccountPresenter& addAccount, DialogHost& dialogs)
        : view_(view), parameters_(parameters), accounts_(accounts), addAccount_(addAccount), dialogs_(dialogs) {}

    void FormShow();
    // With a row selected, loads its account into the add-account dialog and shows it; the dialog
    // closes in either case.
    void ButtonOKClick();

private:
    AccountListView& view_;
    TParameters& parameters_;
    AccountManagement& accounts_;
    AddAccountPresenter& addAccount_;
    DialogHost& dialogs_;
    std::vector<std::string> addresses_;
};

}  // namespace juv
