// The delete dialog's handlers: the accounts listed by address, and the chosen one deleted with its
// certificate (archived, so that older mails stay readable) and its address-book entry, the accounts
// file written again, and the current account kept a listed one. Deleting stops at the first failure,
// which is logged and raised; the success message comes only once every step has succeeded.
#pragma once

#include <string>
#include <vector>

#include "ui/presenters/AccountListView.h"
#include "ui/presenters/AccountServices.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

class DeleteAccountPresenter {
public:
    DeleteAccountPresenter(AccountListView& view, const AccountServices& services, UserDialogs& dialogs)
        : view_(view), services_(services), dialogs_(dialogs) {}

    void FormShow();
    // With a row selected, deletes its account; the dialog closes in either case.
    void ButtonOKClick();

private:
    void DeleteAccount(const std::string& address);
    [[noreturn]] void Raise(const std::string& text);

    AccountListView& view_;
    AccountServices services_;
    UserDialogs& dialogs_;
    std::vector<std::string> addresses_;
};

}  // namespace juv
