// The main window's start-up sequence, run once per run from the event loop after its first show: the
// installation or the password prompt, the agreement and the first account at a first run, the
// certificate upkeep, the accounts and the first mail list, and the workers; and the end of the run,
// which stops the workers before the shared objects go. A failing certificate, account or listing is
// logged and shown, and the start goes on, so that every worker runs (the password session's among
// them).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pki/CertificateMailer.h"
#include "pki/PendingCertificateMails.h"
#include "ui/presenters/DialogHost.h"
#include "ui/presenters/MailViewPresenter.h"
#include "ui/presenters/MainFormWorkers.h"
#include "ui/presenters/SharedObjects.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

// What the start-up needs of the main window.
class StartUpView {
public:
    virtual ~StartUpView() = default;
    // Asks the program to end once control is back in the event loop.
    virtual void TerminateApplication() = 0;
    // Closes the main window, which ends the program.
    virtual void CloseWindow() = 0;
    virtual void SetProgress(int position) = 0;
    // The agreement's Accept and Refuse buttons shown (at the first run) or hidden.
    virtual void ShowLicenceChoices(bool visible) = 0;
    // The add-account dialog, modally, for adding.
    virtual void ShowAddAccount() = 0;
    // The accounts tree and the mail list; null while the window has no mail objects.
    virtual MailViewPresenter* MailViewHandlers() = 0;
};

class MainFormStartUp {
public:
    // Every reference must outlive the object; the mailer sends the renewed account certificates.
    MainFormStartUp(SharedObjects& objects, MainFormWorkers& workers, StartUpView& view, DialogHost& dialogs,
                    UserDialogs& userDialogs, CertificateMailer& mailer)
        : objects_(objects),
          workers_(workers),
          view_(view),
          dialogs_(dialogs),
          userDialogs_(userDialogs),
          mailer_(mailer) {}

    // The start-up sequence; a second call does nothing.
    void Run();
    // At the first run: the agreement with Accept and Refuse; a refusal closes the main window.
    void ShowLicenceAgreement();
    // In each certificate store, the own certificates judged no longer valid are renewed; online, every
    // own certificate not signed by the authority is sent for signature ("SIGJUV", "SIGMAI" + the
    // machine identifier), and each renewed account certificate, once signed, is mailed to every
    // address-book contact but its own address. A renewed account certificate that could not be mailed
    // (offline, or the mailing failed) is kept on disk and mailed at the next start with the network.
    void SignAndSendOwnCertificates();
    // Loads the accounts under the session's password, makes the first one current and lists the mails
    // (online every account synchronised, offline the local inboxes).
    void LoadAccountsAndMailList();
    // The end of the run: the workers stopped in order and waited for, then the shared objects deleted
    // and the log closed. The workers' jobs still waiting for the user-interface thread are dropped
    // (dropPendingJobs) once the workers have ended and before the objects they use go. Nothing throws.
    void FormDestroy(const std::function<void()>& dropPendingJobs) noexcept;

private:
    void Install();
    void PromptAndLoad();
    void CompleteFirstRun();
    void LoadAccounts();
    // The paging buttons and the accounts tree, whatever the listing before them did.
    void ShowAccounts();
    void RequestSignatures(TCertManager& store, const std::string& word);
    // Mails each certificate waiting and takes it off the list; a failed one waits for the next start.
    void MailRenewedCertificates(PendingCertificateMails& unmailed);
    // Runs one step of the start; a failure is logged and shown, and the start goes on.
    template <class Step>
    void Attempt(Step&& step);

    SharedObjects& objects_;
    MainFormWorkers& workers_;
    StartUpView& view_;
    DialogHost& dialogs_;
    UserDialogs& userDialogs_;
    CertificateMailer& mailer_;
    bool started_ = false;
    bool installFinished_ = true;
};

}  // namespace juv
