/*
 * Builds a shell-failure callback holding the target by copy and the dialogs by reference, and
 * showing the desktopCannotOpen text, the target, a newline, then the reason.
 */
#include "ui/presenters/DesktopShell.h"

#include "services/Language.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

ShellFailure ShowShellFailure(UserDialogs& dialogs, const std::string& target) {
    return [&dialogs, target](const std::string& reason) {
        dialogs.ShowMessage(CurrentLanguage().Get(Text::desktopCannotOpen) + target + "\n" + reason);
    };
}

}  // namespace juv
