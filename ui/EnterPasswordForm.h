// The password prompt: at every later start, and whenever the password session has expired.
#pragma once

#include <QDialog>

#include "ui/presenters/EnterPasswordPresenter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace juv {

class TEnterPassword : public QDialog, public EnterPasswordView {
    Q_OBJECT
public:
    TEnterPassword(const PasswordServices& services, UserDialogs& userDialogs, DialogHost& dialogs, CoverPanel& cover,
                   QWidget* parent = nullptr);

    // Also the password-session worker's PasswordPrompt.
    EnterPasswordPresenter& Presenter() { return presenter_; }

    QLabel* LabelPassword;
    QLineEdit* EditPassword;
    QLabel* LabelGoodPassword;
    QLabel* LabelActiveSession;
    QComboBox* ComboBoxActiveSession;
    QPushButton* ButtonOK;
    QPushButton* ButtonReinitialize;

    Wiped<std::string> PasswordText() const override;
    int SessionIndex() const override;
    void ShowTexts(const EnterPasswordTexts& texts, int sessionIndex) override;
    void ShowCheck(const PasswordLabel& label) override;
    void ClearPassword() override;
    void ShowModal() override { exec(); }
    void CloseForm() override { accept(); }
    void TerminateApplication() override;

    // Every way of closing empties the password and runs FormClose.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    UserDialogs& userDialogs_;
    EnterPasswordPresenter presenter_;
};

extern TEnterPassword* EnterPassword;

}  // namespace juv
