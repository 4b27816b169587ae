// The shared objects the installation and password dialogs work on, all owned by the main window.
#pragma once

#include "pki/CertManagement.h"
#include "platform/HttpClient.h"
#include "services/Parameters.h"
#include "ui/presenters/AccountsFile.h"

namespace juv {

struct PasswordServices {
    TParameters& parameters;
    TCertManager& masterStore;   // "JUVCert": the master identity, whose key derivation protects everything
    TCertManager& accountStore;  // "MailsCert": the accounts' own certificates and their archive
    const HttpClient& client;    // the maker's server, over verified TLS
    AccountsFile& accounts;
};

}  // namespace juv
