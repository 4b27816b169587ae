// The end-user agreement's choices: which text shows and how its buttons read in the current language,
// and the modal results its caller reads.
#pragma once

#include <optional>
#include <string>

namespace juv {

constexpr int kLicenceAccepted = 1;
// Refused, or the window closed by its close box.
constexpr int kLicenceRefused = 2;

struct LicenceState {
    bool englishVisible = false;  // Licence_EN, else Licence_FR
    std::string accept;
    std::string refuse;
};

// The state for the current language; nothing for a language code that is neither English nor French,
// which leaves the window as it was.
std::optional<LicenceState> LicenceFormShow();

}  // namespace juv
