#include "ui/presenters/InstallPresenter.h"

#include <filesystem>
#include <system_error>

#include "pki/PasswordRecovery.h"
#include "services/Language.h"
#include "services/OperationTrace.h"
#include "ui/presenters/LogAndRaise.h"

namespace juv {

namespace {

constexpr int kTraceInstall = 139;
// The master identity: a machine (type 1) that encrypts and signs (rights 2) with Ed25519 (0), not
// signed by anyone yet.
constexpr int32_t kMachineType = 1;
constexpr int32_t kEncryptAndSign = 2;
constexpr int32_t kEd25519 = 0;
constexpr uint8_t kNotSelfSigned = 0;

}  // namespace

InstallTexts InstallPresenter::Texts() const {
    const TLanguage& language = CurrentLanguage();
    return {{language.Get(Text::welcome), " ", " ", language.Get(Text::needSomeInformation)},
            language.Get(Text::enterPasswordNotStored),
            language.Get(Text::confirmPassword),
            language.Get(Text::emailAddressLabel),
            language.Get(Text::selectLanguage),
            {language.Get(Text::languageEnglish), language.Get(Text::languageFrench)}};
}

void InstallPresenter::FormCreate() { view_.ShowMatch({}); }

void InstallPresenter::FormShow() {
    view_.ShowTexts(Texts(), kLanguageEnglish);
    view_.SetCaption(std::string(kInstallCaption));
}

void InstallPresenter::ComboBoxLanguageChange() {
    const int chosen = view_.LanguageIndex();
    CurrentLanguage().SetLanguage(chosen);
    view_.ShowTexts(Texts(), chosen);
}

void InstallPresenter::EditRepeatPasswordChange() {
    view_.ShowMatch(JudgeMatch(view_.PasswordText(), view_.RepeatPasswordText()));
}

void InstallPresenter::Done(InstallStep step) const {
    if (observer_) observer_(step);
}

void InstallPresenter::ButtonOKClick() {
    TParameters& parameters = services_.parameters;
    OperationTrace trace(parameters, kTraceInstall);
    const std::string password = view_.PasswordText();
    RefuseMismatch(parameters, password, view_.RepeatPasswordText());
    const std::string email = view_.EmailText();
    if (email.empty()) LogAndRaise(parameters, CurrentLanguage().Get(Text::enterEmailAddress));
    RefuseUnsafePassword(parameters, password);
    Install(password, email);
    installFinished_ = true;
    trace.End();
    view_.CloseForm();
}

void InstallPresenter::Install(const std::string& password, const std::string& email) {
    TParameters& parameters = services_.parameters;
    const std::string salt = parameters.GetSalt();
    const std::string machineId = parameters.GetMachineId();
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
    // Without the settings file nothing is installed: the files there were left by an installation
    // killed before it, under its own password.
    std::error_code error;
    const bool installed = std::filesystem::exists(parameters.GetSettingsFile(), error);
    if (!installed) RemoveUnfinishedInstallation();
    try {
        InstallFiles(password, email, salt, machineId);
    } catch (...) {
        if (!installed) TakeBack();
        throw;
    }
}

void InstallPresenter::InstallFiles(const std::string& password, const std::string& email, const std::string& salt,
                                    const std::string& machineId) {
    TParameters& parameters = services_.parameters;
    TCertManager& store = services_.masterStore;
    // The maker's server first: without it nothing else is written.
    WriteRecoveryFile(parameters, store, password, services_.client);
    Done(InstallStep::RecoveryFile);
    if (store.CreateOwnCertificate(machineId, "", email, kMachineType, kEncryptAndSign, kEd25519, kNotSelfSigned,
                                   password, salt) != 0)
        LogAndRaise(parameters, store.GetErrorMessage());
    Done(InstallStep::MasterIdentity);
    services_.accounts.CreateEmpty(password, salt);
    Done(InstallStep::AccountsFile);
    // Last of the files, each already on the disk: from now on the program is installed.
    parameters.CreateSettingsFile(password, view_.LanguageIndex(), email, email);
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
    Done(InstallStep::SettingsFile);
    parameters.CreateSession(password, 0);
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
    Done(InstallStep::Session);
}

void InstallPresenter::TakeBack() noexcept {
    // The settings file first: whatever a kill leaves after it, the next installation removes.
    std::error_code ignored;
    std::filesystem::remove(services_.parameters.GetSettingsFile(), ignored);
    try {
        RemoveUnfinishedInstallation();
    } catch (...) {  // the failure that stopped the installation is the one to report
    }
}

void InstallPresenter::RemoveUnfinishedInstallation() {
    TParameters& parameters = services_.parameters;
    TCertManager& store = services_.masterStore;
    // Without the settings file no hash names their password: the identity (its rows, then its files),
    // the accounts file and the recovery file are the leftovers of an installation that did not end.
    if (store.RemoveOwnCertificates() != 0) LogAndRaise(parameters, store.GetErrorMessage());
    services_.accounts.Remove();
    std::error_code ignored;
    std::filesystem::remove(parameters.GetParametersDir() + std::string(kRecoveryFileName), ignored);
}

void InstallPresenter::FormClose() {
    std::error_code error;
    if (!std::filesystem::exists(services_.parameters.GetSettingsFile(), error)) view_.TerminateApplication();
}

}  // namespace juv
