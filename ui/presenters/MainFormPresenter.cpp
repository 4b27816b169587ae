/*
 * Carries out the main window's own handlers. A show sizes the side menu and applies the language
 * texts again; once SetDownloadClient has given a client and a dispatcher, the show also binds the
 * client's progress to the progress bar through the dispatcher. The side-menu entries open their
 * dialogs through the dialog host. Those that act on accounts or certificates need the pointers
 * given by SetAccountDialogs or SetCertificateDialogs, and throw InterfaceError until then. Each
 * account dialog is followed by the accounts tree being refilled.
 */
#include "ui/presenters/MainFormPresenter.h"

#include "mail/AccountManagement.h"
#include "platform/Deployment.h"
#include "platform/Exception.h"
#include "services/Language.h"
#include "services/OperationTrace.h"
#include "ui/presenters/AddAccountPresenter.h"
#include "ui/presenters/AddressListPresenter.h"

namespace juv {

int MenuButtonHeight(int pixelsPerInch, float pointSize) {
    // The point size is divided by 72 before the multiplication and the result is truncated once:
    // 120 pixels per inch and 10 points give 16.67, so 16 + 20 = 36.
    return static_cast<int>(static_cast<float>(pixelsPerInch) * (pointSize / 72.0F)) + 20;
}

// The product comes before the integer division: 150 pixels at 120 pixels per inch give 18000 / 96
// = 187 (187.5 truncated) + 30 = 217.
int MenuWidth(int widestText, int pixelsPerInch) { return widestText * pixelsPerInch / 96 + 30; }

std::string HelpPageAddress(int32_t languageCode) {
    // The page path is appended to the deployment's base address as it is, with no separator
    // added.
    return GetDeploymentValue(Deployment::MakerBaseAddress) +
           (languageCode != kLanguageEnglish ? "JUV/JUV_help_FR.htm" : "JUV/JUV_help_EN.htm");
}

void MainFormPresenter::FormShow() {
    OperationTrace trace(log_, 166);
    view_.ScaleMenu();
    view_.ApplyLanguageTexts();
    // Every show sets the flag back to true, including the show that actChangeLanguageExecute runs
    // right after clearing it.
    initialiseOnShow = true;
    // A show that runs before SetDownloadClient binds nothing, so the download's progress goes
    // unreported until a later show.
    if (httpProgress_ != nullptr)
        httpProgress_->SetOnProgress([this](const TIdHTTPProgress& client) { OnDownloadProgress(client); });
    trace.End();
}

void MainFormPresenter::SetDownloadClient(TIdHTTPProgress& httpProgress, UiDispatcher& dispatcher) {
    httpProgress_ = &httpProgress;
    dispatcher_ = &dispatcher;
}

void MainFormPresenter::OnDownloadProgress(const TIdHTTPProgress& httpProgress) {
    // The client tells each network read; the bar needs each new percent only.
    const int percent = httpProgress.GetProgress();
    // exchange stores the new percent and returns the previous one in a single step, so the same
    // value is never posted twice in a row; the starting -1 lets the first report post, even 0.
    if (downloadShown_.exchange(percent) == percent) return;
    // dispatcher_ is set together with httpProgress_, and only a set client is bound, so it is not
    // null here; the percent is captured by value, so the posted job never reads the client.
    dispatcher_->Post([&view = view_, percent] { view.SetProgress(percent); });
}

void MainFormPresenter::ImageMenuClick() { view_.SetSideMenuOpen(!view_.IsSideMenuOpen()); }

void MainFormPresenter::actLicenseExecute() { dialogs_.ShowModal(Dialog::Licence); }

void MainFormPresenter::actHelpExecute() {
    const std::string address = HelpPageAddress(CurrentLanguage().GetCode());
    shell_.OpenAddress(address, ShowShellFailure(userDialogs_, address));
}

void MainFormPresenter::actAboutExecute() { dialogs_.ShowModal(Dialog::About); }

void MainFormPresenter::actChangeLanguageExecute() {
    dialogs_.ShowModal(Dialog::ChangeLanguage);
    // The language dialog has returned before the main window's texts are applied again, and the
    // open dialogs' texts follow after that.
    initialiseOnShow = false;
    FormShow();
    dialogs_.ApplyLanguage();
}

void MainFormPresenter::actChangeStyleExecute() { dialogs_.ShowModal(Dialog::ChangeStyle); }

void MainFormPresenter::SetAccountDialogs(AddAccountPresenter& addAccount, const AccountManagement& accounts) {
    addAccount_ = &addAccount;
    // Both setters write the same accounts pointer and the later call wins, which is why both must
    // be given the same object.
    accounts_ = &accounts;
}

void MainFormPresenter::SetCertificateDialogs(AddressListPresenter& addressList, const AccountManagement& accounts) {
    addressList_ = &addressList;
    accounts_ = &accounts;
}

void MainFormPresenter::RequireAccount() const {
    // The missing-window check comes first, so the count is never read through a null pointer.
    if (accounts_ == nullptr) throw InterfaceError("The window has not been created.");
    if (accounts_->GetCount() < 1) throw InterfaceError(CurrentLanguage().Get(Text::noAccountSetUp));
}

void MainFormPresenter::actAddAccountExecute() {
    if (addAccount_ == nullptr) throw InterfaceError("The window has not been created.");
    // The mode is set before the dialog shows, so the dialog opens for adding rather than for
    // editing.
    addAccount_->addMode = kAddMode;
    ShowAccountDialog(Dialog::AddAccount);
}

void MainFormPresenter::actEditAccountExecute() {
    RequireAccount();
    ShowAccountDialog(Dialog::ModifyAccount);
}

void MainFormPresenter::actDeleteAccountExecute() {
    RequireAccount();
    ShowAccountDialog(Dialog::DeleteAccount);
}

void MainFormPresenter::ShowAccountDialog(Dialog dialog) {
    dialogs_.ShowModal(dialog);
    // The tree is refilled once the modal dialog returns, whether the user confirmed or cancelled.
    view_.FillAccountsTree();
}

void MainFormPresenter::actCarnetAddressExecute() {
    if (addressList_ == nullptr) throw InterfaceError("The window has not been created.");
    addressList_->pickMode = kBrowseMode;
    // Modeless, so the call returns at once and the list stays open beside the main window.
    dialogs_.ShowModeless(Dialog::AddressList);
}

void MainFormPresenter::actSendCertExecute() {
    RequireAccount();
    dialogs_.ShowModal(Dialog::SendCertificate);
}

void MainFormPresenter::actRevokeExecute() {
    RequireAccount();
    dialogs_.ShowModal(Dialog::RevokeCert);
}

void MainFormPresenter::actChangePasswordExecute() { dialogs_.ShowModal(Dialog::ChangePassword); }

void MainFormPresenter::actChangeSafetyEmailExecute() { dialogs_.ShowModeless(Dialog::ChangeSafetyMail); }

}  // namespace juv
