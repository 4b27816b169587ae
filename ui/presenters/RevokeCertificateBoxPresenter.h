// The revocation box's handlers: an account's certificate revoked at the authority and archived, a
// new one made and signed, and mailed to every other contact. Each step is checked; the success
// message comes only once all of them have succeeded.
#pragma once

#include <string>
#include <vector>

#include "ui/presenters/CertificateServices.h"
#include "ui/presenters/ServerWait.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

struct RevokeCertBoxState {
    std::string caption;
    std::string question;                // LabelPassword
    std::vector<std::string> addresses;  // ComboBox1, the first one selected
};

class RevokeCertBoxPresenter {
public:
    RevokeCertBoxPresenter(const CertificateServices& services, UserDialogs& dialogs)
        : services_(services), dialogs_(dialogs) {}

    RevokeCertBoxState FormShow();
    // Throws the logged text of the first failing step. The new certificate's mails go out through
    // waiting; whether the box closes: not when the user cancelled them before they went (no success
    // message then).
    bool OkRevocationButtonClick(const std::string& address, ServerWait& waiting);

private:
    // The address book's addresses other than the account's, in the book's order.
    std::vector<std::string> OtherContacts(const std::string& address);

    CertificateServices services_;
    UserDialogs& dialogs_;
};

}  // namespace juv
