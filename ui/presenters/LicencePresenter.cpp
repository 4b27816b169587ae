/*
 * Builds the licence window's state from the current language: English shows the English text,
 * French the French, any other code nothing.
 */
#include "ui/presenters/LicencePresenter.h"

#include "services/Language.h"

namespace juv {

std::optional<LicenceState> LicenceFormShow() {
    const TLanguage& language = CurrentLanguage();
    const int32_t code = language.GetCode();
    if (code != kLanguageEnglish && code != kLanguageFrench) return std::nullopt;
    return LicenceState{code == kLanguageEnglish, language.Get(Text::acceptButton), language.Get(Text::refuseButton)};
}

}  // namespace juv
