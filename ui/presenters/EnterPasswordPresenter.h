// The password prompt's handlers, at every later start and whenever the password session has expired:
// OK is enabled exactly while the SHA3-256 of the typed text is the stored hash, and opens a session of
// the chosen duration; the reset button sends the maker's server a reset request ("RECPAS") and opens
// the recovery dialog. Closing the prompt without a valid session ends the program.
#pragma once

#include <cstdint>
#include <string>

#include "crypto/SecureMemory.h"
#include "services/PasswordPrompt.h"
#include "ui/presenters/CoverPanel.h"
#include "ui/presenters/DialogHost.h"
#include "ui/presenters/NewPasswordFields.h"
#include "ui/presenters/PasswordServices.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

// The maker's server answered a reset request with a refusal.
constexpr int32_t kResetRequestRefused = -10606;

struct EnterPasswordTexts {
    std::string caption;
    std::string password;      // LabelPassword
    std::string sessionLabel;  // LabelActiveSession
    std::string resetButton;   // ButtonReinitialize
    std::string untilLogout;   // item 0 of ComboBoxActiveSession; items 1 to 3 are fixed
};

// What the presenter needs of the dialog.
class EnterPasswordView {
public:
    virtual ~EnterPasswordView() = default;
    // A secret, given in a text wiped when it goes.
    virtual Wiped<std::string> PasswordText() const = 0;
    virtual int SessionIndex() const = 0;
    virtual void ShowTexts(const EnterPasswordTexts& texts, int sessionIndex) = 0;
    virtual void ShowCheck(const PasswordLabel& label) = 0;
    // Empties the password, wiping what it held, which runs the check as typing does.
    virtual void ClearPassword() = 0;
    // Shows the dialog modally and returns once it has closed.
    virtual void ShowModal() = 0;
    virtual void CloseForm() = 0;
    virtual void TerminateApplication() = 0;
};

// Item 1 to 3 of the duration list, the same in both languages.
inline constexpr const char* kSessionDurations[] = {"10 min", "1 h", "10 h"};

class EnterPasswordPresenter : public PasswordPrompt {
public:
    // The cover is the main window's; the dialog host shows the recovery dialog.
    EnterPasswordPresenter(EnterPasswordView& view, const PasswordServices& services, UserDialogs& userDialogs,
                           DialogHost& dialogs, CoverPanel& cover)
        : view_(view), services_(services), userDialogs_(userDialogs), dialogs_(dialogs), cover_(cover) {}

    // A later start's entry point: shows the prompt modally; true when it closed with a valid session
    // (the settings object's loggedIn), false when the program is ending.
    bool RunPasswordPrompt();
    // The password-session worker's prompt, on the user-interface thread: the main window covered,
    // then RunPasswordPrompt.
    void ShowPasswordPrompt() override;

    // The texts, the duration chosen last time and the stored hash, then the check of what the field
    // holds (an empty stored password opens without a keystroke).
    void FormShow();
    // The check, at every change of the password field.
    void EditPasswordChange();
    void ButtonOKClick();
    void ButtonReinitializeClick();
    // However the prompt closes: loggedIn, and the program ends without a valid session.
    void FormClose();

private:
    void ShowPromptTexts(int sessionIndex);
    void SendResetRequest();

    EnterPasswordView& view_;
    PasswordServices services_;
    UserDialogs& userDialogs_;
    DialogHost& dialogs_;
    CoverPanel& cover_;
    std::string storedPasswordHash;
};

}  // namespace juv
