/*
 * Holds the handlers both password dialogs share. The match label follows each change of the
 * repetition, and OK runs every check and then PasswordReprotection::Run. Closing empties the
 * fields and restores the first match label.
 */
#include "ui/presenters/ReprotectionPresenter.h"

#include "services/OperationTrace.h"
#include "ui/presenters/LogAndRaise.h"

namespace juv {

void ReprotectionPresenter::EditRepeatPasswordChange() {
    view_.ShowMatch(JudgeMatch(view_.NewPasswordText().get(), view_.RepeatPasswordText().get()));
}

void ReprotectionPresenter::ButtonOKClick() {
    TParameters& parameters = services_.parameters;
    // trace.End() is reached only when every check and the re-protection have succeeded.
    OperationTrace trace(parameters, trace_);
    const Wiped<std::string> newPassword = view_.NewPasswordText();
    RefuseMismatch(parameters, newPassword.get(), view_.RepeatPasswordText().get());
    // Two empty fields match, as a dialog emptied on its close has them: that is no password chosen.
    if (newPassword.get().empty()) LogAndRaise(parameters, CurrentLanguage().Get(Text::newPasswordEmpty));
    const Wiped<std::string> field = view_.OldKeyFieldText();
    // An empty old-key field is refused with the subclass's own text unless TakesEmptyOldKey says
    // it stands for something.
    if (field.get().empty() && !TakesEmptyOldKey()) LogAndRaise(parameters, CurrentLanguage().Get(emptyOldKey_));
    // The content checks are the last ones, just before Run, so nothing is staged for a password
    // that is refused.
    RefuseUnsafePassword(parameters, newPassword.get());
    reprotection_.Run(OldKey(field.get()), newPassword.get());
    userDialogs_.ShowMessage(CurrentLanguage().Get(Text::passwordResetDone));
    // The fields are emptied before the dialog closes, so no secret stays in them after a success.
    view_.ClearEdits();
    trace.End();
    view_.CloseForm();
}

void ReprotectionPresenter::FormClose() {
    view_.ClearEdits();
    ShowFirstMatch();
}

}  // namespace juv
