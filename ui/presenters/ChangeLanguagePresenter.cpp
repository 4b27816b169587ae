/*
 * Builds the language dialog's state from the current language's texts and the stored code, and
 * stores the chosen code on OK.
 */
#include "ui/presenters/ChangeLanguagePresenter.h"

#include "services/Language.h"

namespace juv {

ChangeLanguageState ChangeLanguagePresenter::FormShow() {
    const int selected = parameters_.GetLanguage();
    const TLanguage& language = CurrentLanguage();
    return {language.Get(Text::menuChangeLanguage),
            language.Get(Text::selectLanguage),
            {language.Get(Text::languageEnglish), language.Get(Text::languageFrench)},
            selected};
}

// The item index is the code, following FormShow's order: 0 English, 1 French.
void ChangeLanguagePresenter::ButtonOKClick(int selected) { parameters_.SetLanguage(selected); }

}  // namespace juv
