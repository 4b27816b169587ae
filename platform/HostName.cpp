#include "platform/HostName.h"

#include <arpa/inet.h>
#include <idn2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/DnsResolver.h"
#include "platform/Text.h"
#include "platform/TransportError.h"

namespace juv {

namespace {

constexpr size_t kMaxLabel = 63;
constexpr size_t kMaxName = 253;  // the longest a name can be written, without a final dot

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsLabel(std::string_view label) {
    return !label.empty() && label.size() <= kMaxLabel && IsLetterOrDigit(label.front()) &&
           IsLetterOrDigit(label.back()) &&
           std::all_of(label.begin(), label.end(), [](char c) { return IsLetterOrDigit(c) || c == '-'; });
}

bool IsHostName(std::string_view name) {
    if (name.size() > kMaxName) return false;
    for (;;) {
        const size_t dot = name.find('.');
        if (!IsLabel(name.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        name.remove_prefix(dot + 1);
    }
}

// The last label is a number, decimal or hexadecimal ("0x..."), as no registered name's can be: the
// URL parsers and inet_aton read such a name as an IPv4 address (WHATWG's "ends in a number").
bool EndsInANumber(std::string_view name) {
    std::string_view last = name.substr(name.rfind('.') + 1);
    const bool hex = last.starts_with("0x") || last.starts_with("0X");
    if (hex) last.remove_prefix(2);
    return last.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string_view::npos;
}

// The IPv4 address such a name spells, in one to four numbers ("127.1", "0x7f.0.0.1", "2130706433"), as
// the dotted quad libcurl connects to whatever our lookup answers; nothing for one that spells none.
std::optional<std::string> DottedQuad(const std::string& name) {
    in_addr address{};
    if (::inet_aton(name.c_str(), &address) == 0) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return std::string(text);
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The internationalised name's A-labels; nothing when IDNA 2008 refuses it (or it is not UTF-8).
std::optional<std::string> Idna(const std::string& name) {
    uint8_t* converted = nullptr;
    const int status = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(name.c_str()), &converted,
                                      IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    const std::unique_ptr<uint8_t, decltype(&idn2_free)> owned(converted, idn2_free);
    if (status != IDN2_OK || converted == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(converted));
}

}  // namespace

std::optional<std::string> AsciiName(const std::string& name) {
    // What follows a zero would never be looked at.
    if (name.find('\0') != std::string::npos) return std::nullopt;
    return IsAscii(name) ? std::optional(name) : Idna(name);
}

std::optional<std::string> AsciiHostName(const std::string& host) {
    if (host.find('\0') == std::string::npos && NumericAddress(host, 0)) return host;
    std::optional<std::string> ascii = AsciiName(host);
    if (!ascii || !IsHostName(*ascii)) return std::nullopt;
    return EndsInANumber(*ascii) ? DottedQuad(*ascii) : ascii;
}

std::string ServerName(const std::string& host) {
    std::optional<std::string> ascii = AsciiHostName(host);
    if (!ascii)
        throw TransportError(TransportError::Kind::Connect, "\"" + PrintableText(host) + "\" is not a valid host name");
    return std::move(*ascii);
}

std::string UrlHost(const std::string& asciiHost) {
    return asciiHost.find(':') != std::string::npos ? "[" + asciiHost + "]" : asciiHost;
}

}  // namespace juv
