/*
 * Implements the send-certificate dialog's handlers. FormShow clears the earlier picks and returns
 * the labels with the account addresses, and Button1Click adds the picker's choices to
 * pickedRecipients. ButtonOKClick turns the typed text into trimmed recipients and has the account
 * store queue one certificate mail for each of them. The queue is then sent on the waiting thread,
 * with ErrorTest run after the store steps.
 */
#include "ui/presenters/SendCertificatePresenter.h"

#include "mail/OutlookContacts.h"
#include "platform/Exception.h"
#include "services/Language.h"
#include "ui/presenters/CertificateMailQueue.h"
#include "ui/presenters/ErrorTest.h"

namespace juv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips only spaces and tabs from both ends, so " \ta@b " gives "a@b" and a text of blanks only
// gives "".
std::string Trimmed(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

}  // namespace

SendCertificateState SendCertificatePresenter::FormShow() {
    pickedRecipients.clear();
    const TLanguage& language = CurrentLanguage();
    SendCertificateState state{language.Get(Text::menuSendCertificate), language.Get(Text::certificateRecipientsPrompt),
                               language.Get(Text::certificateSenderPrompt), language.Get(Text::contactsButton),
                               services_.accounts.GetAddressList()};
    ErrorTest(services_.parameters, services_.accounts);
    return state;
}

std::optional<std::vector<std::string>> SendCertificatePresenter::MailProgramContacts() {
    // Only a Thunderbird default client is read; any other gets the notice and no picker, and the
    // caller leaves the field as it is.
    if (services_.mailClient.DetectDefaultClient() != kThunderbirdClient) {
        dialogs_.ShowMessage(CurrentLanguage().Get(Text::contactsSourcesNotice));
        return std::nullopt;
    }
    try {
        return ReadThunderbirdAddressBook(services_.parameters);
    } catch (const Exception&) {
        throw MailError(CurrentLanguage().Get(Text::closeThunderbird));
    }
}

std::optional<std::string> SendCertificatePresenter::Button1Click() {
    const std::optional<std::vector<std::string>> contacts = MailProgramContacts();
    if (!contacts) return std::nullopt;
    // Picks are appended, not replaced, so they build up until FormShow clears them: picking a@x,
    // then b@y, gives "a@x;b@y;".
    for (const std::string& picked : picker_.PickContacts(*contacts)) pickedRecipients += picked + ";";
    return pickedRecipients;
}

std::vector<std::string> SendCertificatePresenter::Recipients(const std::string& text) {
    std::vector<std::string> recipients;
    // The last item needs no ";" of its own.
    for (const std::string& item : services_.parameters.SplitAddresses(text + ";"))
        if (const std::string address = Trimmed(item); !address.empty()) recipients.push_back(address);
    return recipients;
}

bool SendCertificatePresenter::ButtonOKClick(const std::string& recipients, int accountIndex, ServerWait& waiting) {
    // True closes the dialog at once, with nothing sent.
    if (recipients.empty() || accountIndex < 0) return true;
    const Account* account = services_.accounts.GetAccount(accountIndex);
    ErrorTest(services_.parameters, services_.accounts);
    CertificateMailQueue mails;
    services_.accountStore.SendOwnCertificate(account->GetAddress(), mails, Recipients(recipients));
    ErrorTest(services_.parameters, services_.accountStore);
    // A cancel that came once every mail went is too late: the dialog closes, so that none goes twice.
    return waiting.Run([&] { mails.SendThrough(services_.mailer); }) != WaitOutcome::CancelledBeforeTheEnd;
}

}  // namespace juv
