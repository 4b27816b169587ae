#include "ui/presenters/LogAndRaise.h"

#include "platform/Exception.h"

namespace juv {

void LogAndRaise(TParameters& parameters, const std::string& text) {
    parameters.Log(text);
    throw InterfaceError(text);
}

}  // namespace juv
