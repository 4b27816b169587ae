// Plain temporaries (an opened attachment, its copy under its own name) live only in a folder that no
// other user can enter, are created exclusively with mode 0600 and are never executable.
#pragma once

#include <string>
#include <string_view>

namespace juv {

// The folder `name` (one plain name) under this user's private temporary root, ending with "/":
// $XDG_RUNTIME_DIR/juvelane when XDG_RUNTIME_DIR is an absolute path, else
// $XDG_CACHE_HOME/juvelane/private (default ~/.cache). Missing folders are made 0700; the folder found
// must be a folder owned by this user, and is made 0700 when others could enter it. Throws Exception
// otherwise.
std::string PrivateTempFolder(std::string_view name);

// Copies the source into a new file at target, created exclusively with mode 0600 once any earlier
// entry of that name is removed (a link there is removed, never followed). Throws Exception on
// failure and leaves no partial copy.
void CopyToPrivateFile(const std::string& source, const std::string& target);

// Removes every entry of the folder that is not itself a folder; failures are ignored.
void EmptyFolder(const std::string& folder);

// Empties every folder of the private temporary root (plain bodies, attachments, opened copies, and
// the partial files of a process killed while writing one); the folders stay. The run's start does it
// for what an earlier run left, killed or not, and its end for its own. Failures are ignored.
void EmptyPrivateFolders();

}  // namespace juv
