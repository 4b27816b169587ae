// A home folder under a temporary folder, set for one test through HOME and the XDG variables: the
// desktop's mimeapps.list and Thunderbird's first profile (Profiles/abc.default, relative).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/AuthorityPeer.h"
#include "support/TestSupport.h"

namespace mailtest {

class ThunderbirdHome {
public:
    ThunderbirdHome() {
        WriteProfiles(
            "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/abc.default\n");
    }

    std::string Home() const { return dir_.file("home"); }
    std::string ProfileFile(const std::string& name) const {
        return Home() + "/.thunderbird/Profiles/abc.default/" + name;
    }

    // The desktop names this id as the handler of "mailto:" links.
    void SetMailHandler(const std::string& id) const {
        Write(dir_.file("config") + "/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=" + id + "\n");
    }
    void WriteProfiles(const std::string& text) const { Write(Home() + "/.thunderbird/profiles.ini", text); }
    void WriteProfileFile(const std::string& name, const std::string& bytes) const { Write(ProfileFile(name), bytes); }
    void WritePrefs(const std::vector<std::string>& lines) const {
        std::string text = "// Mozilla User Preferences\n\n";
        for (const std::string& line : lines) text += line + "\n";
        WriteProfileFile("prefs.js", text);
    }

private:
    static void Write(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        juvtest::WriteFile(path, juvtest::AsBytes(bytes));
    }

    juvtest::TempDir dir_;
    juvtest::ScopedEnvironment environment_{{
        {"HOME", dir_.file("home")},
        {"XDG_CONFIG_HOME", dir_.file("config")},
        {"XDG_CONFIG_DIRS", dir_.file("etc")},
        {"XDG_DATA_HOME", dir_.file("data")},
        {"XDG_DATA_DIRS", dir_.file("share")},
    }};
};

}  // namespace mailtest
