#include "platform/Text.h"

#include <algorithm>
#include <array>

namespace juv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80-0x9F; the five the code page leaves undefined keep their C1 value.
constexpr std::array<char16_t, 32> kWindows1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes the code point at pos and moves past it. An ill-formed sequence yields U+FFFD and moves
// past its maximal subpart only, so the byte that broke it starts the next decode.
char32_t DecodeUtf8(std::string_view s, size_t& pos) {
    const auto lead = static_cast<uint8_t>(s[pos++]);
    if (lead < 0x80) return lead;
    int more;
    char32_t cp;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte; later bytes are always 80-BF
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return kReplacement;
    }
    for (int i = 0; i < more; ++i) {
        if (pos >= s.size()) return kReplacement;
        const auto b = static_cast<uint8_t>(s[pos]);
        if (b < low || b > high) return kReplacement;
        cp = (cp << 6) | (b & 0x3F);
        ++pos;
        low = 0x80;
        high = 0xBF;
    }
    return cp;
}

// Calls unit(u) for each UTF-16 code unit of the text.
template <class F>
void ForEachUtf16Unit(std::string_view utf8, F unit) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = DecodeUtf8(utf8, pos);
        if (cp < 0x10000) {
            unit(static_cast<char16_t>(cp));
        } else {
            unit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            unit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t Utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

char32_t Windows1252Char(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b; }

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

char Windows1252Byte(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
    const auto it = std::find(kWindows1252High.begin(), kWindows1252High.end(), unit);
    if (it == kWindows1252High.end()) return '?';
    return static_cast<char>(0x80 + (it - kWindows1252High.begin()));
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    ForEachUtf16Unit(utf8, [&](char16_t u) { out += u; });
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (IsHighSurrogate(u) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::string ToValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // A well-formed sequence encodes back to its own bytes: runs of them are copied whole.
    size_t pos = 0, run = 0;
    while (pos < bytes.size()) {
        const size_t at = pos;
        if (DecodeUtf8(bytes, pos) != kReplacement) continue;
        out.append(bytes.substr(run, at - run));
        AppendUtf8(out, kReplacement);
        run = pos;
    }
    out.append(bytes.substr(run));
    return out;
}

std::string PrintableText(std::string_view text) {
    std::string out = ToValidUtf8(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

size_t Utf16Length(std::string_view utf8) {
    size_t n = 0;
    ForEachUtf16Unit(utf8, [&](char16_t) { ++n; });
    return n;
}

std::vector<uint8_t> LowBytes(std::string_view utf8) {
    std::vector<uint8_t> out;
    out.reserve(utf8.size());
    ForEachUtf16Unit(utf8, [&](char16_t u) { out.push_back(static_cast<uint8_t>(u & 0xFF)); });
    return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    // Sized exactly first: a text that never grows frees no partial copy of itself (it may be a mail's).
    size_t length = 0;
    for (const char c : bytes) length += Utf8Length(Windows1252Char(static_cast<uint8_t>(c)));
    std::string out;
    out.reserve(length);
    for (const char c : bytes) AppendUtf8(out, Windows1252Char(static_cast<uint8_t>(c)));
    return out;
}

std::string Utf8ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    ForEachUtf16Unit(utf8, [&](char16_t u) { out += Windows1252Byte(u); });
    return out;
}

}  // namespace juv
