// The style name decides the look and the toolbar's icon set; a name the build does not carry changes
// nothing, and at start it gives way to "Windows".
#include "services/Style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "services/Parameters.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

// Records each style set; the active style is the last one set, or "Windows" before any.
class FakeManager : public StyleManager {
public:
    // The only names this manager offers; any other name, such as "sky" or "", is refused by
    // TStyle.
    std::vector<std::string> StyleNames() const override { return {"Windows", "Amakrits", "Sky", "Windows10"}; }
    std::string ActiveStyle() const override { return applied.empty() ? "Windows" : applied.back(); }
    void SetStyle(const std::string& name) override { applied.push_back(name); }
    std::vector<std::string> applied;
};

// Records each icon set shown and whether start-up was turned off for the next showing.
class FakeWindow : public StyledWindow {
public:
    void SkipStartUpOnNextShow() override { initialiseOnShow = false; }
    void ShowIconSet(int set) override { iconSets.push_back(set); }
    bool initialiseOnShow = true;
    std::vector<int> iconSets;
};

class StyleTest : public ::testing::Test {
protected:
    StyleTest() {
        style_.SetManager(&manager_);
        style_.SetWindow(&window_);
    }

    FakeManager manager_;
    FakeWindow window_;
    TStyle style_;
};

// Lookup is exact: a change of case, a trailing space, the empty name or plain "Windows" all give
// set 0.
TEST(StyleTable, NamesFindTheirIconSetExactly) {
    const struct {
        const char* name;
        int iconSet;
    } cases[] = {
        {"Silver", 1},
        {"Luna", 1},
        {"Amakrits", 2},
        {"TabletDark", 2},
        {"Windows10 Blue", 2},
        {"Sapphire Kamri", 6},
        {"Metropolis UI Blue", 6},
        {"Cyan Dusk", 4},
        {"Sky", 3},
        {"Metropolis UI Black", 3},
        {"Ruby Graphite", 7},
        {"Windows10", 5},
        {"Windows", 0},
        {"sky", 0},
        {"Windows10 blue", 0},
        {"Ruby Graphite ", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TStyle::IconSetOf(c.name), c.iconSet) << c.name;
}

TEST_F(StyleTest, AppliesTheLookThenItsIconSet) {
    // The manager applies the look first, then the window shows set 5 and skips its start-up on
    // the next showing.
    style_.SetStyle("Windows10");
    EXPECT_EQ(manager_.applied, std::vector<std::string>{"Windows10"});
    EXPECT_EQ(window_.iconSets, std::vector<int>{5});
    EXPECT_FALSE(window_.initialiseOnShow);

    style_.SetStyle("Windows10");  // the same style twice leaves the same icons
    EXPECT_EQ(window_.iconSets, (std::vector<int>{5, 5}));
}

TEST_F(StyleTest, ANameTheBuildDoesNotCarryChangesNothing) {
    style_.SetStyle("Amakrits");
    // Each refused name throws StyleNotFound and leaves the look and icons as "Amakrits" set them.
    for (const char* name : {"sky", "Lavender Classico", ""}) {
        EXPECT_THROW(style_.SetStyle(name), StyleNotFound) << name;
    }
    EXPECT_EQ(manager_.applied, std::vector<std::string>{"Amakrits"});
    EXPECT_EQ(window_.iconSets, std::vector<int>{2});

    TStyle withoutManager;
    // With no manager no name can be found, so even "Windows" throws.
    EXPECT_THROW(withoutManager.SetStyle("Windows"), StyleNotFound);
}

TEST_F(StyleTest, AStoredStyleTheBuildDoesNotCarryGivesWayToWindowsAtStart) {
    juvtest::TempDir dir;
    // Points XDG_DATA_HOME at the temporary folder so the settings file is created there.
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    TParameters parameters;
    // AppStyle is shared by the whole program, so the manager set here is taken away again at the
    // end of the test.
    AppStyle().SetManager(&manager_);
    parameters.SetStyleApplier([](const std::string& name) { AppStyle().SetStyle(name); });
    parameters.CreateSettingsFile("pw", 0, "a@example.test", "b@example.test");
    parameters.SetStyle("Sky");
    EXPECT_EQ(ApplyStoredStyle(parameters), "Sky");

    // A hand-edited settings file names a style this build does not carry.
    const std::vector<std::string> before = parameters.GetLogLines();
    const std::string settings = juvtest::ReadText(parameters.GetSettingsFile());
    std::string edited = settings;
    // Replaces the stored name directly in the file, since SetStyle would refuse a name the
    // manager does not offer.
    edited.replace(edited.find("Sky"), 3, "Glossy");
    juvtest::WriteFile(parameters.GetSettingsFile(), juvtest::AsBytes(edited));
    // The unknown stored name falls back to "Windows", adds one log line quoting "Glossy", and
    // leaves the settings file untouched.
    EXPECT_EQ(ApplyStoredStyle(parameters), "Windows");
    EXPECT_EQ(manager_.ActiveStyle(), "Windows");
    EXPECT_EQ(juvtest::ReadText(parameters.GetSettingsFile()), edited);  // the stored name stays
    const std::vector<std::string> after = parameters.GetLogLines();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(after.back().find("\"Glossy\""), std::string::npos) << after.back();

    AppStyle().SetManager(nullptr);
    unsetenv("XDG_DATA_HOME");
}

}  // namespace

}  // namespace JUV_TEST_FILE
