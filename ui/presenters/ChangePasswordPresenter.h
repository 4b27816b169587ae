// The password-change dialog's handlers (side menu "Change password"): the current password and a new
// one twice; everything is re-protected from the current password's key to the new password.
#pragma once

#include "ui/presenters/ReprotectionPresenter.h"

namespace juv {

class ChangePasswordPresenter : public ReprotectionPresenter {
public:
    ChangePasswordPresenter(NewPasswordView& view, const PasswordServices& services, UserDialogs& userDialogs);

    // The match label emptied, in red, and OK disabled.
    void FormCreate();
    // The texts, and the match label judged again in the current language.
    void FormShow() override;

protected:
    // The master store's DeriveKey of the current password; it is not compared with the stored hash:
    // a wrong one gives a key that the accounts file refuses.
    SecureText OldKey(const std::string& field) override;
    // The empty field is the current password when that is the empty one, which an installation with
    // both its fields left empty chose: the way for that user to set one.
    bool TakesEmptyOldKey() override;
};

}  // namespace juv
