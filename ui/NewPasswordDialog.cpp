/*
 * Builds a form to set a new password: an old-key field, a new password and its repeat, a match
 * label and an OK button. Object names come from the caller, so one class serves several forms.
 * The presenter checks that the entries match on every edit of the repeat field, and reads the
 * three secrets through the Wiped accessors. Every end of the dialog passes through done, which
 * tells the presenter the form is closing.
 */
#include "ui/NewPasswordDialog.h"

#include <QVBoxLayout>

#include "ui/PasswordWidgets.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

NewPasswordDialog::NewPasswordDialog(const char* formName, const Names& names, bool oldKeyMasked,
                                     UserDialogs& userDialogs, QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs) {
    setObjectName(QString::fromLatin1(formName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 14);
    oldKeyLabel_ = NamedLabel(names.oldKeyLabel);
    // oldKeyMasked chooses MaskedEdit for the old key; otherwise it uses SecretEdit.
    oldKeyEdit_ = oldKeyMasked ? MaskedEdit(names.oldKeyEdit) : SecretEdit(names.oldKeyEdit);
    newPasswordLabel_ = NamedLabel(names.newPasswordLabel);
    newPasswordEdit_ = MaskedEdit(names.newPasswordEdit);
    repeatLabel_ = NamedLabel("LabelRepeatPassword");
    repeatEdit_ = MaskedEdit("EditRepeatPassword");
    matchLabel_ = NamedLabel("LabelPasswordsMatch");
    okButton_ = OkButton(false);
    AddField(layout, oldKeyLabel_, oldKeyEdit_);
    AddField(layout, newPasswordLabel_, newPasswordEdit_);
    AddField(layout, repeatLabel_, repeatEdit_);
    layout->addWidget(matchLabel_);
    layout->addWidget(okButton_, 0, Qt::AlignRight);
    // The match check runs only on changes to the repeat field, not on changes to the new
    // password.
    connect(repeatEdit_, &QLineEdit::textChanged, this,
            Guarded(userDialogs_, [this] { Presenter().EditRepeatPasswordChange(); }));
    connect(okButton_, &QPushButton::clicked, this, Guarded(userDialogs_, [this] { Presenter().ButtonOKClick(); }));
}

Wiped<std::string> NewPasswordDialog::OldKeyFieldText() const { return SecretText(oldKeyEdit_); }

Wiped<std::string> NewPasswordDialog::NewPasswordText() const { return SecretText(newPasswordEdit_); }

Wiped<std::string> NewPasswordDialog::RepeatPasswordText() const { return SecretText(repeatEdit_); }

void NewPasswordDialog::ShowTexts(const NewPasswordTexts& texts) {
    setWindowTitle(ToQt(texts.caption));
    oldKeyLabel_->setText(ToQt(texts.oldKey));
    newPasswordLabel_->setText(ToQt(texts.newPassword));
    repeatLabel_->setText(ToQt(texts.repeatPassword));
}

void NewPasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunGuarded(userDialogs_, [this] { Presenter().FormShow(); });
}

// The label and the OK button are updated together from one PasswordLabel.
void NewPasswordDialog::ShowMatch(const PasswordLabel& label) { ShowPasswordLabel(matchLabel_, okButton_, label); }

void NewPasswordDialog::ClearEdits() {
    ClearSecret(oldKeyEdit_);
    ClearSecret(newPasswordEdit_);
    ClearSecret(repeatEdit_);
}

void NewPasswordDialog::done(int result) {
    // accept and reject both reach done, so FormClose runs on OK and on cancel alike, before the
    // modal loop ends.
    RunGuarded(userDialogs_, [this] { Presenter().FormClose(); });
    // Emptied, the dialog opens again at its first field rather than where the typing stopped.
    oldKeyEdit_->setFocus();
    QDialog::done(result);
}

}  // namespace juv
