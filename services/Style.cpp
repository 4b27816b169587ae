/*
 * Maps style names to toolbar icon sets and applies a style by name through the manager and main
 * window that TStyle was given. SetStyle checks the name against the manager's carried names
 * before applying it, then shows the matching icon set. ApplyStoredStyle falls back to the fixed
 * "Windows" look when the stored style throws StyleNotFound. AppStyle holds the single TStyle that
 * both of them use.
 */
#include "services/Style.h"

#include <algorithm>
#include <array>

#include "services/Parameters.h"

namespace juv {

namespace {

struct IconSetRow {
    std::string_view name;
    int iconSet;
};

// The groups in the order they are tested (1, 2, 6, 4, 3, 7, 5); the first row with the name wins.
constexpr auto kIconSets = std::to_array<IconSetRow>({
    {"Lavender Classico", 1},
    {"Auric", 1},
    {"Golden Graphite", 1},
    {"Luna", 1},
    {"Obsidian", 1},
    {"Silver", 1},
    {"Amakrits", 2},
    {"Carbon", 2},
    {"Charcoal Dark Slate", 2},
    {"Metropolis UI Dark", 2},
    {"Metropolis UI Green", 2},
    {"Windows10 Blue", 2},
    {"Windows10 Green", 2},
    {"Windows10 Dark", 2},
    {"Windows10 Purple", 2},
    {"Windows10 Slate Gray", 2},
    {"TabletDark", 2},
    {"Amethyst Kamri", 6},
    {"Metropolis UI Blue", 6},
    {"Sapphire Kamri", 6},
    {"Smokey Quartz Kamri", 6},
    {"Cobalt XE Media", 4},
    {"Cyan Dusk", 4},
    {"Cyan Night", 4},
    {"Aqua Graphite", 3},
    {"Aqua Light Slate", 3},
    {"Glossy", 3},
    {"Glow", 3},
    {"Light", 3},
    {"Metropolis UI Black", 3},
    {"Onyx Blue", 3},
    {"Sky", 3},
    {"Slate Classico", 3},
    {"Tablet Light", 3},
    {"Turquoise Gray", 3},
    {"Ruby Graphite", 7},
    {"Windows10", 5},
});

constexpr std::string_view kFallbackStyle = "Windows";

}  // namespace

StyleNotFound::StyleNotFound(const std::string& name) : ArgumentError("Style \"" + name + "\" not found.") {}

// A linear scan of the table: "Windows10 Blue" gives 2, "Windows10" gives 5, and "windows10"
// matches no row and gives 0.
int TStyle::IconSetOf(std::string_view name) {
    for (const IconSetRow& row : kIconSets)
        if (row.name == name) return row.iconSet;
    return 0;
}

void TStyle::SetStyle(const std::string& name) {
    // This runs before the checks, so a name that then throws StyleNotFound still leaves the
    // window set to skip its start-up.
    if (window_ != nullptr) window_->SkipStartUpOnNextShow();
    if (manager_ == nullptr) throw StyleNotFound(name);
    const std::vector<std::string> carried = manager_->StyleNames();
    if (std::find(carried.begin(), carried.end(), name) == carried.end()) throw StyleNotFound(name);
    manager_->SetStyle(name);
    if (window_ != nullptr) window_->ShowIconSet(IconSetOf(name));
}

TStyle& AppStyle() {
    static TStyle style;
    return style;
}

std::string ApplyStoredStyle(TParameters& parameters) {
    try {
        return parameters.GetStyle();
    } catch (const StyleNotFound& notFound) {
        parameters.Log(std::string(notFound.what()) + " \"" + std::string(kFallbackStyle) + "\" applied instead.");
        // If "Windows" is not carried either, this throws its own StyleNotFound, which leaves the
        // function because it is raised inside the handler. A logged line reads: Style "Foo" not
        // found. "Windows" applied instead.
        AppStyle().SetStyle(std::string(kFallbackStyle));
        return std::string(kFallbackStyle);
    }
}

}  // namespace juv
