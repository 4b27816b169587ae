// Files created exclusively: never through a link, never over a file that is there, readable by the
// owner only; and the plain ways to compare, read and remove them that their users share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace juv {

// Creates the file with these bytes (0600). An existing entry of that name is an error (file_exists);
// a failed write removes what was created.
std::error_code WriteNewFile(const std::string& path, std::string_view bytes);
// The same with the bytes of another file, copied inside the kernel where it can.
std::error_code CopyToNewFile(const std::string& source, const std::string& target);
// The same file under a second name (a hard link), or a copy where the file system cannot link it; a
// source that is no regular file is refused (invalid_argument).
std::error_code LinkToNewFile(const std::string& source, const std::string& target);
// Whether both are regular files (not links) of the same bytes.
bool SameContent(const std::string& first, const std::string& second);
// Removes the entry when it is there; true when nothing of that name is left.
bool RemoveEntry(const std::string& path);
// The whole content of a file.
std::error_code ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

}  // namespace juv
