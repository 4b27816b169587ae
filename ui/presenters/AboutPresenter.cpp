#include "ui/presenters/AboutPresenter.h"

#include <climits>

namespace juv {

std::string AboutVersionText(const FileVersion& version) {
    // The build says what it is: a 64-bit build does not claim to be a 32-bit one.
    constexpr int kBits = static_cast<int>(sizeof(void*) * CHAR_BIT);
    return "Version " + FileVersionText(version) + " (" + std::to_string(kBits) + "-bit)";
}

}  // namespace juv
