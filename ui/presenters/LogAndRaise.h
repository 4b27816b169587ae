// A refusal of a window's handler: the text goes to the daily log and is raised, so that the slot
// guard shows it and the dialog stays open with what was typed.
#pragma once

#include <string>

#include "services/Parameters.h"

namespace juv {

[[noreturn]] void LogAndRaise(TParameters& parameters, const std::string& text);

}  // namespace juv
