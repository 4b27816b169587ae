// The certificate import box's handlers: a correspondent's certificate pasted, or read from a
// certificate file or a certificate list file, into the accounts' store ("MailsCert"); or an account's
// own certificate with its private-key file. Every certificate an import stores gets its address-book
// contact, taken from that certificate itself.
#pragma once

#include <string>
#include <vector>

#include "mail/AddressBook.h"
#include "pki/CertManagement.h"
#include "services/Parameters.h"

namespace juv {

struct ImportCertBoxTexts {
    std::string caption;
    std::string pasteLabel;     // ImportStringLabel
    std::string fileLabel;      // ImportFileLabel
    std::string keyFileLabel;   // ImportPrivFileLabel
    std::string passwordLabel;  // ImportPasswordLabel
    std::string importButton;   // both import buttons
    bool pasteAreaVisible = true;
};

class ImportCertBoxPresenter {
public:
    // Each must outlive the presenter.
    ImportCertBoxPresenter(TCertManager& store, TAddressBook& addressBook, TParameters& parameters)
        : store_(store), addressBook_(addressBook), parameters_(parameters) {}

    // Set by the caller before the show: true for an account's own certificate, which must carry
    // expectedEmail; false (with "") for a correspondent's.
    bool ownCertificateMode = false;
    std::string expectedEmail;
    // False from each show until an import has finished without error.
    bool imported = false;

    ImportCertBoxTexts FormShow();
    // Whether each import button is enabled: a pasted text that is not empty; a certificate file that
    // exists (the key file and its password do not count).
    static bool CanImportText(const std::string& text) { return !text.empty(); }
    static bool CanImportFile(const std::string& path);

    // Each throws the logged text of the first failure; the box closes only when they return. An
    // empty text changes nothing.
    void OKImportStringButtonClick(const std::string& text);
    // With an existing key file, the own-certificate road (whatever the mode; a correspondent's box
    // expects no address, so the store refuses it); without one, a certificate or a list file, refused
    // in own-certificate mode.
    void OKImportFileButtonClick(const std::string& certificatePath, const std::string& keyPath,
                                 const std::string& keyPassword);

    // The own certificate of the address with its private-key file, protected by keyPassword there and
    // stored under the session's master password, and the account's contact. The add-account dialog's
    // road; throws the logged text of the store's refusal or of the address book's failure.
    void ImportOwnCertificate(const std::string& certificatePath, const std::string& keyPath,
                              const std::string& keyPassword, const std::string& email);

private:
    void ImportCertificateFile(const std::string& path);
    // For each certificate the store holds after an import, its contact when the book has none.
    void AddContacts(const std::vector<std::string>& uids);
    void AddContact(const TCertificate& certificate);
    // The import's failure, once the contacts of what it stored are in the book.
    void FinishImport(int32_t code, const std::string& message, const std::vector<std::string>& uids);

    TCertManager& store_;
    TAddressBook& addressBook_;
    TParameters& parameters_;
};

}  // namespace juv
