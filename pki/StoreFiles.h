// The files of a certificate store's folders as the store's operations name and handle them: the
// upper-case identifier names a certificate's and a key's file, and a key file's name gives back its
// identifier.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace juv {

inline constexpr std::string_view kKeyFileExtension = ".priv";

bool IsFile(const std::string& path);
// Removes a file when it is there; a failure is not reported.
void RemoveFile(const std::string& path);
// folder + the identifier in upper case + ".priv".
std::string KeyFilePath(const std::string& folder, std::string_view uid);
// The names of the folder's "*.priv" entries that are not folders, in name order.
std::vector<std::string> KeyFileNames(const std::string& folder);
// The identifier an archived key file stands for: its first 24 characters, less the extension.
std::string ArchivedKeyId(const std::string& fileName);

}  // namespace juv
