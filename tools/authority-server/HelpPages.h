// The help pages the program opens from the maker's server (JUV/JUV_help_EN.htm, JUV/JUV_help_FR.htm),
// kept as HTML files in help/ and built into the server, so that it serves them from any folder.
#pragma once

#include <optional>
#include <string_view>

namespace juv {

// The page of that name under JUV/, or nothing for any other name.
std::optional<std::string_view> HelpPage(std::string_view name);

}  // namespace juv
