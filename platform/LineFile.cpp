#include "platform/LineFile.h"

#include "crypto/SecureMemory.h"
#include "platform/FileDescriptor.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string_view>

namespace juv {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

std::error_code ReadAll(const std::string& path, std::string& out) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return LastError();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0) return {};
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<uint8_t>(bytes[i]), second = static_cast<uint8_t>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    if (bytes.size() % 2 != 0) units += u'\uFFFD';  // a cut-off last unit is damage, not text
    return units;
}

// The file's bytes as UTF-8 text, by its byte-order mark.
std::string DecodeContent(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return ToValidUtf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(Utf16Units(bytes.substr(2), false));
    if (bytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(Utf16Units(bytes.substr(2), true));
    return Windows1252ToUtf8(bytes);
}

// Calls take(line) for each line of the text.
template <class Take>
void ForEachLine(std::string_view text, Take take) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        take(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) take(text.substr(start));
}

std::vector<std::string> SplitLines(std::string_view text) {
    // Counted first: a list that never grows leaves no short line behind in a buffer it gave up.
    size_t count = 0;
    ForEachLine(text, [&](std::string_view) { ++count; });
    std::vector<std::string> lines;
    lines.reserve(count);
    ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool StartsWithMark(std::string_view bytes) {
    return bytes.starts_with(kUtf8Mark) || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

// The bytes the lines take with their CR LF in UTF-8, which no Windows-1252 form exceeds (one byte a
// character): room made at once, so that a text that may be a mail's never grows and frees a partial
// copy of itself on the way.
size_t EncodedBytes(const std::vector<std::string>& lines) {
    size_t bytes = kUtf8Mark.size();
    for (const auto& line : lines) bytes += line.size() + 2;
    return bytes;
}

std::string Windows1252Lines(const std::vector<std::string>& lines) {
    std::string out;
    out.reserve(EncodedBytes(lines));
    for (const auto& line : lines) {
        const Wiped<std::string> narrow = Utf8ToWindows1252(line);
        out += narrow.get();
        out += "\r\n";
    }
    return out;
}

std::string Utf8Lines(const std::vector<std::string>& lines) {
    std::string out;
    out.reserve(EncodedBytes(lines));
    out += kUtf8Mark;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

bool FitsWindows1252(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        const Wiped<std::string> narrow = Utf8ToWindows1252(line);
        if (const Wiped<std::string> back = Windows1252ToUtf8(narrow.get()); back.get() != line) return false;
    }
    return true;
}

// Windows-1252 as the program has always written, unless a character would become "?" or the first
// bytes would read as a byte-order mark: then UTF-8 behind its mark, which every reader accepts. The
// form given up is wiped.
std::string EncodeLines(const std::vector<std::string>& lines) {
    Wiped<std::string> out = Windows1252Lines(lines);
    if (FitsWindows1252(lines) && !StartsWithMark(out.get())) return std::move(out.get());
    return Utf8Lines(lines);
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

}  // namespace

std::error_code ReadLineFile(const std::string& path, std::vector<std::string>& lines) {
    try {
        std::string bytes;
        if (const auto error = ReadAll(path, bytes)) return error;
        lines = SplitLines(DecodeContent(bytes));
        return {};
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

std::error_code WriteLineFile(const std::string& path, const std::vector<std::string>& lines,
                              const OutputOptions& options) {
    try {
        if (IsReadOnlyFile(path)) return std::make_error_code(std::errc::permission_denied);
        const std::string content = EncodeLines(lines);
        TempOutputFile out(path.c_str(), options);
        if (!out || !out.file().WriteAll(content.data(), content.size()) || !out.Commit()) return LastError();
        return {};
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

std::vector<std::string> StoredLines(const std::vector<std::string>& lines) {
    return SplitLines(DecodeContent(EncodeLines(lines)));
}

std::string LineFileBytes(const std::vector<std::string>& lines) { return EncodeLines(lines); }

std::vector<std::string> LineFileLines(std::string_view bytes) {
    const Wiped<std::string> text = DecodeContent(bytes);
    return SplitLines(text.get());
}

std::error_code AppendLineFile(const std::string& path, const std::vector<std::string>& lines) {
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
    if (file.get() < 0) return LastError();
    char head[3] = {};
    const ssize_t n = ::pread(file.get(), head, sizeof head, 0);
    if (n < 0) return LastError();
    off_t written = 0;
    if (const auto error = AppendLines(file.get(), std::string_view(head, static_cast<size_t>(n)), lines, written))
        return error;
    return file.Close() ? std::error_code() : LastError();
}

std::error_code AppendLines(int fd, std::string_view head, const std::vector<std::string>& lines, off_t& written) {
    try {
        // The new lines take the encoding the file already has.
        const bool utf8 = head == kUtf8Mark;
        std::string content = head.empty() ? EncodeLines(lines) : utf8 ? Utf8Lines(lines) : Windows1252Lines(lines);
        if (utf8) content.erase(0, kUtf8Mark.size());
        if (!WriteAll(fd, content)) return LastError();
        written += static_cast<off_t>(content.size());
        return {};
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

}  // namespace juv
