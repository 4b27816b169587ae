// The window the password-change and password-reset dialogs share: an old-key field, the new password
// twice, the match label and OK (disabled until the label says the passwords match).
#pragma once

#include <QDialog>

#include "ui/presenters/ReprotectionPresenter.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace juv {

class NewPasswordDialog : public QDialog, public NewPasswordView {
    Q_OBJECT
public:
    Wiped<std::string> OldKeyFieldText() const override;
    Wiped<std::string> NewPasswordText() const override;
    Wiped<std::string> RepeatPasswordText() const override;
    void ShowTexts(const NewPasswordTexts& texts) override;
    void ShowMatch(const PasswordLabel& label) override;
    void ClearEdits() override;
    void CloseForm() override { accept(); }
    // Every way of closing empties the fields, wiping what they held, and puts OK and the match label
    // back as the dialog was made.
    void done(int result) override;

protected:
    // The object names of the old-key and new-password controls.
    struct Names {
        const char* oldKeyLabel;
        const char* oldKeyEdit;
        const char* newPasswordLabel;
        const char* newPasswordEdit;
    };

    // oldKeyMasked: whether the old-key field hides what is typed.
    NewPasswordDialog(const char* formName, const Names& names, bool oldKeyMasked, UserDialogs& userDialogs,
                      QWidget* parent);

    // The presenter the handlers run on; it exists once the derived dialog is built.
    virtual ReprotectionPresenter& Presenter() = 0;
    void showEvent(QShowEvent* event) override;

    UserDialogs& userDialogs_;
    QLabel* oldKeyLabel_;
    QLineEdit* oldKeyEdit_;
    QLabel* newPasswordLabel_;
    QLineEdit* newPasswordEdit_;
    QLabel* repeatLabel_;
    QLineEdit* repeatEdit_;
    QLabel* matchLabel_;
    QPushButton* okButton_;
};

}  // namespace juv
