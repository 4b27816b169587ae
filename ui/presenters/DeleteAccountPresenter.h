// The delete dialog's handlers: the accounts listed by address, and the chosen one deleted with its
// certificate (archived, so that older mails stay readable) and its address-book entry, the accounts
// file written again, and the current account kept a listed one. Deleting stops at the first failure,
// which is logged and raised; the success message comes only once every step has succeeded. The
// accounts file is written last, so that a deletion cut short, by a failure or a kill, leaves the
// account listed: deleting it again goes on where the first one stopped, its certificate already
// gone or not.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/presenters/AccountListView.h"
#include "ui/presenters/AccountServices.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

// The steps of a deletion, in their order.
enum class DeleteAccountStep { CertificateArchived, ContactDeleted, AccountsSaved };

class DeleteAccountPresenter {
public:
    using StepObserver = std::function<void(DeleteAccountStep)>;

    DeleteAccountPresenter(AccountListView& view, const AccountServices& services, UserDialogs& dialogs)
        : view_(view), services_(services), dialogs_(dialogs) {}

    // Called after each step of a deletion; an exception it throws ends the deletion as a failure.
    void SetStepObserver(StepObserver observer) { observer_ = std::move(observer); }

    void FormShow();
    // With a row selected, deletes its account; the dialog closes in either case.
    void ButtonOKClick();

private:
    void DeleteAccount(const std::string& address);
    // Takes the account out of the list and writes the file; a failure puts it back in the list.
    void SaveWithout(const std::string& address);
    void Done(DeleteAccountStep step) const;
    [[noreturn]] void Raise(const std::string& text);

    AccountListView& view_;
    AccountServices services_;
    UserDialogs& dialogs_;
    std::vector<std::string> addresses_;
    StepObserver observer_;
};

}  // namespace juv
