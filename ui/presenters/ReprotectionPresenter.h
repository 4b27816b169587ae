// What the password-change and password-reset dialogs share: the match label of the new password and
// one OK sequence, re-protecting everything under the new password, that differs only where the old
// key comes from.
#pragma once

#include <string>

#include "crypto/SecureMemory.h"
#include "pki/CertificateText.h"
#include "services/Language.h"
#include "ui/presenters/NewPasswordFields.h"
#include "ui/presenters/PasswordReprotection.h"
#include "ui/presenters/PasswordServices.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

struct NewPasswordTexts {
    std::string caption;
    std::string oldKey;  // the label of the old-key field
    std::string newPassword;
    std::string repeatPassword;  // LabelRepeatPassword
};

// What the presenters need of the two dialogs. The fields' texts are secrets, given in texts wiped when
// they go.
class NewPasswordView {
public:
    virtual ~NewPasswordView() = default;
    // The current password (change) or the string received by e-mail (reset).
    virtual Wiped<std::string> OldKeyFieldText() const = 0;
    virtual Wiped<std::string> NewPasswordText() const = 0;
    virtual Wiped<std::string> RepeatPasswordText() const = 0;
    virtual void ShowTexts(const NewPasswordTexts& texts) = 0;
    virtual void ShowMatch(const PasswordLabel& label) = 0;
    // Empties the old-key field, the new password and its repetition, in that order, wiping what they held.
    virtual void ClearEdits() = 0;
    virtual void CloseForm() = 0;
};

class ReprotectionPresenter {
public:
    virtual ~ReprotectionPresenter() = default;
    ReprotectionPresenter(const ReprotectionPresenter&) = delete;
    ReprotectionPresenter& operator=(const ReprotectionPresenter&) = delete;

    // The dialog's texts and its match label in the current language, at every show.
    virtual void FormShow() = 0;
    void EditRepeatPasswordChange();
    // The checks, on the fields themselves whatever state OK was left in (the repetition, an empty new
    // password, an empty old-key field, the new password's characters and length), the re-protection,
    // "Your password has been correctly reset", the edits emptied and the dialog closed. Failures are
    // logged and raised with their texts, and the dialog stays open.
    void ButtonOKClick();
    // However the dialog closes: the fields emptied, wiping what they held, and the match label with OK
    // as the dialog was made, so that it opens again as it first did.
    void FormClose();

    PasswordReprotection& Reprotection() { return reprotection_; }

protected:
    // trace: the number of the OK handler's trace lines; emptyOldKey: the refusal of an empty field;
    // firstMatch: the match label and OK as the dialog is made.
    ReprotectionPresenter(NewPasswordView& view, const PasswordServices& services, UserDialogs& userDialogs, int trace,
                          Text emptyOldKey, PasswordLabel firstMatch)
        : view_(view),
          services_(services),
          userDialogs_(userDialogs),
          reprotection_(services),
          trace_(trace),
          emptyOldKey_(emptyOldKey),
          firstMatch_(std::move(firstMatch)) {}

    // The old password's key, from what the old-key field holds.
    virtual SecureText OldKey(const std::string& field) = 0;
    // Whether an empty old-key field stands for something rather than nothing typed.
    virtual bool TakesEmptyOldKey() { return false; }
    void ShowFirstMatch() { view_.ShowMatch(firstMatch_); }

    NewPasswordView& view_;
    PasswordServices services_;

private:
    UserDialogs& userDialogs_;
    PasswordReprotection reprotection_;
    int trace_;
    Text emptyOldKey_;
    PasswordLabel firstMatch_;
};

}  // namespace juv
