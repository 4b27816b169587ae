// The shared objects the certificate dialogs and the address list work on, all owned by the main window.
#pragma once

#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/EmailBoxManagement.h"
#include "pki/CertManagement.h"
#include "pki/CertificateMailer.h"
#include "platform/HttpClient.h"
#include "services/Parameters.h"

namespace juv {

struct CertificateServices {
    TParameters& parameters;
    TCertManager& accountStore;  // "MailsCert": the accounts' own certificates and the correspondents'
    TAddressBook& addressBook;
    AccountManagement& accounts;
    const HttpClient& client;      // the maker's server, over verified TLS
    CertificateMailer& mailer;     // certificate mails, one per contact, through the account's SMTP server
    TEmailBoxManager& mailClient;  // the default mail program, for its contacts
};

}  // namespace juv
