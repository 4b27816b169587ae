#include "ui/presenters/ErrorTest.h"

#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "pki/CertManagement.h"
#include "platform/Exception.h"

namespace juv {

void Refuse(LogSink& log, const std::string& text) {
    log.Log(text);
    throw InterfaceError(text);
}

void Refuse(LogSink& log, Text text) { Refuse(log, CurrentLanguage().Get(text)); }

void ErrorTest(LogSink& log, const TCertManager& store) {
    if (store.GetError() != 0) Refuse(log, store.GetErrorMessage());
}

void ErrorTest(LogSink& log, const TAddressBook& addressBook) {
    if (addressBook.GetLastError() != 0) Refuse(log, addressBook.GetErrorMessage());
}

void ErrorTest(LogSink& log, const AccountManagement& accounts) {
    if (accounts.GetLastError() != 0) Refuse(log, accounts.GetErrorMessage());
}

}  // namespace juv
