/*
 * The reset dialog adds only four things to the shared re-protection presenter: its trace number,
 * the refusal of an empty received-string field, the first match label and its texts at each show.
 */
#include "ui/presenters/RecoverPasswordPresenter.h"

namespace juv {

namespace {

constexpr int kTraceResetPassword = 157;

}  // namespace

RecoverPasswordPresenter::RecoverPasswordPresenter(NewPasswordView& view, const PasswordServices& services,
                                                   UserDialogs& userDialogs)
    : ReprotectionPresenter(view, services, userDialogs, kTraceResetPassword, Text::enterReceivedString,
                            {"", LabelColour::Plain, false}) {}

void RecoverPasswordPresenter::FormShow() {
    const TLanguage& language = CurrentLanguage();
    view_.ShowTexts({language.Get(Text::resetPasswordButton), language.Get(Text::enterReceivedStringTitle),
                     language.Get(Text::enterNewPassword), language.Get(Text::confirmPasswordLabel)});
    // Both nullopt parts leave the colour and OK as they were, so each show changes only the
    // label's text.
    view_.ShowMatch({language.Get(Text::passwordsDoNotMatch), std::nullopt, std::nullopt});
}

}  // namespace juv
