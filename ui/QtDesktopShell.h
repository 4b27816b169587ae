// The desktop's own handling of files, addresses and programs, through Qt.
#pragma once

#include "ui/presenters/DesktopShell.h"

namespace juv {

class QtDesktopShell : public DesktopShell {
public:
    bool OpenFile(const std::string& path) override;
    bool OpenAddress(const std::string& address) override;
    bool LaunchProcess(const std::string& program, const std::vector<std::string>& arguments) override;
};

}  // namespace juv
