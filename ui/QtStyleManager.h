// The looks the program carries, each a Qt base style, a palette and a short style sheet, applied to
// the whole application by name.
#pragma once

#include "services/Style.h"

namespace juv {

class QtStyleManager : public StyleManager {
public:
    // "Windows" until a look is applied.
    QtStyleManager() = default;

    std::vector<std::string> StyleNames() const override;
    std::string ActiveStyle() const override { return active_; }
    // Applies a carried look to the application; throws StyleNotFound for another name.
    void SetStyle(const std::string& name) override;

private:
    std::string active_ = "Windows";
};

}  // namespace juv
