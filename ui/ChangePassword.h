// The password-change dialog, from the side menu.
#pragma once

#include "ui/NewPasswordDialog.h"
#include "ui/presenters/ChangePasswordPresenter.h"

namespace juv {

class TChangePasswordForm : public NewPasswordDialog {
    Q_OBJECT
public:
    TChangePasswordForm(const PasswordServices& services, UserDialogs& userDialogs, QWidget* parent = nullptr);

    QLabel* LabelPassword;
    QLineEdit* EditPassword;  // the current password, masked like the new one
    QLabel* LabelNewPassword;
    QLineEdit* EditNewPassword;
    QLabel* LabelRepeatPassword;
    QLineEdit* EditRepeatPassword;
    QLabel* LabelPasswordsMatch;
    QPushButton* ButtonOK;

protected:
    ReprotectionPresenter& Presenter() override { return presenter_; }

private:
    ChangePasswordPresenter presenter_;
};

extern TChangePasswordForm* ChangePasswordForm;

}  // namespace juv
