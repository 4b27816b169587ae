/*
 * Presents the installation dialog and runs the installation. Each step is checked in turn; any
 * failure is logged and thrown through LogAndRaise, and the dialog stays open. The recovery
 * certificate is downloaded first. Only then is an InstallationRecord created, listing the earlier
 * own identities and the dated copies to keep. The new files are staged and sealed, the copies
 * linked, the master identity replaced, and the staged files committed. The record then decides
 * whether cleanup rolls the work forward or back. The observers hear each InstallStep after it is
 * done, and an exception from an observer fails that step.
 */
#include "ui/presenters/InstallPresenter.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "pki/PasswordRecovery.h"
#include "services/ErrorManagement.h"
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
    // The two " " items put blank lines between the welcome and the request. Each language's
    // position in its list is its code, since ComboBoxLanguageChange passes the index straight to
    // SetLanguage.
    return {{language.Get(Text::welcome), " ", " ", language.Get(Text::needSomeInformation)},
            language.Get(Text::enterPasswordNotStored),
            language.Get(Text::confirmPassword),
            language.Get(Text::emailAddressLabel),
            language.Get(Text::selectLanguage),
            {language.Get(Text::languageEnglish), language.Get(Text::languageFrench)}};
}

// An empty label, so the match indicator shows nothing before any typing.
void InstallPresenter::FormCreate() { view_.ShowMatch({}); }

void InstallPresenter::FormShow() {
    // English is selected at every show, whatever language the program last used.
    view_.ShowTexts(Texts(), kLanguageEnglish);
    view_.SetCaption(std::string(kInstallCaption));
}

void InstallPresenter::ComboBoxLanguageChange() {
    const int chosen = view_.LanguageIndex();
    CurrentLanguage().SetLanguage(chosen);
    view_.ShowTexts(Texts(), chosen);
}

void InstallPresenter::EditRepeatPasswordChange() {
    // The wiped texts live only until the end of this statement.
    view_.ShowMatch(JudgeMatch(view_.PasswordText().get(), view_.RepeatPasswordText().get()));
}

void InstallPresenter::Done(InstallStep step) const {
    if (observer_) observer_(step);
}

void InstallPresenter::ButtonOKClick() {
    TParameters& parameters = services_.parameters;
    OperationTrace trace(parameters, kTraceInstall);
    const Wiped<std::string> password = view_.PasswordText();
    // Checked in this order: a mismatch, then a missing address, then an unsafe password. The user
    // sees the first one that applies.
    RefuseMismatch(parameters, password.get(), view_.RepeatPasswordText().get());
    const std::string email = view_.EmailText();
    if (email.empty()) LogAndRaise(parameters, CurrentLanguage().Get(Text::enterEmailAddress));
    RefuseUnsafePassword(parameters, password.get());
    Install(password.get(), email);
    // Set only once Install has returned, so a throw anywhere leaves InstallFinished false.
    installFinished_ = true;
    trace.End();
    // The form closes only on success; a failure keeps it open for another attempt.
    view_.CloseForm();
}

void InstallPresenter::Install(const std::string& password, const std::string& email) {
    TParameters& parameters = services_.parameters;
    TCertManager& store = services_.masterStore;
    // Both are read before anything is written, and a parameters error stops the installation
    // while nothing has changed.
    const std::string salt = parameters.GetSalt();
    const std::string machineId = parameters.GetMachineId();
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
    // The maker's server first: until it has answered, nothing but its recovery certificate is written.
    if (const int32_t code = DownloadRecoveryKey(parameters, store, services_.client))
        LogAndRaise(parameters, GetErrorText(code));
    Done(InstallStep::RecoveryCertificate);
    std::vector<std::string> setAside;
    // The current own identities are what the commit will set aside; the record lists them so a
    // later start can tell whether the commit happened.
    if (store.GetOwnUIDs(setAside) != 0) LogAndRaise(parameters, store.GetErrorMessage());
    InstallationRecord record(std::move(setAside));
    // Begin creates the record with O_EXCL, so it fails when a record is already there.
    record.Begin();
    bool committed = false;
    try {
        Done(InstallStep::Record);
        InstallFiles(record, password, email, salt, machineId, committed);
    } catch (...) {
        try {
            // Cleans up with the state InstallFiles reached: true finishes the staged files
            // forward, false rolls them back and removes the copies.
            record.End(committed);
        } catch (...) {  // the record stays for the next start; the failure to report is the first one
        }
        throw;
    }
    // On success the record is ended as committed, so the staged files are renamed in and the
    // record is deleted.
    record.End(true);
    Done(InstallStep::Installed);
    // Says where the set-aside identities and copies are. With two places the text is the heading,
    // each place on its own line, a blank line, then the way back.
    TellSetAside(record.KeptIn(store.GetArchiveFolder()));
    // The session comes after the installation is complete, so a failure here leaves the
    // installation in place.
    parameters.CreateSession(password, 0);
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
    Done(InstallStep::Session);
}

void InstallPresenter::TellSetAside(const std::vector<std::string>& places) const {
    if (places.empty()) return;
    const TLanguage& language = CurrentLanguage();
    std::string text = language.Get(Text::earlierInstallationSetAside);
    for (const std::string& place : places) text += "\n" + place;
    text += "\n\n" + language.Get(Text::earlierInstallationWayBack);
    services_.parameters.Log(text);
    userDialogs_.ShowMessage(text);
}

void InstallPresenter::InstallFiles(const InstallationRecord& record, const std::string& password,
                                    const std::string& email, const std::string& salt, const std::string& machineId,
                                    bool& committed) {
    TParameters& parameters = services_.parameters;
    TCertManager& store = services_.masterStore;
    StagedFiles staged(InstallationRecord::StagedRecord(), fileObserver_);
    // Each new file is written into the staging set, not over the live files.
    WrapRecoveryKey(parameters, store, password, &staged);
    services_.accounts.CreateEmpty(password, salt, staged);
    // Staged last, so renamed in last: from then on the program is installed.
    parameters.CreateSettingsFile(password, view_.LanguageIndex(), email, email, &staged);
    // One check after the settings file covers the parameter calls; the accounts and recovery
    // steps report their own failures.
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
    staged.Seal();
    // Hard links to the current accounts and recovery files are made before any rename, so the
    // dated names keep the earlier versions.
    record.KeepCopies();
    Done(InstallStep::FilesStaged);
    std::vector<std::string> replaced;
    // The replaced identities are returned in replaced, so a failed file commit can put them back.
    if (store.ReplaceOwnCertificates(machineId, "", email, kMachineType, kEncryptAndSign, kEd25519, kNotSelfSigned,
                                     password, salt, replaced) != 0)
        LogAndRaise(parameters, store.GetErrorMessage());
    // Set before the file commit: if that commit throws, the earlier identity is already gone and
    // cleanup must know it.
    committed = true;
    try {
        Done(InstallStep::MasterIdentity);
        staged.Commit();
    } catch (...) {
        // When reinstating fails (non-zero), committed stays true and cleanup rolls forward; when
        // it succeeds, the state is as before and cleanup rolls back.
        committed = store.ReinstateOwnCertificates(replaced) != 0;
        throw;
    }
}

void InstallPresenter::FormClose() {
    std::error_code error;
    // A filesystem error counts as "no settings file", so the application ends.
    if (!std::filesystem::exists(services_.parameters.GetSettingsFile(), error)) view_.TerminateApplication();
}

}  // namespace juv
