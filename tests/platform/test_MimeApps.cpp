#include "platform/MimeApps.h"

#include "support/AuthorityPeer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

constexpr const char* kMailto = "x-scheme-handler/mailto";

// Every base folder of the lookup under a temporary folder, each list with two entries.
class MimeAppsTest : public ::testing::Test {
protected:
    std::string Folder(const std::string& name) const { return dir_.file(name); }

    void WriteList(const std::string& folder, const std::string& text) const {
        std::filesystem::create_directories(Folder(folder));
        juvtest::WriteFile(Folder(folder) + "/mimeapps.list", juvtest::AsBytes(text));
    }

    static std::string Naming(const std::string& id) {
        return "[Default Applications]\nx-scheme-handler/mailto=" + id + "\n";
    }

    juvtest::TempDir dir_;
    juvtest::ScopedEnvironment environment_{{
        {"HOME", Folder("home")},
        {"XDG_CONFIG_HOME", Folder("config")},
        {"XDG_CONFIG_DIRS", Folder("etc1") + ":" + Folder("etc2")},
        {"XDG_DATA_HOME", Folder("data")},
        {"XDG_DATA_DIRS", Folder("share1") + "::relative:" + Folder("share2")},
    }};
};

}  // namespace

TEST_F(MimeAppsTest, TheFirstListThatNamesADefaultInTheBaseFoldersOrderGivesIt) {
    EXPECT_EQ(DefaultApplication(kMailto), "");
    const char* folders[] = {
        "share2/applications", "share1/applications", "data/applications", "etc2", "etc1", "config"};
    for (const std::string folder : folders) {
        SCOPED_TRACE(folder);
        const std::string id = folder.substr(0, folder.find('/')) + ".desktop";
        WriteList(folder, Naming(id));
        EXPECT_EQ(DefaultApplication(kMailto), id);
    }
}

TEST_F(MimeAppsTest, AListWithoutADefaultForTheTypeLeavesItToTheNext) {
    WriteList("etc2", Naming("thunderbird.desktop;evolution.desktop;"));
    WriteList("etc1",
              "[Added Associations]\nx-scheme-handler/mailto=other.desktop\n"
              "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/mailto=\n");
    WriteList("config", "not an ini file at all");
    EXPECT_EQ(DefaultApplication(kMailto), "thunderbird.desktop");
    EXPECT_EQ(DefaultApplication("text/html"), "firefox.desktop");
}

TEST_F(MimeAppsTest, UnsetOrRelativeFoldersFallBackOnTheDefaultsUnderHome) {
    juvtest::ScopedEnvironment unset({{"XDG_CONFIG_HOME", "relative/config"}, {"XDG_DATA_HOME", std::nullopt}});
    WriteList("home/.local/share/applications", Naming("data.desktop"));
    EXPECT_EQ(DefaultApplication(kMailto), "data.desktop");
    WriteList("home/.config", Naming("config.desktop"));
    EXPECT_EQ(DefaultApplication(kMailto), "config.desktop");
}

}  // namespace JUV_TEST_FILE
