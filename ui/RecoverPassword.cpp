/*
 * Builds the password-reset dialog on NewPasswordDialog. Its public widget members alias the
 * base's labels, edits and button, and a RecoverPasswordPresenter works behind it.
 */
#include "ui/RecoverPassword.h"

#include <QLineEdit>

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
      presenter_(*this, services, userDialogs) {
    // The string received is 64 hexadecimal characters: wide enough to be read back whole.
    const int stringWidth = EditKey->fontMetrics().horizontalAdvance(QString(64, QLatin1Char('D')));
    // Two average characters are added on top of the measured string, to leave room for the frame
    // and margins. For example, a D 8 pixels wide and an average character of 6 pixels give 512 +
    // 12 = 524 pixels.
    EditKey->setMinimumWidth(stringWidth + 2 * EditKey->fontMetrics().averageCharWidth());
}

}  // namespace juv
