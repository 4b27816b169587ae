// The style dialog's handlers: every carried look offered with the active one chosen, each choice
// applied at once while the dialog stays open, and the look shown stored however the dialog closes.
#pragma once

#include <string>
#include <vector>

#include "services/Parameters.h"
#include "services/Style.h"

namespace juv {

struct ChangeStyleState {
    std::string caption;
    std::string label;
    std::vector<std::string> styles;
    int selected = -1;  // none when the active look is not among them
};

class ChangeStylePresenter {
public:
    ChangeStylePresenter(TParameters& parameters, TStyle& style, const StyleManager& manager)
        : parameters_(parameters), style_(style), manager_(manager) {}

    ChangeStyleState FormShow() const;
    void ComboBoxStyleChange(const std::string& name);
    // On every way of closing: the name is written to the settings file and applied again.
    void FormClose(const std::string& name);

private:
    TParameters& parameters_;
    TStyle& style_;
    const StyleManager& manager_;
};

}  // namespace juv
