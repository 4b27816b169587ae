// The password-reset dialog's handlers, the second half of a reset requested from the prompt: the
// string the maker mailed to the recovery address and a new password twice; everything is
// re-protected from that string, taken as the old password's key, to the new password. No session is
// needed: the reset works before the password is known.
#pragma once

#include "ui/presenters/ReprotectionPresenter.h"

namespace juv {

class RecoverPasswordPresenter : public ReprotectionPresenter {
public:
    RecoverPasswordPresenter(NewPasswordView& view, const PasswordServices& services, UserDialogs& userDialogs);

    // The texts; the match label reads "PASSWORDS DON'T MATCH!" at every show, its colour unchanged.
    void FormShow() override;

protected:
    // The string as typed: the key the maker unwrapped from the recovery line.
    SecureText OldKey(const std::string& field) override { return SecureText(field.begin(), field.end()); }
};

}  // namespace juv
