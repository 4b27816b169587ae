// The add-account dialog's handlers. The first page takes the identity and the choice of certificate,
// looks the servers up (the public mail-server database, then the default mail program) and tests
// them; the second page takes the servers the lookups could not give. Once the IMAP and SMTP tests
// pass, a new account gets its certificate (generated and signed by the authority, or imported) and
// its address-book entry, or the account the modify dialog loaded is changed; the accounts file is
// written again and the account becomes the current one.
//
// Every step that can fail is checked and its text logged and raised, so the dialog stays open with
// what was typed; nothing is created for an address that is already an account or an account the
// file cannot hold. The accounts file is written last: a failure before it takes back what the
// addition made (the account out of the list, so the list always matches the file, the contact it
// added, its certificate to the archive), and an own certificate of an address that no account holds,
// which an addition killed before the file was written left, goes to the archive before a new one is
// made, so that adding the address again works.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mail/AccountServerTest.h"
#include "mail/EmailBoxManagement.h"
#include "services/Language.h"
#include "ui/presenters/AccountServices.h"
#include "ui/presenters/OwnCertificateImport.h"
#include "ui/presenters/ServerWait.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

constexpr int32_t kModifyMode = 0;
constexpr int32_t kAddMode = 1;

// The eight edits, as typed.
struct AccountFields {
    std::string lastName;
    std::string firstName;
    std::string email;
    std::string password;
    std::string imapServer;
    std::string imapPort;
    std::string smtpServer;
    std::string smtpPort;
};

// The settings an account is made of; ports from 1 to 65535.
struct AccountSettings {
    std::string address;
    std::string password;
    std::string imapServer;
    int32_t imapPort = 0;
    std::string smtpServer;
    int32_t smtpPort = 0;
};

struct AddAccountTexts {
    std::string caption;
    std::string lastName;
    std::string firstName;
    std::string email;
    std::string password;
    std::string imapServer;
    std::string imapPort;
    std::string smtpServer;
    std::string smtpPort;
    std::string generate;
    std::string import;
    std::string moreInfo;
    std::string moreInfo2;
};

// What the presenter needs of the dialog.
class AddAccountView {
public:
    virtual ~AddAccountView() = default;
    virtual AccountFields Fields() const = 0;
    virtual void SetFields(const AccountFields& fields) = 0;
    virtual void ShowTexts(const AddAccountTexts& texts) = 0;
    virtual bool IsGenerateSelected() const = 0;
    virtual void SelectGenerate() = 0;
    // The second page, PanelMoreInfo.
    virtual void ShowSecondPage(bool shown) = 0;
    // The first page's OK, ButtonOK2.
    virtual void EnableFirstPageOK(bool enabled) = 0;
    virtual bool IsEmailReadOnly() const = 0;
    virtual void SetEmailReadOnly(bool readOnly) = 0;
    virtual void CloseForm() = 0;
    // Where the server tests run, so that the dialog stays responsive and can be cancelled.
    virtual ServerWait& Waiting() = 0;
};

// The steps of a new account's creation, in their order; those of the certificate and the contact for a
// generated certificate only.
enum class AddAccountStep { LeftoverArchived, CertificateCreated, CertificateSigned, ContactAdded, AccountsSaved };

// A port typed or read from a settings list: decimal digits after any leading blanks, from 1 to 65535.
std::optional<int32_t> PortNumber(const std::string& text);

class AddAccountPresenter {
public:
    using StepObserver = std::function<void(AddAccountStep)>;

    AddAccountPresenter(AddAccountView& view, const AccountServices& services, UserDialogs& dialogs,
                        OwnCertificateImport& import)
        : view_(view), services_(services), dialogs_(dialogs), import_(import) {}

    // Written by whoever shows the dialog: kAddMode, or kModifyMode after LoadAccount.
    int32_t addMode = kAddMode;

    // Called after each step of a creation; an exception it throws before the accounts file is written
    // ends the creation as a failure of that step.
    void SetStepObserver(StepObserver observer) { observer_ = std::move(observer); }

    // Texts, the first page with generation selected and its OK enabled. Shown for adding, it empties
    // the edits that the modify dialog loaded and makes the address editable again.
    void FormShow();
    // The texts of the current language; nothing else changes.
    void ApplyTexts();
    void ButtonOK2Click();
    void ButtonOK1Click();

    // The modify dialog's hand-over: modify mode, the address read-only, the servers and ports. The
    // password stays in the accounts: an empty password edit keeps the stored one.
    void LoadAccount(const Account& account);

    // The new account with its certificate: generated, signed through "SIGMAI" and given its
    // address-book entry, or imported through the import box (no account when the box imports none).
    void CreateAccount(const AccountSettings& settings, bool generate, const std::string& lastName,
                       const std::string& firstName);
    // Replaces the settings of the account of that address; its certificate is not touched.
    void UpdateAccount(const AccountSettings& settings);

private:
    void CheckFirstPage(const AccountFields& fields);
    void CheckSecondPage(const AccountFields& fields);
    // The typed password, or in modify mode with none typed the stored one.
    std::string AccountPassword(const AccountFields& fields);
    // Away from the user-interface thread: the lookups wait on servers.
    std::optional<ServerSettings> AutomaticSettings(const std::string& address);
    // Shows the second page holding the list's elements 1 to 4, as far as the list has them.
    void OpenSecondPage(const ServerSettings& list);
    // After a failed test on the first page: the second page filled from the list, the first page's
    // OK disabled, and the failure logged and raised.
    [[noreturn]] void ContinueOnSecondPage(const ServerSettings& list, Text failure);
    // The outcome, or none when the user cancelled the test.
    std::optional<ServerTest> TestServers(const AccountSettings& settings);
    // Creates or updates, then empties the edits and closes.
    void Finish(const AccountSettings& settings, const AccountFields& fields);
    void RefuseUnusable(const Account& account);
    void Done(AddAccountStep step) const;
    void CreateCertificate(const std::string& address, const std::string& lastName, const std::string& firstName);
    // The steps after the address's certificate is in the store, this addition's: a failure takes back
    // what they made and the certificate, and is raised again.
    void Complete(std::unique_ptr<Account> account, const TContact* generatedContact);
    void SignCertificate(const std::string& address);
    // Whether the book gained the contact (it may hold the address already).
    bool AddContact(const TContact& contact);
    // Adds the account to the list and writes the file.
    void SaveAccount(std::unique_ptr<Account> account);
    // The account out of the list, the contact out of the book when it was added, the certificate of the
    // address to the archive. Nothing throws: the failure to report is the one that stopped the creation.
    void TakeBack(const std::string& address, bool contactAdded) noexcept;
    [[noreturn]] void Raise(const std::string& text);

    AddAccountView& view_;
    AccountServices services_;
    UserDialogs& dialogs_;
    OwnCertificateImport& import_;
    StepObserver observer_;
};

}  // namespace juv
