// For the fuzz targets that read other programs' files: a home folder under a fresh temporary folder,
// set through HOME and the XDG variables for the whole run, so that nothing but what the target
// writes there is read.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "support/TestSupport.h"

namespace mailtest {

class FuzzHome {
public:
    FuzzHome() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            setenv(name, (dir_.path() / name).c_str(), 1);
    }

    std::filesystem::path Home() const { return dir_.path() / "HOME"; }
    std::filesystem::path ConfigHome() const { return dir_.path() / "XDG_CONFIG_HOME"; }

    // Removes what the last input wrote.
    void Clear() const {
        std::filesystem::remove_all(Home());
        std::filesystem::remove_all(ConfigHome());
    }

    // Writes the file, making its folders; false when that fails (a file in the way, a name too long).
    static bool Write(const std::filesystem::path& path, std::string_view bytes) {
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) return false;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
    }

private:
    juvtest::TempDir dir_;
};

}  // namespace mailtest
