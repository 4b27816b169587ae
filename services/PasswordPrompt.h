// What the password-session worker needs of the user interface when a session has expired: cover the
// main window's content and ask for the master password again. The user interface implements it.
#pragma once

namespace juv {

class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;

    // Called on the user-interface thread (the worker posts it through its dispatcher): makes the cover
    // panel visible and shows the prompt modally; returns once it has closed (a new session opened, or
    // the program ending).
    virtual void ShowPasswordPrompt() = 0;
};

}  // namespace juv
