/*
 * Each overload logs and raises the given store's last error message when its error code is
 * nonzero, and returns without effect when the code is zero.
 */
#include "ui/presenters/ErrorTest.h"

#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "pki/CertManagement.h"

namespace juv {

// The certificate store reports through GetError, the address book and accounts through
// GetLastError.
void ErrorTest(LogSink& log, const TCertManager& store) {
    if (store.GetError() != 0) LogAndRaise(log, store.GetErrorMessage());
}

void ErrorTest(LogSink& log, const TAddressBook& addressBook) {
    if (addressBook.GetLastError() != 0) LogAndRaise(log, addressBook.GetErrorMessage());
}

void ErrorTest(LogSink& log, const AccountManagement& accounts) {
    if (accounts.GetLastError() != 0) LogAndRaise(log, accounts.GetErrorMessage());
}

}  // namespace juv
