// The objects every window and worker of a run shares, created in a fixed order by the program's
// entry (app/main.cpp) before the windows and deleted in a fixed order once the run has ended: the
// data folder, the settings object with its log and salt, the language, the two certificate stores,
// the address book, the account manager, the four mail stores and the mail-client detection. They are
// handed to the windows by reference.
#pragma once

#include <functional>
#include <memory>

#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/EmailBoxManagement.h"
#include "mail/EmailStores.h"
#include "mail/LaterQueue.h"
#include "pki/CertManagement.h"
#include "pki/MasterSessionSigner.h"
#include "platform/HttpClient.h"
#include "platform/RunLock.h"
#include "services/Parameters.h"

namespace juv {

// English at a first run, else the language of the settings file.
void ApplyStartLanguage(TParameters& parameters);

// The data root's run lock (GetAppDataRoot), taken before anything of the data folder is read or
// cleaned, the folder JUV made first when missing. When another run holds it, its text (alreadyRunning)
// is thrown in the user's language. Under the lock, before anything reads a file, a password change or
// reset and an installation that a killed run left half-done are finished or undone
// (RecoverReprotection, RecoverInstallation; their failure is thrown, the lock given up). Every program
// that opens the data root's stores takes it first.
std::unique_ptr<RunLock> TakeRunLock();

class SharedObjects {
public:
    // Runs once the settings object exists and its log is open, before the certificate stores: applies
    // the start language (and whatever else comes from the settings file).
    using LanguageStep = std::function<void(TParameters&)>;

    // A data folder that cannot be made throws "Unable to create the installation directory". The run's
    // lock on the data folder comes next (TakeRunLock, with the start's recoveries) and is held as long
    // as the object: when another run holds it, its text (alreadyRunning) is thrown before anything else
    // is made or cleaned. A certificate store that fails is logged and thrown. On a throw, what was made
    // is deleted again and the log is closed.
    explicit SharedObjects(const LanguageStep& applyLanguage);
    // Release, when it has not run.
    ~SharedObjects();
    SharedObjects(const SharedObjects&) = delete;
    SharedObjects& operator=(const SharedObjects&) = delete;

    // The run's lock on the data root, with which its private folders are emptied.
    const RunLock& Lock() const { return *runLock_; }
    TParameters& Parameters() { return *parameters_; }
    const HttpClient& Http() const { return http_; }
    TCertManager& MasterStore() { return *masterStore_; }
    TCertManager& AccountStore() { return *accountStore_; }
    TAddressBook& AddressBook() { return *addressBook_; }
    AccountManagement& Accounts() { return *accounts_; }
    TInboxEmailMan& Inbox() { return *inbox_; }
    TLaterEmailMan& LaterQueue() { return *laterQueue_; }
    TSentEmailMan& SentMails() { return *sentMails_; }
    TDraftsEmailMan& Drafts() { return *drafts_; }
    TEmailBoxManager& MailClient() { return *mailClient_; }
    // The mail view's and the mail workers' objects.
    MailContext& Mail() { return *mail_; }

    // The end of the run, once every worker has stopped: deletes the account manager, the four stores,
    // the mail-client detection, the address book and the two certificate stores; then closes the log
    // ("CLOSED: " alone first while the agreement is still unanswered) and deletes the settings object.
    // Nothing throws: a failure is logged when the log still takes lines, and the steps after it run.
    void Release() noexcept;

private:
    void CreateStores(const LanguageStep& applyLanguage);
    // The accounts' key pairs, opened with the session's password.
    void OpenAccountKeys() noexcept;
    void DeleteObjects() noexcept;
    void CloseLog() noexcept;

    // Declared first, so that it is released last.
    std::unique_ptr<RunLock> runLock_;
    HttpClient http_;
    std::unique_ptr<TParameters> parameters_;
    std::unique_ptr<TCertManager> masterStore_;
    std::unique_ptr<MasterSessionSigner> sessionSigner_;
    std::unique_ptr<TCertManager> accountStore_;
    std::unique_ptr<TAddressBook> addressBook_;
    std::unique_ptr<AccountManagement> accounts_;
    std::unique_ptr<TInboxEmailMan> inbox_;
    std::unique_ptr<TLaterEmailMan> laterQueue_;
    std::unique_ptr<TSentEmailMan> sentMails_;
    std::unique_ptr<TDraftsEmailMan> drafts_;
    std::unique_ptr<TEmailBoxManager> mailClient_;
    std::unique_ptr<MailContext> mail_;
};

}  // namespace juv
