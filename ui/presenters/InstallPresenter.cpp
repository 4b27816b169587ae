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

// What an unfinished installation takes back, last first; dismissed once it is complete.
class Rollback {
public:
    Rollback() = default;
    Rollback(const Rollback&) = delete;
    Rollback& operator=(const Rollback&) = delete;
    ~Rollback() {
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            try {
                (*step)();
            } catch (...) {  // the failure that started the rollback is the one to report
            }
        }
    }
    void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void Dismiss() { steps_.clear(); }

private:
    std::vector<std::function<void()>> steps_;
};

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
    TCertManager& store = services_.masterStore;
    const std::string salt = parameters.GetSalt();
    const std::string machineId = parameters.GetMachineId();
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
    Rollback rollback;
    // The maker's server first: without it nothing else is written.
    WriteRecoveryFile(parameters, store, password, services_.client);
    Done(InstallStep::RecoveryFile);
    if (store.CreateOwnCertificate(machineId, "", email, kMachineType, kEncryptAndSign, kEd25519, kNotSelfSigned,
                                   password, salt) != 0)
        LogAndRaise(parameters, store.GetErrorMessage());
    // Left behind, it would be the address's identity for the next installation's password.
    rollback.Add([&] { store.DeleteOwnCertificate(password, email, salt); });
    Done(InstallStep::MasterIdentity);
    services_.accounts.CreateEmpty(password, salt);
    rollback.Add([this] { services_.accounts.Remove(); });
    Done(InstallStep::AccountsFile);
    parameters.CreateSettingsFile(password, view_.LanguageIndex(), email, email);
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
    rollback.Add([&parameters] {
        std::error_code error;
        std::filesystem::remove(parameters.GetSettingsFile(), error);
    });
    Done(InstallStep::SettingsFile);
    parameters.CreateSession(password, 0);
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
    Done(InstallStep::Session);
    rollback.Dismiss();
}

void InstallPresenter::FormClose() {
    std::error_code error;
    if (!std::filesystem::exists(services_.parameters.GetSettingsFile(), error)) view_.TerminateApplication();
}

}  // namespace juv
