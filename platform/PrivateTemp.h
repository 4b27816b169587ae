// Plain temporaries (an opened attachment, its copy under its own name) live only in a folder that no
// other user can enter, are created exclusively with mode 0600 and are never executable.
//
// The private root is $XDG_RUNTIME_DIR/juvelane when that runtime folder is a folder of this user's (not
// a link) that no one else can write, else $XDG_CACHE_HOME/juvelane/private (default ~/.cache). Each data
// root has its own private folder there, named by the digest of the data root's real path: only the
// process that holds the data root's run lock (RunLock) makes it, finds it and empties it, so that two
// runs over two data roots never meet each other's files. The root and every folder in it are trusted
// only as they are found through descriptors opened without following a link: a folder, owned by this
// user, mode exactly 0700. Folders made here are made 0700; the mode of a folder found is never changed.
#pragma once

#include <string>
#include <string_view>

namespace juv {

class RunLock;

// The folder `name` (one plain name) of the private folder of the data root (GetAppDataRoot), ending
// with "/"; the root and the folders are made when missing. Throws Exception, naming the folder and why,
// when this process does not hold the data root's run lock, or when a folder is not private (a link,
// another user's, open to others) or cannot be made.
std::string PrivateTempFolder(std::string_view name);

// A new folder in PrivateTempFolder(name), named `prefix` and random hexadecimal digits, created
// exclusively with mode 0700: no other run, nor this one, ever meets its name. Ends with "/". Throws as
// PrivateTempFolder, and when the random source fails.
std::string NewPrivateTempFolder(std::string_view name, std::string_view prefix);

// Removes a folder that NewPrivateTempFolder made, with everything in it, through descriptors from the
// checked root (as EmptyFolder). Any other path, a data root whose lock this process does not hold, or a
// root that fails the check, is left alone; failures are ignored.
void RemovePrivateTempFolder(const std::string& folder);

// Copies the source into a new file at target, created exclusively with mode 0600 once any earlier
// entry of that name is removed (a link there is removed, never followed). Throws Exception on
// failure and leaves no partial copy.
void CopyToPrivateFile(const std::string& source, const std::string& target);

// Removes every entry of the folder, sub-folders with their content a bounded number of levels down,
// through descriptors: a link is removed as a link and never followed, and a folder given as a link is
// left alone. Failures are ignored.
void EmptyFolder(const std::string& folder);

// Empties the private folder of the run's data root as EmptyFolder does, but keeps its own folders
// (bodies, attachments, opened ...): plain bodies, attachment and draft copies, opened copies, and the
// partial files of a process killed while writing one. The run's start does it for what an earlier run
// over its data root left, killed or not, and its end for its own; the other data roots' folders are
// left alone, and what an earlier version left at the private root itself goes. A root that is missing
// or fails the check is left untouched; failures are ignored.
void EmptyPrivateFolders(const RunLock& run);

}  // namespace juv
