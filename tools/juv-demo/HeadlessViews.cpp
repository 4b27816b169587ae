/*
 * The unattended dialogs stop on any message: a message box or question throws its text as an
 * InterfaceError. Every file or folder picker returns nothing, except SavingDialogs, which answers
 * with its folder joined to the suggested name.
 */
#include "HeadlessViews.h"

#include "platform/Exception.h"

namespace juvdemo {

void UnattendedDialogs::ShowMessage(const std::string& text) { throw juv::InterfaceError(text); }

juv::Answer UnattendedDialogs::Ask(const std::string& text, bool) { throw juv::InterfaceError(text); }

std::optional<std::string> UnattendedDialogs::PickSaveFile(const std::string&) { return std::nullopt; }

std::optional<std::string> UnattendedDialogs::PickOpenFile() { return std::nullopt; }

std::optional<std::string> UnattendedDialogs::PickFolder() { return std::nullopt; }

std::optional<std::string> SavingDialogs::PickSaveFile(const std::string& suggestedName) {
    return folder_ + "/" + suggestedName;
}

}  // namespace juvdemo
