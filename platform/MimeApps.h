// The desktop's default applications, in place of the registry's default mail program: the
// [Default Applications] group of the XDG mimeapps.list files, read directly.
#pragma once

#include <string>
#include <string_view>

namespace juv {

// The desktop id that the first mimeapps.list naming a default for the type ("x-scheme-handler/mailto",
// "text/html") lists first, whether or not it is installed; "" when no list names one. The lists are
// searched in the XDG order: $XDG_CONFIG_HOME (~/.config), each of $XDG_CONFIG_DIRS (/etc/xdg),
// $XDG_DATA_HOME/applications (~/.local/share/applications), each of $XDG_DATA_DIRS + /applications
// (/usr/local/share:/usr/share); a folder that is not an absolute path is ignored.
std::string DefaultApplication(std::string_view type);

}  // namespace juv
