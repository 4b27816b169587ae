/*
 * Adapts the shared new-password dialog to changing a password. The base builds the widgets under
 * the given object names, this class exposes them under its own member names, and then the
 * presenter is set up.
 */
#include "ui/ChangePassword.h"

#include "ui/presenters/SlotGuard.h"

namespace juv {

TChangePasswordForm* ChangePasswordForm = nullptr;

TChangePasswordForm::TChangePasswordForm(const PasswordServices& services, UserDialogs& userDialogs, QWidget* parent)
    : NewPasswordDialog("ChangePasswordForm", {"LabelPassword", "EditPassword", "LabelNewPassword", "EditNewPassword"},
                        true, userDialogs, parent),
      LabelPassword(oldKeyLabel_),
      EditPassword(oldKeyEdit_),
      LabelNewPassword(newPasswordLabel_),
      EditNewPassword(newPasswordEdit_),
      LabelRepeatPassword(repeatLabel_),
      EditRepeatPassword(repeatEdit_),
      LabelPasswordsMatch(matchLabel_),
      ButtonOK(okButton_),
      presenter_(*this, services, userDialogs) {
    // The constructor body runs after presenter_, the last member, is built, so every widget
    // reference above is already bound when FormCreate runs.
    RunGuarded(userDialogs_, [this] { presenter_.FormCreate(); });
}

}  // namespace juv
