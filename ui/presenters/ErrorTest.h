// How a window's handler gives up on a failure of the objects it calls: the text is written to the log,
// then raised, so the handler ends there and the slot guard shows it.
#pragma once

#include <cstdint>
#include <string>

#include "services/Language.h"
#include "services/LogSink.h"

namespace juv {

class AccountManagement;
class TAddressBook;
class TCertManager;

// Logs the text to the log and throws it as InterfaceError.
[[noreturn]] void Refuse(LogSink& log, const std::string& text);
// The same with a text of the current language.
[[noreturn]] void Refuse(LogSink& log, Text text);

// The error test: when the object's last error is not 0, its message is refused.
void ErrorTest(LogSink& log, const TCertManager& store);
void ErrorTest(LogSink& log, const TAddressBook& addressBook);
void ErrorTest(LogSink& log, const AccountManagement& accounts);

}  // namespace juv
