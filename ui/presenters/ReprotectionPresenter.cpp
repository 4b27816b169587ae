#include "ui/presenters/ReprotectionPresenter.h"

#include "services/OperationTrace.h"
#include "ui/presenters/LogAndRaise.h"

namespace juv {

void ReprotectionPresenter::EditRepeatPasswordChange() {
    view_.ShowMatch(JudgeMatch(view_.NewPasswordText(), view_.RepeatPasswordText()));
}

void ReprotectionPresenter::ButtonOKClick() {
    TParameters& parameters = services_.parameters;
    OperationTrace trace(parameters, trace_);
    const std::string newPassword = view_.NewPasswordText();
    RefuseMismatch(parameters, newPassword, view_.RepeatPasswordText());
    const std::string field = view_.OldKeyFieldText();
    if (field.empty()) LogAndRaise(parameters, CurrentLanguage().Get(emptyOldKey_));
    RefuseUnsafePassword(parameters, newPassword);
    reprotection_.Run(OldKey(field), newPassword);
    userDialogs_.ShowMessage(CurrentLanguage().Get(Text::passwordResetDone));
    view_.ClearEdits();
    trace.End();
    view_.CloseForm();
}

}  // namespace juv
