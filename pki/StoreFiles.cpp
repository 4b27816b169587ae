/*
 * Small file-system helpers for the store's folders; each one absorbs file-system errors instead
 * of throwing them.
 */
#include "pki/StoreFiles.h"

#include <algorithm>
#include <filesystem>

#include "pki/InfoCert.h"
#include "platform/AsciiText.h"

namespace juv {

bool IsFile(const std::string& path) {
    std::error_code ec;
    // Any error counts as not a file.
    return std::filesystem::is_regular_file(path, ec);
}

void RemoveFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::string KeyFilePath(const std::string& folder, std::string_view uid) {
    return folder + AsciiUpper(uid) + std::string(kKeyFileExtension);
}

std::vector<std::string> KeyFileNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error in opening or advancing the listing ends it, and the names gathered so far are
    // returned.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // An entry whose type cannot be read counts as not a directory and is kept.
        if (name.ends_with(kKeyFileExtension) && !it->is_directory(typeError)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ArchivedKeyId(const std::string& fileName) {
    // Takes at most kIdChars characters, and fewer when the name without its extension is shorter.
    return fileName.substr(0, std::min(fileName.size() - kKeyFileExtension.size(), kIdChars));
}

}  // namespace juv
