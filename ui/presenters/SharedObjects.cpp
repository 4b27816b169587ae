#include "ui/presenters/SharedObjects.h"

#include <exception>
#include <filesystem>
#include <string>

#include "crypto/SecureMemory.h"
#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "platform/RunLock.h"
#include "services/Language.h"
#include "ui/presenters/InstallationRecord.h"
#include "ui/presenters/PasswordReprotection.h"

namespace juv {

namespace {

std::unique_ptr<TCertManager> OpenStore(TParameters& parameters, const HttpClient& client, const std::string& table,
                                        const std::string& folder, const std::string& archive) {
    const std::string data = GetAppDataRoot() + "/JUV";
    auto store = std::make_unique<TCertManager>(table, client, data + "/" + folder + "/", data + "/" + archive + "/",
                                                parameters, parameters);
    if (store->GetError() != 0) {
        parameters.Log(store->GetErrorMessage());
        throw CertificateError(store->GetErrorMessage());
    }
    return store;
}

// Runs one step of the end of the run; its failure goes to the log, so that the next step still runs.
template <class Step>
void Settle(TParameters* parameters, Step&& step) noexcept {
    try {
        step();
    } catch (const std::exception& failure) {
        if (parameters == nullptr) return;
        try {
            parameters->Log(failure.what());
        } catch (...) {  // a log that cannot take the line has nothing left to tell
        }
    } catch (...) {}
}

}  // namespace

std::unique_ptr<RunLock> TakeRunLock() {
    std::unique_ptr<RunLock> lock;
    try {
        lock = RunLock::TakeWithDataFolder(GetAppDataRoot());
    } catch (const DataFolderError&) {
        throw SettingsError("Unable to create the installation directory");
    }
    if (!lock) {
        CurrentLanguage().SetLanguage(TParameters::StoredLanguage());
        throw SettingsError(CurrentLanguage().Get(Text::alreadyRunning));
    }
    RecoverReprotection();
    RecoverInstallation();
    return lock;
}

void ApplyStartLanguage(TParameters& parameters) {
    if (parameters.IsFirstRun())
        CurrentLanguage().SetLanguage(kLanguageEnglish);
    else
        parameters.GetLanguage();
}

SharedObjects::SharedObjects(const LanguageStep& applyLanguage) {
    runLock_ = TakeRunLock();
    parameters_ = std::make_unique<TParameters>();
    AppParameters = parameters_.get();
    try {
        CreateStores(applyLanguage);
    } catch (...) {
        Release();
        throw;
    }
}

SharedObjects::~SharedObjects() { Release(); }

void SharedObjects::CreateStores(const LanguageStep& applyLanguage) {
    parameters_->OpenLog();
    parameters_->LogOpened();
    parameters_->EnsureSalt();
    applyLanguage(*parameters_);
    masterStore_ = OpenStore(*parameters_, http_, "JUVCert", "JUVCert", "JUVArchives");
    sessionSigner_ = std::make_unique<MasterSessionSigner>(*masterStore_, *parameters_);
    parameters_->SetSessionSigner(sessionSigner_.get());
    accountStore_ = OpenStore(*parameters_, http_, "MailsCert", "MailsCert", "MailsArchives");
    addressBook_ = std::make_unique<TAddressBook>(*parameters_);
    accounts_ = std::make_unique<AccountManagement>(parameters_->GetParametersDir(), *masterStore_, *parameters_);
    inbox_ = std::make_unique<TInboxEmailMan>(*parameters_, *accountStore_);
    laterQueue_ = std::make_unique<TLaterEmailMan>(*parameters_);
    // This run holds the data root's lock: a claim on a queued mail is a killed run's.
    laterQueue_->ReleaseClaims();
    sentMails_ = std::make_unique<TSentEmailMan>(*parameters_, *accountStore_);
    drafts_ = std::make_unique<TDraftsEmailMan>(*parameters_, *accountStore_);
    mailClient_ = std::make_unique<TEmailBoxManager>(*parameters_);
    mail_ = std::make_unique<MailContext>(
        MailContext{*parameters_, *accounts_, *accountStore_, *addressBook_, *inbox_, *sentMails_, *drafts_});
    // The private keys opened in a password session live as long as it does; the accounts' are opened
    // with it, so that the first listing derives no key.
    parameters_->SetSessionEndListener([this] {
        masterStore_->ForgetOpenedKeys();
        accountStore_->ForgetOpenedKeys();
    });
    parameters_->SetSessionOpenListener([this] { OpenAccountKeys(); });
    // Every start asks for the master password: a session file an earlier run left is no session.
    std::error_code ignored;
    std::filesystem::remove(parameters_->GetSessionFile(), ignored);
}

// A key pair that does not open here opens, or reports why not, at its first use.
void SharedObjects::OpenAccountKeys() noexcept {
    try {
        const std::string salt = parameters_->GetSalt();
        accountStore_->OpenEveryOwnKeyPair(parameters_->GetSessionPassword().get(), salt);
    } catch (const std::exception&) {}
}

void SharedObjects::Release() noexcept {
    if (parameters_ == nullptr) return;
    DeleteObjects();
    CloseLog();
    if (AppParameters == parameters_.get()) AppParameters = nullptr;
    parameters_.reset();
}

void SharedObjects::DeleteObjects() noexcept {
    TParameters* log = parameters_.get();
    parameters_->SetSessionEndListener({});
    parameters_->SetSessionOpenListener({});
    mail_.reset();
    Settle(log, [this] { accounts_.reset(); });
    Settle(log, [this] { sentMails_.reset(); });
    Settle(log, [this] { drafts_.reset(); });
    Settle(log, [this] { inbox_.reset(); });
    Settle(log, [this] { laterQueue_.reset(); });
    Settle(log, [this] { mailClient_.reset(); });
    Settle(log, [this] { addressBook_.reset(); });
    Settle(log, [this] { accountStore_.reset(); });
    // The session's signer reads the master store; the log's closing ends the session without it.
    parameters_->SetSessionSigner(nullptr);
    Settle(log, [this] { sessionSigner_.reset(); });
    Settle(log, [this] { masterStore_.reset(); });
}

void SharedObjects::CloseLog() noexcept {
    TParameters& parameters = *parameters_;
    // The agreement unanswered in this run: the log says the run closed without it.
    Settle(&parameters, [&parameters] {
        if (parameters.IsFirstRun()) parameters.Log(CurrentLanguage().Get(Text::logClosed));
    });
    Settle(&parameters, [&parameters] { parameters.CloseLog(); });
    if (parameters.GetError() != 0)
        Settle(&parameters, [&parameters] { parameters.Log(parameters.GetErrorMessage()); });
}

}  // namespace juv
