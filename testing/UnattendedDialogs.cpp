/*
 * Turns every message, and any question without a preset answer, into an InterfaceError carrying
 * the text; the save and folder pickers always cancel.
 */
#include "UnattendedDialogs.h"

#include "platform/Exception.h"

namespace juvtest {

void UnattendedDialogs::ShowMessage(const std::string& text) { throw juv::InterfaceError(text); }

juv::Answer UnattendedDialogs::Ask(const std::string& text, bool) {
    if (!answer) throw juv::InterfaceError(text);
    return *answer;
}

std::optional<std::string> UnattendedDialogs::PickSaveFile(const std::string&) { return std::nullopt; }

std::optional<std::string> UnattendedDialogs::PickFolder() { return std::nullopt; }

}  // namespace juvtest
