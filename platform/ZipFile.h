// Reading a downloaded ZIP archive: one expected file is taken out of it, and nothing else. An archive
// that names anything outside its own folder or carries a link is refused whole, whatever it holds
// besides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace juv {

// Writes the entry named exactly entryName into a new file at target (mode 0600, created exclusively,
// never through a link). Throws ArchiveError, leaving no file at target, when the archive does not
// open or fails its consistency checks (a name given twice among them); when one of its entries has an absolute name, a
// ".." step or a backslash, or is a symbolic link or another special file; when the entry is missing or a folder; when
// it is larger than maxBytes (as declared or as read); or when its data does not read (a wrong checksum, encryption, a
// method libzip lacks).
void ExtractZipEntry(const std::string& archive, std::string_view entryName, const std::string& target,
                     uint64_t maxBytes);

}  // namespace juv
