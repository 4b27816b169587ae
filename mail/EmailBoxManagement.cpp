#include "mail/EmailBoxManagement.h"

#include "mail/ISPDB.h"
#include "platform/Exception.h"
#include "platform/ForeignText.h"
#include "platform/MimeApps.h"
#include "services/OperationTrace.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace juv {

namespace {

constexpr int kTraceDetectDefaultClient = 107;
constexpr int kTraceIsAddressConfigured = 108;
constexpr int kTraceHasProviderSettings = 109;
constexpr int kTraceReadServerSettings = 110;
constexpr int kTraceLookupProviderServers = 111;

// The desktop ids of Thunderbird's Debian package, its Flatpak (old and new name) and its Snap.
constexpr std::array<std::string_view, 4> kThunderbirdIds = {"thunderbird.desktop", "org.mozilla.Thunderbird.desktop",
                                                             "net.thunderbird.Thunderbird.desktop",
                                                             "thunderbird_thunderbird.desktop"};

using Lines = std::vector<std::string>;

bool Contains(std::string_view line, std::string_view part) { return line.find(part) != std::string_view::npos; }

Lines ReadThunderbirdPrefs() {
    const std::string path = ThunderbirdProfileFolder() + "prefs.js";
    Lines lines;
    if (const std::error_code error = ReadUtf8Lines(path, lines))
        throw SystemError("Cannot open file \"" + path + "\": " + error.message());
    return lines;
}

// The single digit that ends the last account key of the accounts line ("account3" in
// ..."account1,account3");), which is long enough to hold it; 0 when it is not a digit.
int AccountCount(std::string_view accountsLine) {
    const char digit = accountsLine[accountsLine.size() - 4];
    return digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

// The number k of the first server, up to the count, whose first userName line after the accounts line
// contains the address; -1, which no key matches, when none does.
int ServerNumber(Lines::const_iterator after, Lines::const_iterator end, int count, const std::string& address) {
    for (int k = 1; k <= count; ++k) {
        const std::string key = "mail.server.server" + std::to_string(k) + ".userName";
        const auto userName = std::find_if(after, end, [&](const std::string& line) { return Contains(line, key); });
        if (userName != end && Contains(*userName, address)) return k;
    }
    return -1;
}

// The values that the walk over the lines after the accounts line keeps.
struct ThunderbirdServers {
    bool imap = true;  // a profile whose lines never say "imap" or "pop" reports IMAP
    std::string imapHost, imapPort, popHost, popPort, smtpHost, smtpPort;

    ServerSettings Settings() const {
        if (imap) return {"0", imapHost, imapPort, smtpHost, smtpPort};
        return {"1", popHost, Contains(popPort, "995") ? "110" : popPort, smtpHost, smtpPort};
    }
};

ServerSettings ThunderbirdSettings(const Lines& prefs, const std::string& address) {
    const auto accounts = std::find_if(prefs.begin(), prefs.end(), [](const std::string& line) {
        return Contains(line, "mail.accountmanager.accounts");
    });
    const auto after = accounts == prefs.end() ? prefs.end() : accounts + 1;
    const int count = accounts == prefs.end() ? 0 : AccountCount(*accounts);
    const std::string number = std::to_string(ServerNumber(after, prefs.end(), count, address));
    const std::string server = "mail.server.server" + number;
    const std::string smtp = "mail.smtpserver.smtp" + number;
    ThunderbirdServers found;
    for (auto it = after; it != prefs.end(); ++it) {
        const std::string& line = *it;
        if (Contains(line, "imap"))
            found.imap = true;
        else if (Contains(line, "pop"))
            found.imap = false;
        if (Contains(line, server + ".hostname"))
            (found.imap ? found.imapHost : found.popHost) = ExtractPrefValue(line, false);
        if (Contains(line, server + ".port"))
            (found.imap ? found.imapPort : found.popPort) = ExtractPrefValue(line, true);
        if (Contains(line, smtp + ".hostname")) found.smtpHost = ExtractPrefValue(line, false);
        if (Contains(line, smtp + ".port")) {
            found.smtpPort = ExtractPrefValue(line, true);
            break;
        }
    }
    return found.Settings();
}

// The first server of the kind, with SSL, else STARTTLS, else without encryption, as a host line and a
// port line; two empty lines when the answer has none.
void AppendFirstServer(const TISPDB& lookup, TServerType type, ServerSettings& settings) {
    for (const TSocketType socket : {TSocketType::sSSL, TSocketType::sSTARTTLS, TSocketType::sPlain}) {
        if (const TServerOptions* found = lookup.FindServer(type, socket)) {
            settings.push_back(found->HostName());
            settings.push_back(std::to_string(found->Port()));
            return;
        }
    }
    settings.insert(settings.end(), 2, "");
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

}  // namespace

int32_t TEmailBoxManager::DetectDefaultClient() {
    OperationTrace trace(log_, kTraceDetectDefaultClient);
    const std::string handler = DefaultApplication("x-scheme-handler/mailto");
    const bool thunderbird = std::find(kThunderbirdIds.begin(), kThunderbirdIds.end(), handler) !=
                             kThunderbirdIds.end();
    defaultClient_ = thunderbird ? kThunderbirdClient : kNoMailClient;
    trace.End();
    return defaultClient_;
}

bool TEmailBoxManager::IsAddressConfigured(const std::string& address) const {
    OperationTrace trace(log_, kTraceIsAddressConfigured);
    bool configured = false;
    if (defaultClient_ == kThunderbirdClient) {
        const Lines prefs = ReadThunderbirdPrefs();
        configured = std::any_of(prefs.begin(), prefs.end(),
                                 [&](const std::string& line) { return Contains(line, address); });
    }
    trace.End();
    return configured;
}

std::optional<ServerSettings> TEmailBoxManager::ReadServerSettings(const std::string& address) const {
    OperationTrace trace(log_, kTraceReadServerSettings);
    std::optional<ServerSettings> settings;
    if (defaultClient_ == kThunderbirdClient) settings = ThunderbirdSettings(ReadThunderbirdPrefs(), address);
    trace.End();
    return settings;
}

bool TEmailBoxManager::HasProviderSettings(const std::string& address) const {
    OperationTrace trace(log_, kTraceHasProviderSettings);
    const bool known = TISPDB().FindOptions(address);
    trace.End();
    return known;
}

std::optional<ServerSettings> TEmailBoxManager::LookupProviderServers(const std::string& address) const {
    OperationTrace trace(log_, kTraceLookupProviderServers);
    std::optional<ServerSettings> settings;
    if (TISPDB lookup; lookup.FindOptions(address)) {
        // The socket type, login name and authentication of the servers are not passed on; POP servers
        // are never taken.
        settings = ServerSettings{"0"};
        AppendFirstServer(lookup, TServerType::stIMAP, *settings);
        AppendFirstServer(lookup, TServerType::stSMTP, *settings);
    }
    trace.End();
    return settings;
}

std::string ExtractPrefValue(const std::string& line, bool numeric) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) return "";
    const size_t first = comma + (numeric ? 1 : 3);
    const size_t dropped = numeric ? 2 : 3;
    if (line.size() < dropped || first > line.size() - dropped) return "";
    return line.substr(first, line.size() - dropped - first);
}

std::string ThunderbirdProfileFolder() {
    const std::string root = HomeFolder() + "/.thunderbird/";
    Lines profiles;
    // Without profiles.ini the path is empty, as without its entry.
    (void)ReadUtf8Lines(root + "profiles.ini", profiles);
    const std::string path = IniValue(profiles, "Profile0", "Path").value_or("");
    const bool absolute = IniValue(profiles, "Profile0", "IsRelative") == "0";
    return (absolute ? path : root + path) + "/";
}

}  // namespace juv
