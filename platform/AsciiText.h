// ASCII case helpers for protocol words (IMAP names, flags, MIME types), independent of the locale.
#pragma once

#include <string>
#include <string_view>

namespace juv {

std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace juv
