/*
 * Builds one run of the program and ends it. The constructor's initialisers build the services
 * from the shared objects. Its body then empties the folders a killed run left, and makes the main
 * window, the dialogs, the updater, the worker factories and the start-up, each after what it
 * takes. Run shows the window, spins the message loop and calls End. End works only once, guarded
 * by ended_, so the destructor after Run does nothing more.
 */
#include "ui/ProgramRun.h"

#include <QApplication>
#include <QThread>

#include <exception>

#include "mail/CheckNewEmailThread.h"
#include "mail/SendLater.h"
#include "platform/ConnectivityProbe.h"
#include "platform/PrivateTemp.h"
#include "services/PasswordThread.h"
#include "ui/DemoWindowPlacement.h"

namespace juv {

namespace {

// Passed as a function rather than a value, so the window, the compose form and the update worker
// each probe the connection when they ask.
bool Online() { return CheckInternetConnection(); }

}  // namespace

// Members are built in the header's declaration order, not this list's. mailer_ and accountsFile_
// are declared before the services that take them, so they exist first. The search services'
// lambda keeps a reference to the parameters and reads the salt at each call.
ProgramRun::ProgramRun(SharedObjects& objects, const StyleManager& styles, UserDialogs& userDialogs,
                       DesktopShell& shell, std::chrono::milliseconds firstUpdateCheck)
    : objects_(objects),
      userDialogs_(userDialogs),
      shell_(shell),
      mailer_(objects.Accounts(), objects.Parameters(), objects.Parameters()),
      accountsFile_(objects.Accounts(), objects.Parameters()),
      accountServices_{objects.Parameters(),
                       objects.Accounts(),
                       objects.AddressBook(),
                       objects.AccountStore(),
                       objects.MailClient(),
                       objects.Http(),
                       {}},
      certificateServices_{objects.Parameters(), objects.AccountStore(), objects.AddressBook(),
                           objects.Accounts(),   objects.Http(),         mailer_,
                           objects.MailClient()},
      passwordServices_{objects.Parameters(), objects.MasterStore(), objects.AccountStore(), objects.Http(),
                        accountsFile_},
      searchServices_{objects.Parameters(),
                      objects.Accounts(),
                      objects.AccountStore(),
                      objects.SentMails(),
                      userDialogs,
                      [&parameters = objects.Parameters()] { return parameters.GetSalt(); }} {
    // Plain files an earlier run left, killed before its end.
    EmptyPrivateFolders(objects_.Lock());
    TParameters& parameters = objects.Parameters();
    window_ = std::make_unique<TMainForm>(parameters, dialogs_, userDialogs, shell);
    // Needs window_, since the dialogs' host is given the window. It returns the prompt the
    // password worker's factory captures.
    PasswordPrompt& prompt = CreateDialogs(styles);
    window_->AttachMail(objects.Mail(), Online);
    window_->Presenter().SetDownloadClient(httpProgress_, dispatcher_);
    // The updater ends the program through the window, which already exists here.
    updater_ = std::make_unique<TDownUpd>(objects.MasterStore().GetAuthorityClient(), objects.Http(), userDialogs,
                                          shell, parameters, [this] { window_->TerminateApplication(); });
    // Runs after updater_ and the prompt exist, because the factories capture them. No worker is
    // built until the workers are asked for one.
    SetWorkerFactories(prompt, firstUpdateCheck);
    // Takes the workers with their factories already set.
    startUp_ = std::make_unique<MainFormStartUp>(objects, workers_, *window_, dialogs_, userDialogs, mailer_);
    window_->SetStartUp([this] { startUp_->Run(); });
    window_->SetOnClosed([this] { CloseOtherWindows(); });
}

// After Run has called End, ended_ makes this call do nothing.
ProgramRun::~ProgramRun() { End(); }

void ProgramRun::Run() {
    ShowMainWindow(*window_);
    QApplication::exec();
    End();
}

void ProgramRun::CloseOtherWindows() {
    // A window left open (the address book, the recovery address) would keep the loop running.
    QApplication::closeAllWindows();
    // Outside any loop, exit would make the next one return at once.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

PasswordPrompt& ProgramRun::CreateDialogs(const StyleManager& styles) {
    // Once the window exists, each stage after those it takes from; the host deletes them in reverse.
    dialogs_.SetMainWindow(*window_);
    dialogs_.CreateSmallForms(objects_.Parameters(), styles, userDialogs_, shell_);
    // The certificate forms come before the account and compose forms, which take their import and
    // address-list parts.
    const CertificateForms certificates = dialogs_.CreateCertificateForms(certificateServices_, userDialogs_);
    AddAccountPresenter& addAccount = dialogs_.CreateAccountForms(accountServices_, certificates.import, userDialogs_);
    PasswordPrompt& prompt = dialogs_.CreatePasswordForms(passwordServices_, *window_, userDialogs_);
    dialogs_.CreateSearchForm(searchServices_, *window_->SearchBox1);
    dialogs_.CreateComposeForm(
        ComposeServices{objects_.Mail(), objects_.LaterQueue(), dialogs_, certificates.addressList, Online},
        userDialogs_);
    MainFormPresenter& menu = window_->Presenter();
    menu.SetAccountDialogs(addAccount, objects_.Accounts());
    menu.SetCertificateDialogs(certificates.addressList, objects_.Accounts());
    return prompt;
}

void ProgramRun::SetWorkerFactories(PasswordPrompt& prompt, std::chrono::milliseconds firstUpdateCheck) {
    TParameters& parameters = objects_.Parameters();
    // Each call builds a fresh worker. The captured this, parameters and prompt must still exist
    // whenever a worker is made.
    workers_.SetFactory(Worker::PasswordThread, [this, &parameters, &prompt] {
        return std::make_unique<WorkerOf<PasswordThread>>(
            std::make_unique<PasswordThread>(parameters, prompt, dispatcher_, true));
    });
    workers_.SetFactory(Worker::CheckNewEmail, [this] {
        return std::make_unique<WorkerOf<CheckNewEmail>>(
            std::make_unique<CheckNewEmail>(objects_.Mail(), *window_, dispatcher_, true));
    });
    workers_.SetFactory(Worker::SendLaterMails, [this] {
        return std::make_unique<WorkerOf<SendLaterMails>>(
            std::make_unique<SendLaterMails>(objects_.Mail(), objects_.LaterQueue(), dispatcher_, true));
    });
    workers_.SetFactory(Worker::ThreadUpdate, [this, firstUpdateCheck] {
        return std::make_unique<WorkerOf<ThreadUpdate>>(std::make_unique<ThreadUpdate>(
            *updater_, httpProgress_, userDialogs_, Online, dispatcher_, true, firstUpdateCheck));
    });
}

void ProgramRun::End() noexcept {
    // ended_ is set before any work, so a second call returns at once even while the first is in
    // progress.
    if (ended_) return;
    ended_ = true;
    // The callback closes the dispatcher first, so no queued job reaches the window, and only then
    // detaches the window's mail view.
    startUp_->FormDestroy([this] {
        dispatcher_.Close();
        // The mail view lets go of the account manager before it is deleted.
        window_->DetachMail();
    });
    // Emptied again at the end, so that no plain file of this run outlives it.
    EmptyPrivateFolders(objects_.Lock());
}

}  // namespace juv
