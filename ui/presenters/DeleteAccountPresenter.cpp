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
    addresses_ = services_.accounts.GetAddressList();
    view_.ShowRows(addresses_);
    view_.ShowTexts(language.Get(Text::menuDeleteAccount), language.Get(Text::whichAccountToDelete));
}

void DeleteAccountPresenter::ButtonOKClick() {
    const int row = view_.SelectedRow();
    if (row >= 0 && static_cast<size_t>(row) < addresses_.size()) DeleteAccount(addresses_[static_cast<size_t>(row)]);
    view_.CloseForm();
}

void DeleteAccountPresenter::DeleteAccount(const std::string& address) {
    TParameters& parameters = services_.parameters;
    AccountManagement& accounts = services_.accounts;
    TCertManager& store = services_.accountStore;
    TAddressBook& addressBook = services_.addressBook;
    OperationTrace trace(parameters, kTraceDeleteAccount);
    if (accounts.GetAccount(accounts.FindAccount(address)) == nullptr) Raise(accounts.GetErrorMessage());
    if (store.DeleteOwnCertificate(parameters.GetSessionPassword(), address, parameters.GetSalt()) != 0)
        Raise(store.GetErrorMessage());
    addressBook.DeleteContact(address);
    if (addressBook.GetLastError() != 0) Raise(addressBook.GetErrorMessage());
    if (accounts.DeleteAccount(address) == nullptr) Raise(accounts.GetErrorMessage());
    if (accounts.SaveAccounts(parameters.GetSessionPassword(), parameters.GetSalt()) != 0)
        Raise(accounts.GetErrorMessage());
    // New must not offer the deleted address as the sender.
    KeepCurrentAccountListed(accounts);
    dialogs_.ShowMessage(CurrentLanguage().Get(Text::accountDeleted));
    trace.End();
}

void DeleteAccountPresenter::Raise(const std::string& text) { LogAndRaise(services_.parameters, text); }

}  // namespace juv
