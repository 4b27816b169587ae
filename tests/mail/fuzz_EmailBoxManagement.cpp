// libFuzzer: the desktop's mimeapps.list, Thunderbird's profiles.ini and its first profile's prefs.js,
// and the address asked for, as four parts of the input separated by "\n%%\n", read as adding an
// account reads them. Only SystemError (a prefs.js that cannot be read) may come out, and settings
// read have their five lines.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzHome.h"
#include "mail/EmailBoxManagement.h"
#include "platform/Exception.h"
#include "support/QuietLog.h"

namespace fs = std::filesystem;

namespace {

struct World {
    mailtest::FuzzHome home;
    juvtest::QuietLog log;
};

World& TheWorld() {
    static World world;
    return world;
}

// Up to four parts; the missing ones are nothing.
std::vector<std::optional<std::string_view>> Parts(std::string_view input) {
    std::vector<std::optional<std::string_view>> parts;
    for (size_t end = input.find("\n%%\n"); parts.size() < 3 && end != std::string_view::npos;
         end = input.find("\n%%\n")) {
        parts.emplace_back(input.substr(0, end));
        input.remove_prefix(end + 4);
    }
    parts.emplace_back(input);
    parts.resize(4);
    return parts;
}

// Lexically, as the system reads a path without a zero byte and without links (the home holds none).
bool Inside(const fs::path& path, const fs::path& folder) {
    if (path.native().find('\0') != std::string::npos) return false;
    const fs::path normal = path.lexically_normal();
    return std::mismatch(folder.begin(), folder.end(), normal.begin(), normal.end()).first == folder.end();
}

void ReadSettings(juv::TEmailBoxManager& manager, const std::string& address) {
    try {
        (void)manager.IsAddressConfigured(address);
        const std::optional<juv::ServerSettings> settings = manager.ReadServerSettings(address);
        if (settings && settings->size() != 5) std::abort();
    } catch (const juv::SystemError&) {}
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = Parts(std::string_view(reinterpret_cast<const char*>(data), size));
    World& w = TheWorld();
    w.home.Clear();
    if (parts[0]) mailtest::FuzzHome::Write(w.home.ConfigHome() / "mimeapps.list", *parts[0]);
    if (parts[1]) mailtest::FuzzHome::Write(w.home.Home() / ".thunderbird/profiles.ini", *parts[1]);
    // A profile that profiles.ini puts outside the home folder is not read.
    const fs::path profile = juv::ThunderbirdProfileFolder();
    if (!Inside(profile, w.home.Home())) return 0;
    if (parts[2]) mailtest::FuzzHome::Write(profile / "prefs.js", *parts[2]);
    juv::TEmailBoxManager manager(w.log);
    const int32_t client = manager.DetectDefaultClient();
    if (client != juv::kNoMailClient && client != juv::kThunderbirdClient) std::abort();
    ReadSettings(manager, std::string(parts[3].value_or("")));
    return 0;
}
