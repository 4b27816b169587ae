/*
 * Lists the accounts by address and deletes the chosen one in a fixed order: the account must
 * exist, then its own certificate is archived, then its address-book entry is deleted, then it is
 * taken out of the list and the accounts file is written. Each step's failure is logged and raised
 * through Raise, which stops the deletion where it stands. After each completed step the observer
 * is told. Only once every step has succeeded does the current account get checked and the success
 * message appear.
 */
#include "ui/presenters/DeleteAccountPresenter.h"

#include "services/Language.h"
#include "services/OperationTrace.h"
#include "ui/presenters/ListedCurrentAccount.h"
#include "ui/presenters/LogAndRaise.h"

namespace juv {

namespace {

constexpr int kTraceDeleteAccount = 91;

}  // namespace

void DeleteAccountPresenter::FormShow() {
    const TLanguage& language = CurrentLanguage();
    // The addresses are kept in the order they are shown, so ButtonOKClick can map a selected row
    // index straight to its address.
    addresses_ = services_.accounts.GetAddressList();
    view_.ShowRows(addresses_);
    view_.ShowTexts(language.Get(Text::menuDeleteAccount), language.Get(Text::whichAccountToDelete));
}

void DeleteAccountPresenter::ButtonOKClick() {
    const int row = view_.SelectedRow();
    // A row of -1 (nothing selected) or past the end deletes nothing; a deletion that raises
    // leaves before CloseForm runs.
    if (row >= 0 && static_cast<size_t>(row) < addresses_.size()) DeleteAccount(addresses_[static_cast<size_t>(row)]);
    view_.CloseForm();
}

void DeleteAccountPresenter::DeleteAccount(const std::string& address) {
    AccountManagement& accounts = services_.accounts;
    TAddressBook& addressBook = services_.addressBook;
    // End is reached only when every step has succeeded; a raise leaves the trace without it.
    OperationTrace trace(services_.parameters, kTraceDeleteAccount);
    // An unknown address is refused here, before anything has been changed.
    if (accounts.GetAccount(accounts.FindAccount(address)) == nullptr) Raise(accounts.GetErrorMessage());
    // A nonzero result is a failure, whose message is read from the account store, not from the
    // account list.
    if (ArchiveOwnCertificate(services_, address) != 0) Raise(services_.accountStore.GetErrorMessage());
    Done(DeleteAccountStep::CertificateArchived);
    addressBook.DeleteContact(address);
    // DeleteContact reports nothing itself; its failure is read afterwards from the book's last
    // error.
    if (addressBook.GetLastError() != 0) Raise(addressBook.GetErrorMessage());
    Done(DeleteAccountStep::ContactDeleted);
    SaveWithout(address);
    Done(DeleteAccountStep::AccountsSaved);
    // New must not offer the deleted address as the sender.
    KeepCurrentAccountListed(accounts);
    // Shown only after the file was saved, so the message never announces a deletion the file
    // lacks.
    dialogs_.ShowMessage(CurrentLanguage().Get(Text::accountDeleted));
    trace.End();
}

void DeleteAccountPresenter::SaveWithout(const std::string& address) {
    AccountManagement& accounts = services_.accounts;
    // The list hands back ownership of the removed account; null means the address was not in it.
    std::unique_ptr<Account> removed = accounts.DeleteAccount(address);
    if (removed == nullptr) Raise(accounts.GetErrorMessage());
    // A zero result is success; the session password and salt are those the file is written with.
    if (accounts.SaveAccounts(services_.parameters.GetSessionPassword().get(), services_.parameters.GetSalt()) == 0)
        return;
    // The text is taken before the account is put back, so the raised message is the save's own.
    const std::string text = accounts.GetErrorMessage();
    // The list keeps matching the file, though at its end until the next start reads the file.
    accounts.AddAccount(std::move(removed));
    Raise(text);
}

void DeleteAccountPresenter::Done(DeleteAccountStep step) const {
    // Without an observer the steps pass unreported; the observer runs synchronously between
    // steps.
    if (observer_) observer_(step);
}

// LogAndRaise logs through the settings and does not return.
void DeleteAccountPresenter::Raise(const std::string& text) { LogAndRaise(services_.parameters, text); }

}  // namespace juv
