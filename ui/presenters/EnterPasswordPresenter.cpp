/*
 * Drives the password prompt, which the session worker opens by first covering the main window.
 * FormShow loads the stored hash, and every change of the field hashes the typed text and compares
 * it in constant time to set the check. OK opens a session, saves the chosen duration and uncovers
 * the window. FormClose, however the prompt closes, ends the program when no valid session exists,
 * which is what RunPasswordPrompt then reports. The reset button sends a request built from the
 * settings file, the recovery file and the machine id, then shows the recovery dialog and reloads
 * the prompt.
 */
#include "ui/presenters/EnterPasswordPresenter.h"

#include <vector>

#include "crypto/SecureMemory.h"
#include "pki/PasswordRecovery.h"
#include "platform/LineFile.h"
#include "services/AuthorityRequest.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "services/OperationTrace.h"
#include "ui/presenters/LogAndRaise.h"
#include "ui/presenters/SilentTableNotice.h"

namespace juv {

namespace {

constexpr int kTraceResetRequest = 136;
// An index into the settings file's lines, so that file needs at least five lines.
constexpr size_t kRecoveryEmailLine = 4;
constexpr std::string_view kRefusedAnswer = "Err";

}  // namespace

bool EnterPasswordPresenter::RunPasswordPrompt() {
    // The answer comes from the settings object's loggedIn, which FormClose has set by the time
    // ShowModal returns.
    view_.ShowModal();
    return services_.parameters.IsLoggedIn();
}

void EnterPasswordPresenter::ShowPasswordPrompt() {
    // The cover comes off only in ButtonOKClick, after a session has opened.
    cover_.SetCovered(true);
    RunPasswordPrompt();
}

void EnterPasswordPresenter::ShowPromptTexts(int sessionIndex) {
    const TLanguage& language = CurrentLanguage();
    view_.ShowTexts({"Juvelane", language.Get(Text::enterPassword), language.Get(Text::sessionDurationLabel),
                     language.Get(Text::resetPasswordButton), language.Get(Text::untilLogout)},
                    sessionIndex);
    // Reloaded at every showing, so that a hash changed by a reset is the one checked.
    storedPasswordHash = services_.parameters.GetPasswordHash();
    EditPasswordChange();
}

void EnterPasswordPresenter::FormShow() { ShowPromptTexts(services_.parameters.GetSessionDuration()); }

void EnterPasswordPresenter::EditPasswordChange() {
    TParameters& parameters = services_.parameters;
    // A hashing failure raises before any comparison.
    const std::string typed = parameters.HashMasterPassword(view_.PasswordText().get());
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
    // Lengths are compared first; the constant-time comparison then takes the same time wherever
    // the two hashes differ.
    const bool correct = typed.size() == storedPasswordHash.size() &&
                         ConstantTimeEqual(typed.data(), storedPasswordHash.data(), typed.size());
    view_.ShowCheck(JudgeCheck(correct));
}

void EnterPasswordPresenter::ButtonOKClick() {
    TParameters& parameters = services_.parameters;
    const int duration = view_.SessionIndex();
    parameters.CreateSession(view_.PasswordText().get(), duration);
    if (parameters.GetError() != 0) {
        // A silent master table gives its own notice; otherwise the settings' error message is
        // raised.
        const std::optional<std::string> notice = SilentTableNotice(services_.masterStore, Text::masterTableSilent);
        LogAndRaise(parameters, notice.value_or(parameters.GetErrorMessage()));
    }
    // The duration is saved only after a session has opened, so FormShow preselects it next time.
    parameters.SetSessionDuration(duration);
    cover_.SetCovered(false);
    // Clearing reruns the check, so the emptied field disables OK.
    view_.ClearPassword();
    view_.CloseForm();
}

void EnterPasswordPresenter::FormClose() {
    TParameters& parameters = services_.parameters;
    // loggedIn is set first and taken back only when no valid session exists, which makes
    // RunPasswordPrompt return false.
    parameters.SetLoggedIn(true);
    if (!parameters.IsSessionValid()) {
        view_.TerminateApplication();
        parameters.SetLoggedIn(false);
    }
}

namespace {

std::vector<std::string> ReadLines(TParameters& parameters, const std::string& path) {
    std::vector<std::string> lines;
    // A file that cannot be read raises with its path and the system's message.
    if (const std::error_code error = ReadLineFile(path, lines))
        LogAndRaise(parameters, "Cannot open file \"" + path + "\". " + error.message());
    return lines;
}

}  // namespace

void EnterPasswordPresenter::SendResetRequest() {
    TParameters& parameters = services_.parameters;
    const std::vector<std::string> settings = ReadLines(parameters, parameters.GetSettingsFile());
    const std::vector<std::string> recovery = ReadLines(parameters,
                                                        parameters.GetParametersDir() + std::string(kRecoveryFileName));
    // Fewer than five settings lines, or an empty recovery file, counts as corrupted settings.
    if (settings.size() <= kRecoveryEmailLine || recovery.empty())
        LogAndRaise(parameters, GetErrorText(kErrorSettingsCorrupted));
    const std::string machineId = parameters.GetMachineId();
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
    // The request is "RECPAS", the language code, the recovery address, "~", the machine id and
    // the first recovery line, concatenated.
    const std::string answer = AuthorityRequest(
        services_.client, "RECPAS" + std::to_string(CurrentLanguage().GetCode()) + settings[kRecoveryEmailLine] + "~" +
                              machineId + recovery[0]);
    // The maker mails the reset string only when it could read the recovery line.
    if (answer.empty() || answer == kRefusedAnswer) LogAndRaise(parameters, GetErrorText(kResetRequestRefused));
}

void EnterPasswordPresenter::ButtonReinitializeClick() {
    // The question defaults to No; any answer but Yes leaves without a request.
    if (userDialogs_.Ask(CurrentLanguage().Get(Text::confirmPasswordReset), false) != Answer::Yes) return;
    TParameters& parameters = services_.parameters;
    OperationTrace trace(parameters, kTraceResetRequest);
    SendResetRequest();
    // A send that raises never reaches the recovery dialog.
    dialogs_.ShowModal(Dialog::RecoverPassword);
    // The reset may have changed the stored hash, and it opened a session until the program ends.
    ShowPromptTexts(0);
    trace.End();
}

}  // namespace juv
