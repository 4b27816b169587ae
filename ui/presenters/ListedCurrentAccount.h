// The current account is always one that is listed: once its account is deleted, the first account
// left takes its place, or none when no account is left. The compose dialog and the mail view read it
// as the sender and the folder's owner.
#pragma once

#include <string>

#include "mail/AccountManagement.h"

namespace juv {

// The current address after the current account became the first one left when its own is gone; ""
// when there is no account.
const std::string& KeepCurrentAccountListed(AccountManagement& accounts);

}  // namespace juv
