/*
 * Reads a foreign text file into UTF-8 lines and finds INI values in them. The reader takes every
 * byte first, repairs the UTF-8, then splits it; the lookup walks the lines once, tracking whether
 * the latest group header matches.
 */
#include "platform/ForeignText.h"

#include "platform/Text.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace juv {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // A non-blank character exists here, so for " a b " first is 1 and last is 3, giving "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsComment(std::string_view line) { return line.starts_with(';') || line.starts_with('#'); }

// The group a "[name]" line opens, or nothing for any other line.
std::optional<std::string_view> GroupName(std::string_view line) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return line.substr(1, line.size() - 2);
}

}  // namespace

std::error_code ReadUtf8Lines(const std::string& path, std::vector<std::string>& lines) {
    const std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return {errno, std::generic_category()};
    std::string bytes;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
    if (std::ferror(file.get())) return {errno, std::generic_category()};
    const std::string text = ToValidUtf8(bytes);
    std::vector<std::string> read;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        read.push_back(text.substr(start, end - start));
        // A CR LF pair counts as one end: "a\r\nb" ends at 1 and resumes at 3. An ending at the
        // text's end adds no empty line.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    lines = std::move(read);
    return {};
}

std::optional<std::string> IniValue(const std::vector<std::string>& lines, std::string_view group,
                                    std::string_view key) {
    bool inGroup = false;
    for (const std::string& text : lines) {
        const std::string_view line = TrimBlanks(text);
        if (line.empty() || IsComment(line)) continue;
        if (const auto name = GroupName(line)) {
            // Every header resets the state, so keys come only from their own group; a repeated
            // group is searched again.
            inGroup = *name == group;
            continue;
        }
        const size_t equals = line.find('=');
        // The line is split at the first "=", so "a=b=c" gives "b=c"; lines without one are
        // skipped.
        if (inGroup && equals != std::string_view::npos && TrimBlanks(line.substr(0, equals)) == key)
            return std::string(TrimBlanks(line.substr(equals + 1)));
    }
    return std::nullopt;
}

}  // namespace juv
