// The accounts file as the password dialogs need it: staged empty by the installation, and carried
// from the old password's key to a new password together with the key files, so that it changes only
// when they all do. ManagedAccountsFile implements it over the account manager.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/StagedFiles.h"

namespace juv {

class AccountsFile {
public:
    virtual ~AccountsFile() = default;

    // Stages the accounts file holding no account, encrypted under the password and the salt, in place
    // of any earlier one. Throws MailError with the failure's text.
    virtual void CreateEmpty(std::string_view password, std::string_view salt, StagedFiles& staged) = 0;
    // Decrypts the accounts file with the old password's key (64 hexadecimal characters), stages its
    // new version encrypted under the new password, and gives the addresses of its accounts in list
    // order. A key that does not open it throws MailError with the failure's text, and nothing is
    // staged.
    virtual std::vector<std::string> Reprotect(std::string_view oldKey, std::string_view newPassword,
                                               std::string_view salt, StagedFiles& staged) = 0;
};

}  // namespace juv
