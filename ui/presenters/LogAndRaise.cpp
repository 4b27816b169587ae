/*
 * Logs the text, then throws it; the Text overload first looks it up in the current language.
 */
#include "ui/presenters/LogAndRaise.h"

#include "platform/Exception.h"

namespace juv {

void LogAndRaise(LogSink& log, const std::string& text) {
    log.Log(text);
    throw InterfaceError(text);
}

void LogAndRaise(LogSink& log, Text text) { LogAndRaise(log, CurrentLanguage().Get(text)); }

}  // namespace juv
