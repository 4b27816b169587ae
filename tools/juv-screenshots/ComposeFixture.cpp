/*
 * Builds the mail stores, queue and address list the compose dialog needs over the shared objects,
 * with the first account made current. Form() leaves the fields to the event loop so they land
 * after the dialog's own show.
 */
#include "ComposeFixture.h"

#include <QTimer>

ComposeFixture::ComposeFixture(const juv::AccountServices& shared, juv::DialogHost& host,
                               juv::ImportCertBoxPresenter& importBox)
    : shared_(shared),
      host_(host),
      inbox_(shared.parameters, shared.accountStore),
      sent_(shared.parameters, shared.accountStore),
      drafts_(shared.parameters, shared.accountStore),
      later_(shared.parameters),
      context_{shared.parameters, shared.accounts, shared.accountStore, shared.addressBook, inbox_, sent_, drafts_},
      addressList_(rows_, shared.accountStore, shared.addressBook, dialogs_, host, importBox, shared.parameters) {
    shared.accounts.SetCurrentAccount("alice@example.test");
}

std::unique_ptr<juv::TNewMessageForm> ComposeFixture::Form(const juv::ComposeRequest& request,
                                                           const juv::ComposeFields& fields) {
    auto form = std::make_unique<juv::TNewMessageForm>(
        juv::ComposeServices{context_, later_, host_, addressList_, [] { return false; }}, dialogs_);
    form->Presenter().Prepare(request);
    juv::TNewMessageForm* shown = form.get();
    // Runs after the show; From is taken from what Prepare chose, so the fixture's fields never
    // replace the sender.
    QTimer::singleShot(0, shown, [shown, fields] {
        juv::ComposeFields all = fields;
        all.from = shown->Presenter().fields.from;
        shown->ShowFields(all);
    });
    return form;
}
