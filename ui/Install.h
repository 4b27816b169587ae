// The installation dialog of the first start.
#pragma once

#include <QDialog>

#include "ui/presenters/InstallPresenter.h"
#include "ui/presenters/UserDialogs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace juv {

// The dialog is also the InstallView that its own presenter drives. The presenter reads the
// language, passwords and email through the overridden getters, and pushes texts, the caption and
// the password-match state back through the Show and Set methods.
class TInstallForm : public QDialog, public InstallView {
    Q_OBJECT
public:
    TInstallForm(const PasswordServices& services, UserDialogs& userDialogs, QWidget* parent = nullptr);

    // Gives outside code the form's own presenter by reference. The presenter is a member, so it
    // lives exactly as long as the form.
    InstallPresenter& Presenter() { return presenter_; }

    QPlainTextEdit* MemoWelcome;
    QLabel* LabelLanguage;
    QComboBox* ComboBoxLanguage;
    QLabel* LabelPassword;
    QLineEdit* EditPassword;
    QLabel* LabelRepeatPassword;
    QLineEdit* EditRepeatPassword;
    QLabel* PasswordMatchLabel;
    QLabel* LabelEmail;
    QLineEdit* EditEmail;
    QPushButton* ButtonOK;

    Wiped<std::string> PasswordText() const override;
    Wiped<std::string> RepeatPasswordText() const override;
    std::string EmailText() const override;
    int LanguageIndex() const override;
    void ShowTexts(const InstallTexts& texts, int languageIndex) override;
    void SetCaption(const std::string& caption) override;
    void ShowMatch(const PasswordLabel& label) override;
    void CloseForm() override { accept(); }
    void TerminateApplication() override;

    // Every way of closing empties the passwords' fields and runs FormClose.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    UserDialogs& userDialogs_;
    // presenter_ is declared after userDialogs_, so it is constructed after it: members are
    // initialised in declaration order, whatever order the constructor's list gives.
    InstallPresenter presenter_;
};

extern TInstallForm* InstallForm;

}  // namespace juv
