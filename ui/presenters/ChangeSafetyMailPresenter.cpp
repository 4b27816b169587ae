/*
 * Fills the recovery-address dialog from the settings and stores a new address only when one was
 * typed.
 */
#include "ui/presenters/ChangeSafetyMailPresenter.h"

#include "services/Language.h"

namespace juv {

ChangeSafetyMailTexts ChangeSafetyMailPresenter::FormShow() {
    const TLanguage& language = CurrentLanguage();
    return {language.Get(Text::menuChangeRecoveryAddress), language.Get(Text::enterNewRecoveryAddress),
            language.Get(Text::currentRecoveryAddress), parameters_.GetRecoveryEmail()};
}

void ChangeSafetyMailPresenter::ButtonOKClick(const std::string& address) {
    // An empty edit keeps the stored address.
    if (!address.empty()) parameters_.SetRecoveryEmail(address);
}

}  // namespace juv
