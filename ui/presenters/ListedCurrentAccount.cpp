/*
 * Keeps the current address when non-empty and still listed; otherwise the first account becomes
 * current, or "" when none remain.
 */
#include "ui/presenters/ListedCurrentAccount.h"

namespace juv {

const std::string& KeepCurrentAccountListed(AccountManagement& accounts) {
    const std::string& current = accounts.GetCurrentAddress();
    if (!current.empty() && accounts.IndexOf(current) >= 0) return current;
    accounts.SetCurrentAccount(accounts.GetCount() > 0 ? accounts.GetAccount(0)->GetAddress() : std::string());
    return accounts.GetCurrentAddress();
}

}  // namespace juv
