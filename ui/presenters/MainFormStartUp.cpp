/*
 * Runs the main window's start once. With no settings file it shows the installation; otherwise it
 * shows the password prompt and, after a login, loads the accounts, keeps the certificates up to
 * date and lists the mails. A first run then shows the agreement and the first account, and the
 * workers start last. Each step that can fail goes through Attempt, which logs and shows the
 * exception's text and lets the start go on. A renewed account certificate passes through a
 * pending-mails file in the account store's folder, so one left unmailed is still there at the
 * next start.
 */
#include "ui/presenters/MainFormStartUp.h"

#include <exception>
#include <filesystem>

#include "pki/InfoCert.h"
#include "pki/PendingCertificateMails.h"
#include "platform/ConnectivityProbe.h"
#include "platform/Exception.h"
#include "ui/presenters/LicencePresenter.h"

namespace juv {

namespace {

bool FileExists(const std::string& path) {
    std::error_code error;
    // The error_code overload makes a path that cannot be checked count as missing instead of
    // throwing.
    return std::filesystem::exists(path, error);
}

// The addresses of the address book in its order, but the one given.
std::vector<std::string> RecipientsBut(TAddressBook& book, const std::string& own) {
    std::vector<std::string> recipients;
    for (int32_t index = 0; index < book.GetCount(); ++index) {
        const std::unique_ptr<TContact> contact = book.GetContact(index);
        // Null contacts are skipped; the address comparison is exact, so a copy of the own address
        // that differs only in case is kept.
        if (contact != nullptr && contact->GetEmailAddress() != own) recipients.push_back(contact->GetEmailAddress());
    }
    return recipients;
}

// The list of unmailed certificates could not be written: reported, and the start goes on with the list
// it holds in memory.
void ThrowIfNotKept(std::error_code error) {
    // An empty error code means the file was written, and nothing is thrown.
    if (error) throw CertificateError(std::string(kPendingCertificateMailsFile) + ": " + error.message());
}

}  // namespace

template <class Step>
void MainFormStartUp::Attempt(Step&& step) {
    // Only exceptions derived from std::exception are caught here; anything else leaves the start.
    try {
        step();
    } catch (const std::exception& failure) {
        objects_.Parameters().Log(failure.what());
        userDialogs_.ShowMessage(failure.what());
    }
}

void MainFormStartUp::Run() {
    if (started_) return;
    started_ = true;
    TParameters& parameters = objects_.Parameters();
    // The settings file's absence is what decides that an installation is needed.
    if (!FileExists(parameters.GetSettingsFile()))
        Install();
    else
        PromptAndLoad();
    // installFinished_ stays true when Install did not run, so a normal start reaches the
    // first-run path whenever the parameters ask for it.
    if (parameters.IsFirstRun() && parameters.IsFirstShowPending() && installFinished_) CompleteFirstRun();
    parameters.SetFirstShowPending(false);
    workers_.Start(Worker::SendLaterMails);
    workers_.Start(Worker::ThreadUpdate);
}

void MainFormStartUp::Install() {
    // The installation writes the settings file last, only once everything else is in place.
    dialogs_.ShowModal(Dialog::Install);
    installFinished_ = FileExists(objects_.Parameters().GetSettingsFile());
    // TerminateApplication only asks for the end, so Run still goes on to its end and starts its
    // two workers.
    if (!installFinished_) view_.TerminateApplication();
}

void MainFormStartUp::PromptAndLoad() {
    TParameters& parameters = objects_.Parameters();
    dialogs_.ShowModal(Dialog::EnterPassword);
    parameters.LoadSession();
    // Without a login nothing is loaded and neither CheckNewEmail nor PasswordThread starts; Run
    // still starts its own two workers.
    if (!parameters.IsLoggedIn()) return;
    // The upkeep mails renewed certificates through the accounts' servers.
    Attempt([this] { LoadAccounts(); });
    Attempt([this] { SignAndSendOwnCertificates(); });
    // The bar is reset before the listing, whose account progress also goes to it.
    view_.SetProgress(0);
    Attempt([this] { LoadAccountsAndMailList(); });
    // Newest first on every path, the offline listing's store order too.
    if (MailViewPresenter* mail = view_.MailViewHandlers()) mail->ClickDateTwice();
    ShowAccounts();
    workers_.Start(Worker::CheckNewEmail);
    workers_.Start(Worker::PasswordThread);
}

void MainFormStartUp::CompleteFirstRun() {
    // A SettingsError from the agreement is not caught here: it leaves Run before the first-show
    // flag is cleared and before the workers start.
    ShowLicenceAgreement();
    if (objects_.Parameters().IsFirstRun()) return;  // refused: the window is closing
    workers_.Start(Worker::PasswordThread);
    workers_.Start(Worker::CheckNewEmail);
    Attempt([this] { view_.ShowAddAccount(); });
    ShowAccounts();
}

void MainFormStartUp::ShowAccounts() {
    MailViewPresenter* mail = view_.MailViewHandlers();
    if (mail == nullptr) return;
    Attempt([mail] {
        mail->UpdatePagingButtons();
        mail->FillAccountsTree();
    });
}

void MainFormStartUp::ShowLicenceAgreement() {
    TParameters& parameters = objects_.Parameters();
    view_.ShowLicenceChoices(true);
    // Only kLicenceAccepted counts as acceptance; any other result of the dialog is a refusal.
    const bool accepted = dialogs_.ShowModal(Dialog::Licence) == kLicenceAccepted;
    view_.ShowLicenceChoices(false);
    parameters.SetAgreementAnswer(accepted);
    // The answer is recorded before the window is asked to close, and the parameters' error is
    // checked in either case.
    if (!accepted) view_.CloseWindow();
    if (parameters.GetError() != 0) {
        parameters.Log(parameters.GetErrorMessage());
        throw SettingsError(parameters.GetErrorMessage());
    }
}

void MainFormStartUp::LoadAccounts() {
    TParameters& parameters = objects_.Parameters();
    AccountManagement& accounts = objects_.Accounts();
    accounts.LoadAccounts(true, "", parameters.GetSessionPassword().get(), parameters.GetSalt());
    // The load reports failure through its error code rather than by throwing, so the code is
    // checked here.
    if (accounts.GetLastError() != 0) {
        parameters.Log(accounts.GetErrorMessage());
        throw MailError(accounts.GetErrorMessage());
    }
}

void MainFormStartUp::LoadAccountsAndMailList() {
    LoadAccounts();
    AccountManagement& accounts = objects_.Accounts();
    // With no account, nothing becomes current and nothing is listed.
    if (accounts.GetCount() < 1) return;
    accounts.SetCurrentAccount(accounts.GetAccount(0)->GetAddress());
    if (accounts.GetLastError() != 0) {
        objects_.Parameters().Log(accounts.GetErrorMessage());
        throw MailError(accounts.GetErrorMessage());
    }
    if (MailViewPresenter* mail = view_.MailViewHandlers()) mail->ListAllAccounts(objects_.Http());
}

void MainFormStartUp::SignAndSendOwnCertificates() {
    TParameters& parameters = objects_.Parameters();
    const Wiped<std::string> password = parameters.GetSessionPassword();
    const std::string salt = parameters.GetSalt();
    TCertManager& accountStore = objects_.AccountStore();
    // The file name is appended to the store's folder with no separator added.
    PendingCertificateMails unmailed(accountStore.GetCertFolder() + std::string(kPendingCertificateMailsFile));
    for (TCertManager* store : {&objects_.MasterStore(), &accountStore}) {
        const auto renewed = store->CheckOwnCertificates(password.get(), salt);
        // Attempt is used only to log and show the store's message; the loop goes on to the other
        // store.
        if (!renewed) Attempt([store] { throw CertificateError(store->GetErrorMessage()); });
        // Only renewals from the account store are queued for mailing; the master store's renewals
        // are only sent for signature.
        if (renewed && store == &accountStore) Attempt([&] { ThrowIfNotKept(unmailed.Add(*renewed)); });
    }
    // Unsigned and unmailed certificates wait for the next online start.
    if (!CheckInternetConnection()) return;
    RequestSignatures(objects_.MasterStore(), "SIGJUV");
    RequestSignatures(accountStore, "SIGMAI");
    MailRenewedCertificates(unmailed);
}

void MainFormStartUp::RequestSignatures(TCertManager& store, const std::string& word) {
    const std::string request = word + objects_.Parameters().GetMachineId();
    for (int32_t position = 0; position < store.GetCount(); ++position) {
        std::unique_ptr<TCertificate> certificate = store.GetCertificateAt(position);
        if (certificate == nullptr) continue;
        const TInfoCert& info = certificate->GetInfoCert();
        if (info.GetAuthorityType() == kSignedByRoot) continue;
        const int32_t own = store.GetOwnIndexByEmail(info.GetEmail());
        // Only the certificate at this position that is the store's own certificate for its email
        // address, with the same UID, is sent.
        if (own < 0 || store.GetUID(own) != info.GetId()) continue;
        // Each request is its own attempt, so one refusal does not stop the rest.
        Attempt([&] {
            if (store.RequestSignature(*certificate, request, objects_.Http()) != 0)
                throw CertificateError(store.GetErrorMessage());
        });
    }
}

void MainFormStartUp::MailRenewedCertificates(PendingCertificateMails& unmailed) {
    TCertManager& store = objects_.AccountStore();
    // The addresses are copied first, because Remove changes the list while the loop runs.
    const std::vector<std::string> addresses = unmailed.Addresses();
    for (const std::string& address : addresses) {
        Attempt([&] {
            // A certificate deleted with its account since its renewal has no one to reach any more.
            const bool gone = store.GetOwnIndexByEmail(address) < 0 && store.GetError() == 0;
            if (!gone &&
                store.SendOwnCertificate(address, mailer_, RecipientsBut(objects_.AddressBook(), address)) != 0)
                throw CertificateError(store.GetErrorMessage());
            // Reached only after a successful send or a gone account; a throw above keeps the
            // address for the next start.
            ThrowIfNotKept(unmailed.Remove(address));
        });
    }
}

void MainFormStartUp::FormDestroy(const std::function<void()>& dropPendingJobs) noexcept {
    // The workers stop first, so none of them still uses the objects or posts jobs while these go.
    workers_.StopAll();
    try {
        dropPendingJobs();
    } catch (...) {  // the objects must still go and the log close
    }
    // The objects are released even when dropping the jobs threw.
    objects_.Release();
}

}  // namespace juv
