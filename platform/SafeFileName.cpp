/*
 * Reduces an outside name to a base name that stays inside its folder. ExactBaseName reuses that
 * reduction and accepts a name only when the reduction leaves it unchanged.
 */
#include "platform/SafeFileName.h"

namespace juv {

namespace {

constexpr size_t kMaxNameBytes = 255;

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string SafeBaseName(std::string_view name, std::string_view fallback) {
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) out += c;
    }
    const size_t first = out.find_first_not_of(' ');
    const size_t last = out.find_last_not_of(' ');
    out = first == std::string::npos ? "" : out.substr(first, last - first + 1);
    if (out.size() > kMaxNameBytes) {
        size_t cut = kMaxNameBytes;
        while (cut > 0 && IsUtf8Continuation(out[cut])) --cut;
        out.resize(cut);
    }
    if (out.empty() || out == "." || out == "..") return std::string(fallback);
    return out;
}

std::string ExactBaseName(std::string_view name) {
    std::string safe = SafeBaseName(name, "");
    // An empty name also gives "", because the empty fallback is returned for it.
    return safe == name ? safe : std::string();
}

}  // namespace juv
