// Names that come from outside (an attachment's name, an archive entry) are data: before one is
// used as a file name it is reduced to a plain base name that stays inside its folder.
#pragma once

#include <string>
#include <string_view>

namespace juv {

// The part after the last "/" or "\", without control characters and surrounding blanks, at most
// 255 bytes (cut on a UTF-8 character boundary); fallback when nothing usable is left or the name
// is "." or "..".
std::string SafeBaseName(std::string_view name, std::string_view fallback = "attachment");

// The name itself when it is a safe base name already (SafeBaseName leaves it as it is), else "": for
// names that must be used as they are or not at all.
std::string ExactBaseName(std::string_view name);

}  // namespace juv
