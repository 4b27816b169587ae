/*
 * Supplies the revocation box's texts and accounts, then runs the revocation. The steps are:
 * revoke the own certificate on the server, renew it, request its signature, and mail it to every
 * other contact. Each call on the store or the address book is followed by ErrorTest on that
 * object.
 */
#include "ui/RevokeCertificateBoxPresenter.h"

#include <memory>

#include "services/Language.h"
#include "ui/ErrorTest.h"

namespace juv {

namespace {

// Trace number that marks the start and end of a revocation.
constexpr int kTraceRevoke = 158;

}  // namespace

RevokeCertBoxState RevokeCertBoxPresenter::FormShow() {
    const TLanguage& language = CurrentLanguage();
    // The address list is read before ErrorTest checks the accounts.
    RevokeCertBoxState state{language.Get(Text::menuRevokeCertificate), language.Get(Text::whichAccountToRevoke),
                             services_.accounts.GetAddressList()};
    ErrorTest(services_.accounts);
    return state;
}

void RevokeCertBoxPresenter::OkRevocationButtonClick(const std::string& address) {
    TParameters& parameters = services_.parameters;
    TCertManager& store = services_.accountStore;
    parameters.Trace("Start", kTraceRevoke);
    store.RevokeOwnCertificate(address, services_.client);
    ErrorTest(store);
    store.RenewOwnCertificate(parameters.GetSessionPassword(), address, parameters.GetSalt());
    ErrorTest(store);
    // Looks up the renewed certificate by its address among the own certificates. A null result
    // refuses with revocationFailed.
    const std::unique_ptr<TCertificate> renewed = store.GetCertificate(store.GetOwnIndexByEmail(address));
    if (!renewed) Refuse(Text::revocationFailed);
    // The signature request carries SIGMAI followed by this machine's id.
    store.RequestSignature(*renewed, "SIGMAI" + parameters.GetMachineId(), services_.client);
    ErrorTest(store);
    const std::vector<std::string> recipients = OtherContacts(address);
    // When the revoked account is the only contact, nothing is mailed.
    if (!recipients.empty()) {
        store.SendOwnCertificate(address, services_.mailer, recipients);
        ErrorTest(store);
    }
    dialogs_.ShowMessage(CurrentLanguage().Get(Text::certificateRevoked));
    parameters.Trace("End", kTraceRevoke);
}

std::vector<std::string> RevokeCertBoxPresenter::OtherContacts(const std::string& address) {
    TAddressBook& book = services_.addressBook;
    std::vector<std::string> others;
    const int32_t count = book.GetCount();
    ErrorTest(book);
    for (int32_t i = 0; i < count; ++i) {
        const std::unique_ptr<TContact> contact = book.GetContact(i);
        ErrorTest(book);
        // Addresses are compared exactly. Every contact whose address differs is kept, duplicates
        // included.
        if (contact->GetEmailAddress() != address) others.push_back(contact->GetEmailAddress());
    }
    return others;
}

}  // namespace juv
