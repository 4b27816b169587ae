// The main window's own handlers: its show (the side menu sized, the texts applied and the update
// download's progress bound to the progress bar), the side menu opened and closed, and the side-menu
// entries whose dialogs exist. The start-up sequence of the first show is not here yet.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/UiDispatcher.h"
#include "services/LogSink.h"
#include "ui/presenters/DesktopShell.h"
#include "ui/presenters/DialogHost.h"
#include "ui/presenters/IdHTTPProgress.h"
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
    // The accounts tree rebuilt from the accounts as they are now.
    virtual void FillAccountsTree() = 0;
    // The progress bar's position, 0 to 100.
    virtual void SetProgress(int position) = 0;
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

    // Sizes the menu, applies the texts and binds the update download's progress to the progress bar.
    void FormShow();
    void ImageMenuClick();
    void actLicenseExecute();
    void actHelpExecute();
    void actAboutExecute();
    // The language dialog; then the main window's texts and those of every dialog open beside it.
    void actChangeLanguageExecute();
    void actChangeStyleExecute();
    // Adding needs no account; editing and deleting refuse while there is none. Each dialog is followed
    // by the tree refilled, so that it shows the accounts it left.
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

    // The update download's client, whose progress each show binds to the progress bar through the
    // dispatcher, since the download runs on a worker. Both must outlive the presenter, and the
    // dispatcher must drop its jobs before the window goes.
    void SetDownloadClient(TIdHTTPProgress& httpProgress, UiDispatcher& dispatcher);
    // On the downloading thread: the client's progress, for the progress bar, when it has changed.
    void OnDownloadProgress(const TIdHTTPProgress& httpProgress);

private:
    // The entries that act on an account refuse, with its message, while there is none.
    void RequireAccount() const;
    void ShowAccountDialog(Dialog dialog);

    MainFormView& view_;
    DialogHost& dialogs_;
    DesktopShell& shell_;
    UserDialogs& userDialogs_;
    AddAccountPresenter* addAccount_ = nullptr;
    AddressListPresenter* addressList_ = nullptr;
    const AccountManagement* accounts_ = nullptr;
    TIdHTTPProgress* httpProgress_ = nullptr;
    UiDispatcher* dispatcher_ = nullptr;
    std::atomic<int> downloadShown_ = -1;  // the last download progress posted to the bar
    LogSink& log_;
};

}  // namespace juv
