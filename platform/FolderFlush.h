// A folder's entries on the disk: the names a rename, a creation or a removal changed in it, which a
// flush of the files themselves does not carry. A change over several files flushes each folder before
// its next step, so that a power cut cannot reorder the steps.
#pragma once

#include <string>

namespace juv {

// Flushes the folder's entries; false when it cannot be opened or flushed (errno tells why).
bool FlushFolder(const std::string& folder);
// Flushes the file's content; false when it cannot be opened or flushed (errno tells why).
bool FlushFile(const std::string& path);

}  // namespace juv
