/*
 * Holds the main window's sizing rules and its menu handlers. Each handler either opens a dialog
 * through the dialog host, opens the help page through the desktop shell, or has the view rescale
 * and relabel itself.
 */
#include "ui/MainFormPresenter.h"

#include "platform/Deployment.h"
#include "services/Language.h"
#include "services/Parameters.h"

namespace juv {

int MenuButtonHeight(int pixelsPerInch, float pointSize) {
    // Point size converted to pixels, plus 20 of padding; at 96 pixels per inch and 9 points this
    // gives 12 + 20 = 32.
    return static_cast<int>(static_cast<float>(pixelsPerInch) * (pointSize / 72.0F)) + 20;
}

// Multiplies before dividing, so integer division loses little: 200 at 144 pixels per inch gives
// 300 + 30 = 330.
int MenuWidth(int widestText, int pixelsPerInch) { return widestText * pixelsPerInch / 96 + 30; }

std::string HelpPageAddress(int32_t languageCode) {
    return GetDeploymentValue(Deployment::MakerBaseAddress) +
           (languageCode != kLanguageEnglish ? "JUV/JUV_help_FR.htm" : "JUV/JUV_help_EN.htm");
}

void MainFormPresenter::FormShow() {
    Trace("Start", 166);
    view_.ScaleMenu();
    view_.ApplyLanguageTexts();
    initialiseOnShow = true;
    Trace("End", 166);
}

void MainFormPresenter::ImageMenuClick() { view_.SetSideMenuOpen(!view_.IsSideMenuOpen()); }

void MainFormPresenter::actLicenseExecute() { dialogs_.ShowModal(Dialog::Licence); }

void MainFormPresenter::actHelpExecute() { shell_.OpenAddress(HelpPageAddress(CurrentLanguage().GetCode())); }

void MainFormPresenter::actAboutExecute() { dialogs_.ShowModal(Dialog::About); }

void MainFormPresenter::actChangeLanguageExecute() {
    dialogs_.ShowModal(Dialog::ChangeLanguage);
    initialiseOnShow = false;
    // FormShow runs again so that the menu scale and texts follow the language just chosen.
    FormShow();
}

void MainFormPresenter::actChangeStyleExecute() { dialogs_.ShowModal(Dialog::ChangeStyle); }

}  // namespace juv
