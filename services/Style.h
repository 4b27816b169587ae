// The visual style: a look the program carries, applied by name to every window, and the set of toolbar
// pictures that suits it (dark looks need light pictures). The user interface supplies the looks and
// the main window's pictures; this object only decides what goes with a name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

namespace juv {

class TParameters;

// A style name this build does not carry.
class StyleNotFound : public ArgumentError {
public:
    explicit StyleNotFound(const std::string& name);
};

constexpr int kIconSetCount = 8;

// The looks the program carries, as the user interface applies them.
class StyleManager {
public:
    virtual ~StyleManager() = default;
    // The carried looks' names, in the order the style dialog offers them.
    virtual std::vector<std::string> StyleNames() const = 0;
    virtual std::string ActiveStyle() const = 0;
    // Applies one of the carried looks to every window.
    virtual void SetStyle(const std::string& name) = 0;
};

// What a change of style asks of the main window.
class StyledWindow {
public:
    virtual ~StyledWindow() = default;
    // The next show only applies the texts again instead of running the start-up sequence.
    virtual void SkipStartUpOnNextShow() = 0;
    // Shows the pictures of the set (0 to 7) in the seven toolbar images.
    virtual void ShowIconSet(int iconSet) = 0;
};

class TStyle {
public:
    TStyle() = default;
    TStyle(const TStyle&) = delete;
    TStyle& operator=(const TStyle&) = delete;

    // Both must outlive their use; a null window (none yet, or gone) only skips its part.
    void SetManager(StyleManager* manager) { manager_ = manager; }
    void SetWindow(StyledWindow* window) { window_ = window; }

    // Tells the window to skip the start-up at its next show, then applies the look and its icon set.
    // A name the manager does not carry (or a style object without a manager) throws StyleNotFound and
    // leaves the look and the icons as they were.
    void SetStyle(const std::string& name);

    // The icon set of a style name, compared exactly (case included); 0 for any name of no group.
    static int IconSetOf(std::string_view name);

private:
    StyleManager* manager_ = nullptr;
    StyledWindow* window_ = nullptr;
};

// The one style object of the run, built before any window.
TStyle& AppStyle();

// The start's style: the one of the settings file, or "Windows" when this build does not carry it (a
// hand-edited settings file must not stop every start), with a line in the log. Returns the name applied.
std::string ApplyStoredStyle(TParameters& parameters);

}  // namespace juv
