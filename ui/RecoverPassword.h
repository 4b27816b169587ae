// The password-reset dialog, shown by the password prompt after a reset request.
#pragma once

#include "ui/NewPasswordDialog.h"
#include "ui/presenters/RecoverPasswordPresenter.h"

namespace juv {

class TRecoverPasswordForm : public NewPasswordDialog {
    Q_OBJECT
public:
    TRecoverPasswordForm(const PasswordServices& services, UserDialogs& userDialogs, QWidget* parent = nullptr);

    QLabel* LabelKey;
    QLineEdit* EditKey;  // the string received by e-mail
    QLabel* LabelPassword;
    QLineEdit* EditPassword;
    QLabel* LabelRepeatPassword;
    QLineEdit* EditRepeatPassword;
    QLabel* LabelPasswordsMatch;
    QPushButton* ButtonOK;

protected:
    ReprotectionPresenter& Presenter() override { return presenter_; }

private:
    RecoverPasswordPresenter presenter_;
};

extern TRecoverPasswordForm* RecoverPasswordForm;

}  // namespace juv
