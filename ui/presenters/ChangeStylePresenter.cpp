/*
 * Lists the style manager's names with the active one selected, applies each choice through the
 * style object at once, and writes the name to the settings on close.
 */
#include "ui/presenters/ChangeStylePresenter.h"

#include <algorithm>

#include "services/Language.h"

namespace juv {

ChangeStyleState ChangeStylePresenter::FormShow() const {
    const TLanguage& language = CurrentLanguage();
    ChangeStyleState state{language.Get(Text::menuChangeStyle), language.Get(Text::chooseStyle), manager_.StyleNames()};
    const auto active = std::find(state.styles.begin(), state.styles.end(), manager_.ActiveStyle());
    // selected is the active name's position, so the third name gives 2; it stays -1 when that
    // name is not listed.
    if (active != state.styles.end()) state.selected = static_cast<int>(active - state.styles.begin());
    return state;
}

void ChangeStylePresenter::ComboBoxStyleChange(const std::string& name) { style_.SetStyle(name); }

void ChangeStylePresenter::FormClose(const std::string& name) { parameters_.SetStyle(name); }

}  // namespace juv
