// One demo user's program: the shared objects the main window makes at its start, over the user's own
// data root, and the steps a newcomer would take through the dialogs, played by their presenters.
// The program is single-user, so each user's data lives under a folder of its own; the process works
// for one user at a time, as a run of that data root: it holds the root's lock while it lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DemoPeers.h"
#include "HeadlessViews.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/EmailBoxManagement.h"
#include "mail/EmailStores.h"
#include "pki/CertManagement.h"
#include "pki/MasterSessionSigner.h"
#include "platform/HttpClient.h"
#include "platform/RunLock.h"
#include "services/Parameters.h"
#include "testing/UnattendedDialogs.h"
#include "ui/presenters/AccountServices.h"
#include "ui/presenters/MailViewPresenter.h"
#include "ui/presenters/ManagedAccountsFile.h"

namespace juvdemo {

// What the reading pane showed of a mail, and the names of its attached files saved.
struct ReadMail {
    std::string from;
    std::string subject;
    std::vector<std::string> body;
    std::vector<std::string> saved;
};

// XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR of the user whose folder it is, made 0700; the
// program's data folder under them, made too.
std::string PointDataRootAt(const std::string& userFolder);

class DemoUser {
public:
    // The user's folder holds the data root; the mailbox is the user's account on the peers. While the
    // user's window (or another program) runs over it, throws its text (alreadyRunning) and touches
    // nothing.
    DemoUser(const std::string& userFolder, DemoMailbox mailbox, juv::MailTimeouts timeouts);
    ~DemoUser();
    DemoUser(const DemoUser&) = delete;
    DemoUser& operator=(const DemoUser&) = delete;

    // The installation dialog with the master password and the user's address, then the agreement.
    void Install(const std::string& password);
    // A later start: the password prompt's session, then the accounts file.
    void Login(const std::string& password);
    // The add-account dialog's second page with the peers' servers; a certificate generated and
    // signed through "SIGMAI".
    void AddAccount(const DemoPeers& peers);
    // The modify dialog's road, when the peers now listen on other ports than the account holds.
    void FollowPeers(const DemoPeers& peers);
    void MailCertificateTo(const std::string& address);
    // The main window's click on the account's INBOX, online: the synchronisation, which imports the
    // certificates received by mail. The number of mails listed.
    size_t Synchronise();
    bool HoldsCertificateOf(const std::string& address);
    // As the compose dialog sends: the mail and its attached files encrypted for the recipient and the
    // sender, sent through the account's SMTP server and filed among the sent mails.
    void Send(const std::string& to, const std::string& subject, const std::vector<std::string>& lines,
              const std::vector<std::string>& files = {});
    // The synchronisation, then the newest mail of INBOX opened in the reading pane and each of its
    // attached files saved into the folder through the save-or-open dialog.
    ReadMail ReadNewest(const std::string& saveFolder);

    // What the main window is built over.
    juv::TParameters& Parameters() { return *parameters_; }
    juv::MailContext& Context() { return context_; }

private:
    // Online, as the window is when the user opens the INBOX.
    void ClickInbox(juv::MailViewPresenter& presenter);
    juv::AccountServices AccountServices();

    // First: every object below reads the data root when it is made, once its lock is held.
    std::string dataFolder_;
    std::unique_ptr<juv::RunLock> run_;
    DemoMailbox mailbox_;
    juv::MailTimeouts timeouts_;
    juv::HttpClient client_;
    std::unique_ptr<juv::TParameters> parameters_;
    std::unique_ptr<juv::TCertManager> master_;
    std::unique_ptr<juv::TCertManager> store_;
    juv::MasterSessionSigner signer_;
    juv::AccountManagement accounts_;
    juv::ManagedAccountsFile accountsFile_;
    juv::TAddressBook addressBook_;
    juv::TEmailBoxManager mailClient_;
    juv::TInboxEmailMan inbox_;
    juv::TSentEmailMan sent_;
    juv::TDraftsEmailMan drafts_;
    juv::MailContext context_;
    juvtest::UnattendedDialogs dialogs_;
};

}  // namespace juvdemo
