// The settings file "juv_parameters.txt": one value per line by position, read and written whole as an
// 8-bit line file. What the lines mean is the settings object's business.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StagedFiles.h"

namespace juv {

class SettingsFile {
public:
    explicit SettingsFile(std::string path) : path_(std::move(path)) {}

    const std::string& GetPath() const { return path_; }
    bool Exists() const;
    // Every line; throws Exception when the file cannot be read.
    std::vector<std::string> Read() const;
    // Replaces the file whole, or with staged files writes the new file beside it for their commit;
    // throws Exception when it cannot be written.
    void Write(const std::vector<std::string>& lines, StagedFiles* staged = nullptr) const;
    // The line of the index, or the fallback for a file that has no such line.
    std::string Line(size_t index, std::string_view fallback) const;
    // Rewrites the file with the line of the index replaced; a file without that line is written back
    // as it was. Staged as Write is.
    void SetLine(size_t index, const std::string& value, StagedFiles* staged = nullptr) const;

private:
    std::string path_;
};

}  // namespace juv
