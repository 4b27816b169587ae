/*
 * Specialises ReprotectionPresenter for the password change. The base gets the trace code, the
 * prompt and a red, empty match label; this class supplies the old key and whether an empty
 * current password counts.
 */
#include "ui/presenters/ChangePasswordPresenter.h"
#include "ui/presenters/LogAndRaise.h"

namespace juv {

namespace {

constexpr int kTraceChangePassword = 89;

}  // namespace

ChangePasswordPresenter::ChangePasswordPresenter(NewPasswordView& view, const PasswordServices& services,
                                                 UserDialogs& userDialogs)
    : ReprotectionPresenter(view, services, userDialogs, kTraceChangePassword, Text::enterPassword,
                            {"", LabelColour::Red, false}) {}

void ChangePasswordPresenter::FormCreate() { ShowFirstMatch(); }

void ChangePasswordPresenter::FormShow() {
    const TLanguage& language = CurrentLanguage();
    view_.ShowTexts({language.Get(Text::menuChangePassword), language.Get(Text::enterPassword),
                     language.Get(Text::enterNewPassword), language.Get(Text::confirmPasswordLabel)});
    EditRepeatPasswordChange();
}

bool ChangePasswordPresenter::TakesEmptyOldKey() { return services_.parameters.IsMasterPassword(""); }

SecureText ChangePasswordPresenter::OldKey(const std::string& field) {
    // The key is derived with the settings' salt. An empty key is DeriveKey's failure, so the
    // master store's message is logged and raised instead of handing an empty key to the
    // re-protection.
    SecureText key = services_.masterStore.DeriveKey(field, services_.parameters.GetSalt());
    if (key.empty()) LogAndRaise(services_.parameters, services_.masterStore.GetErrorMessage());
    return key;
}

}  // namespace juv
