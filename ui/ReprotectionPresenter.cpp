/*
 * Handles the repeat-password and OK events shared by the re-protection dialogs, reading the
 * fields through the view and running the re-protection with the old key and the new password.
 */
#include "ui/ReprotectionPresenter.h"
#include "ui/LogAndRaise.h"

namespace juv {

void ReprotectionPresenter::EditRepeatPasswordChange() {
    view_.ShowMatch(JudgeMatch(view_.NewPasswordText(), view_.RepeatPasswordText()));
}

// A raise from any step leaves the edits filled and the form open, since ClearEdits and CloseForm
// come last.
void ReprotectionPresenter::ButtonOKClick() {
    TParameters& parameters = services_.parameters;
    parameters.Trace("Start", trace_);
    const std::string newPassword = view_.NewPasswordText();
    RefuseMismatch(parameters, newPassword, view_.RepeatPasswordText());
    const std::string field = view_.OldKeyFieldText();
    if (field.empty()) LogAndRaise(parameters, CurrentLanguage().Get(emptyOldKey_));
    RefuseUnsafePassword(parameters, newPassword);
    reprotection_.Run(OldKey(field), newPassword);
    userDialogs_.ShowMessage(CurrentLanguage().Get(Text::passwordResetDone));
    view_.ClearEdits();
    parameters.Trace("End", trace_);
    view_.CloseForm();
}

}  // namespace juv
