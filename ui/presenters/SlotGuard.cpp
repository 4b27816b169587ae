#include "ui/presenters/SlotGuard.h"

#include <exception>
#include <string>

namespace juv {

namespace {

std::string FailureText() {
    try {
        throw;
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return std::string(kGeneralError);
    }
}

}  // namespace

bool RunGuarded(UserDialogs& dialogs, const std::function<void()>& handler, const std::function<void()>& onFailure) {
    std::string text;
    try {
        handler();
        return true;
    } catch (...) {
        text = FailureText();
    }
    try {
        if (onFailure) onFailure();
        dialogs.ShowMessage(text);
    } catch (...) {
        // Showing the failure failed too: nothing is left to tell the user with.
    }
    return false;
}

}  // namespace juv
