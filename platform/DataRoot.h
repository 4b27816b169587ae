// Where the program keeps its data, and the private folders it makes there.
#pragma once

#include <string>
#include <system_error>

namespace juv {

// The root of all stored data, without a trailing separator: $XDG_DATA_HOME when it is set to an
// absolute path (the base-directory rules ignore a relative one), else ~/.local/share. Every store
// appends "/JUV". Never fails.
std::string GetAppDataRoot();

// The program's cache folder, without a trailing separator: $XDG_CACHE_HOME/juvelane when
// XDG_CACHE_HOME is an absolute path, else ~/.cache/juvelane. Downloads and, without a runtime folder,
// private temporaries live under it. Never fails; nothing is created.
std::string GetAppCacheFolder();

// The path without the slashes that end it ("/" gives ""): a trailing slash would have the last name
// followed even when it is a link.
std::string WithoutTrailingSlashes(std::string path);

// The user's home folder: $HOME, else the account's entry, else "/". Never fails.
std::string GetHomeFolder();

// Creates the folder and any missing parent, each with mode 0700 whatever the umask (the data under
// it is private). `created` tells whether the folder itself had to be made. An existing folder, or a
// link to one, is made 0700 when it is ours and refused (permission_denied) when it belongs to another
// user; existing parents are left as they are. Anything else at that path is an error.
std::error_code CreatePrivateFolder(const std::string& path, bool& created);

}  // namespace juv
