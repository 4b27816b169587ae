/*
 * Turns an error recorded by the certificate store, address book or account manager into an
 * InterfaceError, logging its text first. Each ErrorTest does nothing while the object's error
 * code is zero.
 */
#include "ui/ErrorTest.h"

#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "pki/CertManagement.h"
#include "platform/Exception.h"
#include "services/Parameters.h"

namespace juv {

void Refuse(const std::string& text) {
    LogLine(text);
    throw InterfaceError(text);
}

void Refuse(Text text) { Refuse(CurrentLanguage().Get(text)); }

void ErrorTest(const TCertManager& store) {
    if (store.GetError() != 0) Refuse(store.GetErrorMessage());
}

void ErrorTest(const TAddressBook& addressBook) {
    if (addressBook.GetLastError() != 0) Refuse(addressBook.GetErrorMessage());
}

void ErrorTest(const AccountManagement& accounts) {
    if (accounts.GetLastError() != 0) Refuse(accounts.GetErrorMessage());
}

}  // namespace juv
