// What the windows hand to the desktop: a file to open with the program associated with it, an
// address for the default browser, a program to start on its own. Presenters go through this
// interface; QtDesktopShell is the real one.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace juv {

class UserDialogs;

// Told, on the user-interface thread and possibly after the request has returned, the desktop's own
// words when it could not open what it was handed.
using ShellFailure = std::function<void(const std::string& reason)>;

class DesktopShell {
public:
    virtual ~DesktopShell() = default;

    // The failure is reported at most once, and never once the shell is gone.
    virtual void OpenFile(const std::string& path, ShellFailure onFailure) = 0;
    virtual void OpenAddress(const std::string& address, ShellFailure onFailure) = 0;
    // Starts the program detached from this one, so it may outlive it; whether it started.
    virtual bool LaunchProcess(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

// A failure shown to the user in a message box: what could not be opened, then the desktop's words.
// The dialogs must outlive the shell's requests.
ShellFailure ShowShellFailure(UserDialogs& dialogs, const std::string& target);

}  // namespace juv
