// The shared objects the account dialogs work on, all owned by the main window.
#pragma once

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

}  // namespace juv
