// The version of the running program, set by the build from the project's version.
#pragma once

#include <cstdint>
#include <string>

namespace juv {

struct FileVersion {
    uint32_t versionMajor = 0;
    uint32_t versionMinor = 0;
    uint32_t release = 0;
    uint32_t build = 0;
};

FileVersion GetFileVersion();

// The four numbers in decimal joined by ".", major first: "1.2.3.4".
std::string FileVersionText(const FileVersion& version);

}  // namespace juv
