// The send-certificate dialog's handlers: an account's signed certificate mailed to addresses typed
// (";"-separated) or picked among the default mail program's contacts, one mail per recipient.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/presenters/CertificateServices.h"
#include "ui/presenters/ServerWait.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

// The contacts picker: offers the addresses and gives back those checked when it closes.
class ContactPicker {
public:
    virtual ~ContactPicker() = default;
    virtual std::vector<std::string> PickContacts(const std::vector<std::string>& offered) = 0;
};

struct SendCertificateState {
    std::string caption;
    std::string recipientsLabel;         // LabelListMail
    std::string accountLabel;            // LabelWhichEmail
    std::string contactsButton;          // Button1
    std::vector<std::string> addresses;  // ComboBoxWhichEmail, the first one selected
};

class SendCertificatePresenter {
public:
    SendCertificatePresenter(const CertificateServices& services, UserDialogs& dialogs, ContactPicker& picker)
        : services_(services), dialogs_(dialogs), picker_(picker) {}

    // The addresses picked with Contacts since the dialog was shown, each followed by ";".
    std::string pickedRecipients;

    SendCertificateState FormShow();
    // Contacts: the picker over the default mail program's addresses; the new picks join the earlier
    // ones. The recipients field's new text, or nothing when no picker was shown.
    std::optional<std::string> Button1Click();
    // Mails the certificate of the account at the index to each recipient of the text, the mails going
    // out through waiting; an empty text or no account sends nothing. The mailer's or the store's
    // failure throws its logged text. Whether the dialog closes: not when the user cancelled before the
    // mails went.
    bool ButtonOKClick(const std::string& recipients, int accountIndex, ServerWait& waiting);

    // The recipients of the field's text: its ";"-separated items, blanks around them left out.
    std::vector<std::string> Recipients(const std::string& text);

private:
    // The default mail program's addresses; nothing, once the user was told why, when it has none.
    std::optional<std::vector<std::string>> MailProgramContacts();

    CertificateServices services_;
    UserDialogs& dialogs_;
    ContactPicker& picker_;
};

}  // namespace juv
