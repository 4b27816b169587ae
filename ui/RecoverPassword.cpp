#include "ui/RecoverPassword.h"

#include "ui/SlotGuard.h"

namespace juv {

TRecoverPasswordForm* RecoverPasswordForm = nullptr;

TRecoverPasswordForm::TRecoverPasswordForm(const PasswordServices& services, UserDialogs& userDialogs, QWidget* parent)
    : NewPasswordDialog("RecoverPasswordForm", {"LabelKey", "EditKey", "LabelPassword", "EditPassword"}, false,
                        userDialogs, parent),
      LabelKey(oldKeyLabel_),
      EditKey(oldKeyEdit_),
      LabelPassword(newPasswordLabel_),
      EditPassword(newPasswordEdit_),
      LabelRepeatPassword(repeatLabel_),
      EditRepeatPassword(repeatEdit_),
      LabelPasswordsMatch(matchLabel_),
      ButtonOK(okButton_),
      presenter_(*this, services, userDialogs) {}

void TRecoverPasswordForm::showEvent(QShowEvent* event) {
    NewPasswordDialog::showEvent(event);
    RunGuarded(userDialogs_, [this] { presenter_.FormShow(); });
}

}  // namespace juv
