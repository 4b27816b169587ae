// The shared objects the account dialogs work on, all owned by the main window.
#pragma once

#include <cstdint>
#include <string>

#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/EmailBoxManagement.h"
#include "mail/MailTimeouts.h"
#include "pki/CertManagement.h"
#include "platform/HttpClient.h"
#include "services/Parameters.h"

namespace juv {

struct AccountServices {
    TParameters& parameters;
    AccountManagement& accounts;
    TAddressBook& addressBook;
    TCertManager& accountStore;  // "MailsCert": one own certificate per account
    TEmailBoxManager& mailClient;
    const HttpClient& client;  // the maker's server, for the signature requests
    MailTimeouts timeouts;     // of the IMAP and SMTP tests
};

// Moves the own certificate of the address with its key to the archive, where older mails find it.
// An address without one is no failure: an addition or a deletion cut short may have left none. The
// store's code.
inline int32_t ArchiveOwnCertificate(const AccountServices& services, const std::string& address) {
    TParameters& parameters = services.parameters;
    const int32_t code = services.accountStore.DeleteOwnCertificate(parameters.GetSessionPassword().get(), address,
                                                                    parameters.GetSalt());
    return code == kStoreNotFound ? 0 : code;
}

}  // namespace juv
