// The desktop's own handling of files, addresses and programs: files and addresses go to xdg-open,
// whose exit status and last words on standard error tell when the desktop cannot open them.
#pragma once

#include <QObject>

#include "ui/presenters/DesktopShell.h"

namespace juv {

class QtDesktopShell : public DesktopShell {
public:
    void OpenFile(const std::string& path, ShellFailure onFailure) override;
    void OpenAddress(const std::string& address, ShellFailure onFailure) override;
    bool LaunchProcess(const std::string& program, const std::vector<std::string>& arguments) override;

private:
    void Open(const QString& target, ShellFailure onFailure);

    // Owns the xdg-open runs still going, so none reports once the shell is gone.
    QObject runs_;
};

}  // namespace juv
