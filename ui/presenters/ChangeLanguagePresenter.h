// The language dialog's handlers: English and French offered in the current language, the stored
// language chosen, and the choice stored and applied through the settings object on OK only.
#pragma once

#include <string>
#include <vector>

#include "services/Parameters.h"

namespace juv {

struct ChangeLanguageState {
    std::string caption;
    std::string label;
    std::vector<std::string> languages;  // the item index is the language code
    int selected = 0;
};

class ChangeLanguagePresenter {
public:
    explicit ChangeLanguagePresenter(TParameters& parameters) : parameters_(parameters) {}

    ChangeLanguageState FormShow();
    // Stores and applies the language of the item; the caller closes the dialog.
    void ButtonOKClick(int selected);

private:
    TParameters& parameters_;
};

}  // namespace juv
