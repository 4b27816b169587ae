/*
 * Reads and writes the settings file whole as a line file, turning read and write failures into
 * SettingsError naming the file.
 */
#include "services/SettingsFile.h"

#include <filesystem>

#include "platform/Exception.h"
#include "platform/LineFile.h"

namespace juv {

bool SettingsFile::Exists() const {
    std::error_code ignored;
    return std::filesystem::exists(path_, ignored);
}

std::vector<std::string> SettingsFile::Read() const {
    std::vector<std::string> lines;
    if (const auto error = ReadLineFile(path_, lines))
        throw SettingsError("Cannot open file \"" + path_ + "\". " + error.message());
    return lines;
}

void SettingsFile::Write(const std::vector<std::string>& lines, StagedFiles* staged) const {
    // With staged files the lines go to the path Stage returns, but the error still names the
    // settings file's own path.
    if (const auto error = WriteLineFile(staged != nullptr ? staged->Stage(path_) : path_, lines))
        throw SettingsError("Cannot create file \"" + path_ + "\". " + error.message());
}

std::string SettingsFile::Line(size_t index, std::string_view fallback) const {
    // Each call rereads the whole file, so a missing or unreadable file throws here rather than
    // giving the fallback.
    const std::vector<std::string> lines = Read();
    return index < lines.size() ? lines[index] : std::string(fallback);
}

void SettingsFile::SetLine(size_t index, const std::string& value, StagedFiles* staged) const {
    std::vector<std::string> lines = Read();
    if (index < lines.size()) lines[index] = value;
    Write(lines, staged);
}

}  // namespace juv
