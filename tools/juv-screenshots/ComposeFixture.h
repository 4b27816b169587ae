// What the compose dialog is drawn over: the account dialogs' shared objects with the mail stores and
// the queue on the scratch data folder, offline. The pictures send and store nothing: closing one
// answers No to the draft question.
#pragma once

#include <memory>

#include "mail/AccountManagement.h"
#include "mail/EmailStores.h"
#include "mail/LaterQueue.h"
#include "testing/NoAddressRows.h"
#include "testing/UnattendedDialogs.h"
#include "ui/NewMessage.h"
#include "ui/presenters/AccountServices.h"
#include "ui/presenters/AddressListPresenter.h"

class ComposeFixture {
public:
    // The objects must outlive the fixture.
    ComposeFixture(const juv::AccountServices& shared, juv::DialogHost& host, juv::ImportCertBoxPresenter& importBox);

    // The dialog prepared for the request; once shown, it shows the fields.
    std::unique_ptr<juv::TNewMessageForm> Form(const juv::ComposeRequest& request, const juv::ComposeFields& fields);

private:
    juv::AccountServices shared_;
    juv::DialogHost& host_;
    juv::TInboxEmailMan inbox_;
    juv::TSentEmailMan sent_;
    juv::TDraftsEmailMan drafts_;
    juv::TLaterEmailMan later_;
    juv::MailContext context_;
    juvtest::NoAddressRows rows_;
    juvtest::UnattendedDialogs dialogs_{juv::Answer::No};
    juv::AddressListPresenter addressList_;
};
