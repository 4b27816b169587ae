// The server settings that adding an account can take over: from the public mail-server database, or
// from the user's default mail program when it already holds an account for the address. On this
// system the default mail program is the desktop's handler of "mailto:" links, and the only one whose
// settings can be read is Thunderbird; Outlook and Eudora do not exist here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/LogSink.h"

namespace juv {

// Default-client codes: 0 none or not recognised, 2 Thunderbird (1 Outlook and 3 Eudora never occur).
constexpr int32_t kNoMailClient = 0;
constexpr int32_t kThunderbirdClient = 2;

// Always five lines, "" for what is not known: "0" for an IMAP incoming server or "1" for POP, the
// incoming host, its port, the SMTP host, its port.
using ServerSettings = std::vector<std::string>;

class TEmailBoxManager {
public:
    // The log receives the trace lines and must outlive the object.
    explicit TEmailBoxManager(LogSink& log) : log_(log) {}

    // The code of the desktop's "mailto:" handler (x-scheme-handler/mailto in the mimeapps.list files):
    // 2 for Thunderbird's desktop ids, 0 for any other or none. Kept for the two operations below.
    int32_t DetectDefaultClient();

    // Whether the default mail program holds an account for the address: for Thunderbird, whether a
    // line of the first profile's prefs.js contains it. Throws Exception when prefs.js cannot be read.
    bool IsAddressConfigured(const std::string& address) const;

    // The default mail program's settings for the address; nothing when the code is 0. Throws
    // Exception when prefs.js cannot be read.
    std::optional<ServerSettings> ReadServerSettings(const std::string& address) const;

    // Whether the public database knows the address's domain (a lookup of TISPDB, whose exceptions
    // pass through).
    bool HasProviderSettings(const std::string& address) const;

    // The first IMAP server and the first SMTP server of the database's answer, each taken with SSL,
    // else STARTTLS, else no encryption; a kind the answer lacks gives two empty lines. Nothing when the
    // database does not know the domain.
    std::optional<ServerSettings> LookupProviderServers(const std::string& address) const;

private:
    LogSink& log_;
    int32_t defaultClient_ = kNoMailClient;
};

// The value that a line of prefs.js, user_pref("key", value);, sets: a number (numeric) from just after
// the first "," to the last two characters, so it keeps its leading blank (" 993"); a text from the
// third character after that "," to the last three. "" when the line holds no "," or is too short.
std::string ExtractPrefValue(const std::string& line, bool numeric);

// The folder of Thunderbird's first profile, ending with "/": the [Profile0] Path of
// ~/.thunderbird/profiles.ini, under ~/.thunderbird/ unless IsRelative=0 makes it absolute (an empty
// path without the file or the entry).
std::string ThunderbirdProfileFolder();

}  // namespace juv
