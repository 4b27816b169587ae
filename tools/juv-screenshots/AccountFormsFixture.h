// What the account dialogs are built over for the pictures: both certificate stores, the accounts and
// the address book on the scratch data folder, with no maker's server behind them and two accounts in
// the list. No picture presses a button.
#pragma once

#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/EmailBoxManagement.h"
#include "pki/CertManagement.h"
#include "platform/HttpClient.h"
#include "services/Parameters.h"
#include "testing/NoCertificateImport.h"
#include "ui/presenters/AccountServices.h"
#include "ui/presenters/OwnCertificateImport.h"

class AccountFormsFixture {
public:
    explicit AccountFormsFixture(juv::TParameters& parameters);

    juv::AccountServices Services() { return {parameters_, accounts_, book_, store_, mailClient_, client_, {}}; }
    juv::OwnCertificateImport& Import() { return import_; }
    juv::AccountManagement& Accounts() { return accounts_; }
    juv::TCertManager& MasterStore() { return masterStore_; }
    juv::TCertManager& AccountStore() { return store_; }
    const juv::HttpClient& Client() const { return client_; }

private:
    juv::TParameters& parameters_;
    juv::HttpClient client_;
    juv::TCertManager masterStore_;
    juv::TCertManager store_;
    juv::AccountManagement accounts_;
    juv::TAddressBook book_;
    juv::TEmailBoxManager mailClient_;
    juvtest::NoCertificateImport import_;
};
