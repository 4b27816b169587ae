// Shared by the suites that run the mail layer over the test's data root without a mail server: the
// mail suites' fixture with the mail context of a run (the accounts over the master store, the address
// book and the local stores).
#pragma once

#include <chrono>
#include <memory>

#include "MailFixture.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"

namespace mailtest {

// Generous: the peers answer slowly on a loaded machine.
inline const MailTimeouts kPatient{std::chrono::seconds(20), std::chrono::seconds(20)};

class LocalMailTest : public MailTest {
protected:
    LocalMailTest()
        : master_(Open("JUVCert")),
          accounts_(parameters_->GetParametersDir(), *master_, *parameters_),
          book_(*parameters_),
          stores_(*parameters_, *store_),
          context_{*parameters_, accounts_, *store_, book_, stores_.inbox, stores_.sent, stores_.drafts, kPatient, {}} {
    }

    std::unique_ptr<TCertManager> master_;
    AccountManagement accounts_;
    TAddressBook book_;
    LocalStores stores_;
    MailContext context_;
};

}  // namespace mailtest
