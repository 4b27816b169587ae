/*
 * Revokes an account's certificate, renews it, has it signed and mails it to the other contacts.
 * Each step is one store call followed by ErrorTest, so the first failure ends the handler before
 * the success message. FormShow lists the accounts to choose from, and OtherContacts picks the
 * recipients from the address book.
 */
#include "ui/presenters/RevokeCertificateBoxPresenter.h"

#include <memory>

#include "services/Language.h"
#include "services/OperationTrace.h"
#include "ui/presenters/CertificateMailQueue.h"
#include "ui/presenters/ErrorTest.h"

namespace juv {

namespace {

constexpr int kTraceRevoke = 158;

}  // namespace

RevokeCertBoxState RevokeCertBoxPresenter::FormShow() {
    const TLanguage& language = CurrentLanguage();
    // The address list is read into the state before the accounts' error is tested.
    RevokeCertBoxState state{language.Get(Text::menuRevokeCertificate), language.Get(Text::whichAccountToRevoke),
                             services_.accounts.GetAddressList()};
    ErrorTest(services_.parameters, services_.accounts);
    return state;
}

bool RevokeCertBoxPresenter::OkRevocationButtonClick(const std::string& address, ServerWait& waiting) {
    TParameters& parameters = services_.parameters;
    TCertManager& store = services_.accountStore;
    OperationTrace trace(parameters, kTraceRevoke);
    store.RevokeOwnCertificate(address, services_.client);
    ErrorTest(parameters, store);
    // The new certificate is made under the session password and the salt, so a session must be
    // open before the box is used.
    store.RenewOwnCertificate(parameters.GetSessionPassword().get(), address, parameters.GetSalt());
    ErrorTest(parameters, store);
    // The renewed certificate is looked up again by its address among the own certificates. A null
    // result raises the revocation-failed text.
    const std::unique_ptr<TCertificate> renewed = store.GetCertificate(store.GetOwnIndexByEmail(address));
    if (!renewed) LogAndRaise(parameters, Text::revocationFailed);
    store.RequestSignature(*renewed, "SIGMAI" + parameters.GetMachineId(), services_.client);
    ErrorTest(parameters, store);
    const std::vector<std::string> recipients = OtherContacts(address);
    // With no other contact nothing is mailed, and the success message follows at once.
    if (!recipients.empty()) {
        // SendOwnCertificate only fills the queue. The mails go out through the mailer inside
        // waiting.Run, which lets the user cancel them.
        CertificateMailQueue mails;
        store.SendOwnCertificate(address, mails, recipients);
        ErrorTest(parameters, store);
        // A cancel that came once every contact was mailed is too late: the revocation is done.
        if (waiting.Run([&] { mails.SendThrough(services_.mailer); }) == WaitOutcome::CancelledBeforeTheEnd)
            return false;
    }
    dialogs_.ShowMessage(CurrentLanguage().Get(Text::certificateRevoked));
    trace.End();
    return true;
}

std::vector<std::string> RevokeCertBoxPresenter::OtherContacts(const std::string& address) {
    TAddressBook& book = services_.addressBook;
    std::vector<std::string> others;
    const int32_t count = book.GetCount();
    ErrorTest(services_.parameters, book);
    // The book's count is read once and checked, and each contact fetched by index is checked as
    // it comes.
    for (int32_t i = 0; i < count; ++i) {
        const std::unique_ptr<TContact> contact = book.GetContact(i);
        ErrorTest(services_.parameters, book);
        // Every address except the account's own is kept, in the book's order, duplicates
        // included.
        if (contact->GetEmailAddress() != address) others.push_back(contact->GetEmailAddress());
    }
    return others;
}

}  // namespace juv
