// The about box's words: the product and the running program's version.
#pragma once

#include <string>

#include "services/Version.h"

namespace juv {

// "Version " + the four numbers joined by "." + " (" + the build's pointer width + "-bit)".
std::string AboutVersionText(const FileVersion& version);

}  // namespace juv
