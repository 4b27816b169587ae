// The accounts file of the installation and password dialogs, through the account manager that owns
// it (AppAccounts).
#pragma once

#include <string>

#include "mail/AccountManagement.h"
#include "services/Parameters.h"
#include "ui/presenters/AccountsFile.h"

namespace juv {

class ManagedAccountsFile : public AccountsFile {
public:
    // Both must outlive the object; the manager's file lies in the settings object's Parameters folder.
    ManagedAccountsFile(AccountManagement& accounts, TParameters& parameters)
        : accounts_(accounts), parameters_(parameters) {}

    void CreateEmpty(std::string_view password, std::string_view salt, StagedFiles& staged) override;
    // The manager's load with the old key, staged; it also loads the accounts when none are loaded yet.
    std::vector<std::string> Reprotect(std::string_view oldKey, std::string_view newPassword, std::string_view salt,
                                       StagedFiles& staged) override;

private:
    // The manager's failure, logged and raised with its text.
    void Check(int32_t code);

    AccountManagement& accounts_;
    TParameters& parameters_;
};

}  // namespace juv
