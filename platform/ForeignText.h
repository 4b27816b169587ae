// Text files that other programs own (a mail program's profile, the desktop's settings), read in their
// own form, UTF-8 lines and INI-style groups, and never written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace juv {

// Reads the whole file into lines (replaced only on success). LF, CR LF and a lone CR each end a line;
// the last line may lack its end; ill-formed UTF-8 becomes U+FFFD. Returns the system's error (a
// missing file gives no_such_file_or_directory); throws nothing.
std::error_code ReadUtf8Lines(const std::string& path, std::vector<std::string>& lines);

// The value of the first "key=value" line of a "[group]" of those lines, names compared exactly, with
// the blanks around the key and the value dropped; nothing when the group or the key is missing. Lines
// starting with ";" or "#" are comments.
std::optional<std::string> IniValue(const std::vector<std::string>& lines, std::string_view group,
                                    std::string_view key);

}  // namespace juv
