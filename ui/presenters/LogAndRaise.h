// A refusal of a window's handler: the text goes to the daily log and is raised, so that the slot
// guard shows it and the dialog stays open with what was typed.
#pragma once

#include <string>

#include "services/Language.h"
#include "services/LogSink.h"

namespace juv {

// Logs the text and throws it as InterfaceError.
[[noreturn]] void LogAndRaise(LogSink& log, const std::string& text);
// The same with a text of the current language.
[[noreturn]] void LogAndRaise(LogSink& log, Text text);

}  // namespace juv
