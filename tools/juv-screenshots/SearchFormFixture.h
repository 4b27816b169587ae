// The search dialog as it looks after a search for "figures" over two accounts, in the current language:
// the check lists with a recipient unchecked, a page of results with paper clips and "+" enabled, and
// with a mail shown, its row selected and the mail under the results. The presenter is filled as a
// search would leave it, since the pictures reach no server.
#pragma once

#include "mail/AccountManagement.h"
#include "mail/EmailStores.h"
#include "ui/presenters/AccountServices.h"
#include "ui/presenters/SearchFormPresenter.h"

namespace juv {
class TSearchBoxForm;
}

class SearchFormFixture {
public:
    // The objects must outlive the fixture; the dialog searches accounts of its own, none.
    SearchFormFixture(const juv::AccountServices& shared, juv::TCertManager& masterStore, juv::UserDialogs& dialogs);

    juv::SearchServices Services();

private:
    juv::AccountServices shared_;
    juv::UserDialogs& dialogs_;
    juv::AccountManagement noAccounts_;
    juv::TSentEmailMan sentMails_;
};

// Once the dialog is shown, which fills its check lists from the (no) accounts.
void FillSearchFormFixture(juv::TSearchBoxForm& form, bool mailShown);
