// What the password-session worker needs of the user interface when a session has expired: cover the
// main window's content and ask for the master password again. The user interface implements it.
#pragma once

namespace juv {

class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;

    // Called from the worker's own thread: runs the prompt modally on the user-interface thread and
    // returns once it has closed (a new session opened, or the program ending).
    virtual void ShowPasswordPrompt() = 0;
};

}  // namespace juv
