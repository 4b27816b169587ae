// A mail's subject and body lines, each carrying a random marker of its own, for the suites that look
// for copies of a plain body left in the process's memory. Here a marker is kept as its random bytes
// only, and looked for from the hex of its text: its text exists only in the lines made, so the
// suite's own copies are never what the search finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "mail/Email.h"
#include "support/ProcessMemory.h"

namespace mailtest {

class MarkedBody {
public:
    // Every eighth line is short enough to lie inside its string object rather than in a buffer of its own.
    explicit MarkedBody(size_t lines) : markers_(lines) {
        std::random_device random;
        for (size_t i = 0; i < lines; ++i) {
            markers_[i].resize(IsShort(i) ? 6 : 16);
            for (uint8_t& byte : markers_[i]) byte = static_cast<uint8_t>(random());
            std::string hex;
            for (const uint8_t byte : markers_[i])
                for (const int nibble : {byte >> 4, byte & 15}) {
                    const auto digit = static_cast<uint8_t>(kDigits[static_cast<size_t>(nibble)]);
                    hex += {kDigits[digit >> 4], kDigits[digit & 15]};
                }
            search_.AddBytes(hex);
        }
    }

    size_t Count() const { return markers_.size(); }
    // The subject line (the tag, then the subject), then the body. Each line is made at its full size,
    // so that making it leaves no partial copy behind.
    std::vector<std::string> Lines(const juv::DateTime& date) const {
        std::vector<std::string> lines;
        lines.reserve(markers_.size());
        for (size_t i = 0; i < markers_.size(); ++i) {
            const std::string head = i == 0       ? juv::SubjectTag(0, date) + "Subject "
                                     : IsShort(i) ? "~"
                                                  : "Line " + std::to_string(i) + " ";
            const std::string_view tail = i == 0 || IsShort(i) ? "" : " of the body, never to be kept";
            std::string& line = lines.emplace_back();
            line.reserve(head.size() + 2 * markers_[i].size() + tail.size());
            line += head;
            for (const uint8_t byte : markers_[i]) line += {kDigits[byte >> 4], kDigits[byte & 15]};
            line += tail;
        }
        return lines;
    }
    // How many of the lines lie somewhere in the process's memory, freed or not.
    size_t LinesInMemory() const {
        size_t found = 0;
        for (const auto& hits : search_.Find()) found += hits.empty() ? 0 : 1;
        return found;
    }

private:
    static constexpr std::string_view kDigits = "0123456789abcdef";
    static bool IsShort(size_t i) { return i % 8 == 7; }

    std::vector<std::vector<uint8_t>> markers_;
    juvtest::MemorySearch search_;
};

}  // namespace mailtest
