/*
 * Builds the XDG search list of mimeapps.list paths from environment variables, then reads each
 * file in turn and returns the first desktop id listed for the type in the first file that names
 * one. A file that cannot be read, a file without the key, and an entry whose first id is empty
 * are each passed over.
 */
#include "platform/MimeApps.h"

#include "platform/ForeignText.h"

#include <cstdlib>
#include <vector>

namespace juv {

namespace {

// An unset variable reads as empty, so callers treat it like one set to "".
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The absolute folder a base-directory variable names, or its default under $HOME.
std::string BaseFolder(const char* variable, const char* underHome) {
    const std::string value = Variable(variable);
    return value.starts_with('/') ? value : Variable("HOME") + underHome;
}

// The absolute folders of a ":"-separated base-directory list, or of its default.
std::vector<std::string> BaseFolders(const char* variable, const char* fallback) {
    std::string value = Variable(variable);
    if (value.empty()) value = fallback;
    std::vector<std::string> folders;
    size_t start = 0;
    // Empty entries and a trailing colon yield nothing. For "/a::b:" the scan keeps "/a" and skips
    // the empty entry. It skips "b" because it is not absolute. It stops at start == size, where
    // value[start] is the string's terminating NUL.
    while (start <= value.size()) {
        size_t end = value.find(':', start);
        if (end == std::string::npos) end = value.size();
        if (value[start] == '/') folders.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

std::vector<std::string> MimeAppsFiles() {
    std::vector<std::string> folders{BaseFolder("XDG_CONFIG_HOME", "/.config")};
    for (const std::string& folder : BaseFolders("XDG_CONFIG_DIRS", "/etc/xdg")) folders.push_back(folder);
    folders.push_back(BaseFolder("XDG_DATA_HOME", "/.local/share") + "/applications");
    for (const std::string& folder : BaseFolders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        folders.push_back(folder + "/applications");
    for (std::string& folder : folders) folder += "/mimeapps.list";
    return folders;
}

}  // namespace

std::string DefaultApplication(std::string_view type) {
    for (const std::string& file : MimeAppsFiles()) {
        std::vector<std::string> lines;
        if (ReadUtf8Lines(file, lines)) continue;
        const std::optional<std::string> ids = IniValue(lines, "Default Applications", type);
        if (!ids) continue;
        if (std::string first = ids->substr(0, ids->find(';')); !first.empty()) return first;
    }
    return "";
}

}  // namespace juv
