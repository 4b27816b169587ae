// What the windows hand to the desktop: a file to open with the program associated with it, an
// address for the default browser, a program to start on its own. Presenters go through this
// interface; QtDesktopShell is the real one.
#pragma once

#include <string>
#include <vector>

namespace juv {

class DesktopShell {
public:
    virtual ~DesktopShell() = default;

    // Each returns whether the desktop accepted the request; what happens next is the desktop's.
    virtual bool OpenFile(const std::string& path) = 0;
    virtual bool OpenAddress(const std::string& address) = 0;
    // Starts the program detached from this one, so it may outlive it.
    virtual bool LaunchProcess(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace juv
