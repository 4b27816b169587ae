#include "services/Version.h"

namespace juv {

// JUV_VERSION_* come from the project's version in the top CMakeLists.txt (compile definitions of this
// file only, so a new version rebuilds nothing else).
FileVersion GetFileVersion() { return {JUV_VERSION_MAJOR, JUV_VERSION_MINOR, JUV_VERSION_RELEASE, JUV_VERSION_BUILD}; }

std::string FileVersionText(const FileVersion& version) {
    return std::to_string(version.versionMajor) + "." + std::to_string(version.versionMinor) + "." +
           std::to_string(version.release) + "." + std::to_string(version.build);
}

}  // namespace juv
