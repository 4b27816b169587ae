// The main window's own handlers: its show (the side menu sized and the texts applied), the side menu
// opened and closed, and the side-menu entries whose dialogs exist. The start-up sequence of the first
// show is not here yet.
#pragma once

#include <cstdint>
#include <string>

#include "services/LogSink.h"
#include "ui/presenters/DesktopShell.h"
#include "ui/presenters/DialogHost.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {
class AccountManagement;
class AddAccountPresenter;
class AddressListPresenter;
}  // namespace juv

namespace juv {

// What the presenter needs of the window.
class MainFormView {
public:
    virtual ~MainFormView() = default;
    // Sizes the side menu for the screen resolution and the widest menu text.
    virtual void ScaleMenu() = 0;
    // Copies the current language's texts into the captions.
    virtual void ApplyLanguageTexts() = 0;
    virtual bool IsSideMenuOpen() const = 0;
    virtual void SetSideMenuOpen(bool open) = 0;
};

// The side menu's button height: the integer part of pixelsPerInch x (pointSize / 72), the quotient in
// single precision, + 20; 32 at 96 pixels per inch and 9 points.
int MenuButtonHeight(int pixelsPerInch, float pointSize);
// The side menu's width for its widest text in pixels: widest x pixelsPerInch / 96 (truncated) + 30.
int MenuWidth(int widestText, int pixelsPerInch);
// The maker's help page of the language: French for any code but 0.
std::string HelpPageAddress(int32_t languageCode);

class MainFormPresenter {
public:
    // The log receives the show's trace lines; it and the user dialogs, which show what the desktop
    // could not open, must outlive the presenter.
    MainFormPresenter(MainFormView& view, DialogHost& dialogs, DesktopShell& shell, UserDialogs& userDialogs,
                      LogSink& log)
        : view_(view), dialogs_(dialogs), shell_(shell), userDialogs_(userDialogs), log_(log) {}

    // True: the next show runs the start-up sequence; false after a change of language or style, so
    // that the show which follows only sizes the menu and applies the texts again.
    bool initialiseOnShow = true;

    void FormShow();
    void ImageMenuClick();
    void actLicenseExecute();
    void actHelpExecute();
    void actAboutExecute();
    void actChangeLanguageExecute();
    void actChangeStyleExecute();
    // Adding needs no account; editing and deleting refuse while there is none.
    void actAddAccountExecute();
    void actEditAccountExecute();
    void actDeleteAccountExecute();
    void actChangePasswordExecute();
    void actChangeSafetyEmailExecute();

    // The add-account dialog and the accounts the side menu's account entries work on, once their
    // dialogs exist; both must outlive the presenter. Until then those entries throw.
    void SetAccountDialogs(AddAccountPresenter& addAccount, const AccountManagement& accounts);

    void actCarnetAddressExecute();
    void actSendCertExecute();
    void actRevokeExecute();

    // The address list and the accounts (the same as the add-account dialog's) the side menu's
    // certificate entries work on, once their dialogs exist; both must outlive the presenter. Until then
    // those entries throw.
    void SetCertificateDialogs(AddressListPresenter& addressList, const AccountManagement& accounts);

private:
    // The entries that act on an account refuse, with its message, while there is none.
    void RequireAccount() const;

    MainFormView& view_;
    DialogHost& dialogs_;
    DesktopShell& shell_;
    UserDialogs& userDialogs_;
    AddAccountPresenter* addAccount_ = nullptr;
    AddressListPresenter* addressList_ = nullptr;
    const AccountManagement* accounts_ = nullptr;
    LogSink& log_;
};

}  // namespace juv
