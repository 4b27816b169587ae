/*
 * Creates each dialog through Keep, which passes mainWindow_ as the parent, so SetMainWindow must
 * come before every stage. Keep then appends the dialog to forms_ with its optional name and a
 * function that resets its global reference. Later stages feed objects from earlier ones into the
 * dialogs they make: the import box's presenter, the address list's checked addresses and the
 * add-account presenter. Presenters reach named dialogs through Form, ShowModal and ShowModeless.
 */
#include "ui/FormDialogHost.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>

#include <algorithm>

#include "platform/Exception.h"
#include "ui/AddAccount.h"
#include "ui/AddressList.h"
#include "ui/ChangeLanguage.h"
#include "ui/ChangePassword.h"
#include "ui/ChangeSafetyMail.h"
#include "ui/ChangeStyle.h"
#include "ui/Contacts.h"
#include "ui/DeleteAccount.h"
#include "ui/EnterPasswordForm.h"
#include "ui/ExportCertificateBox.h"
#include "ui/ImportCertificateBox.h"
#include "ui/Install.h"
#include "ui/Licence.h"
#include "ui/ModifyAccount.h"
#include "ui/NewMessage.h"
#include "ui/RecoverPassword.h"
#include "ui/RevokeCertificateBox.h"
#include "ui/SaveOrOpen.h"
#include "ui/SearchForm.h"
#include "ui/SendCertificate.h"
#include "ui/about.h"

namespace juv {

FormDialogHost::~FormDialogHost() {
    // Every reference is reset before any dialog is deleted, so no reference points to a deleted
    // dialog while the others are being destroyed.
    for (const Kept& kept : forms_) kept.clear();
    // A later dialog may hold an earlier one's presenter.
    while (!forms_.empty()) forms_.pop_back();
}

void FormDialogHost::CreateSmallForms(TParameters& parameters, const StyleManager& styles, UserDialogs& userDialogs,
                                      DesktopShell& shell) {
    Keep(Dialog::About, AboutBox);
    Keep(Dialog::ChangeLanguage, ChangeLanguageForm, parameters, userDialogs);
    Keep(Dialog::ChangeStyle, ChangeStyleForm, parameters, styles, userDialogs);
    Keep(Dialog::Licence, LicenceForm);
    Keep(Dialog::SaveOrOpen, SaveOrOpenForm, userDialogs, shell, parameters);
}

CertificateForms FormDialogHost::CreateCertificateForms(const CertificateServices& services, UserDialogs& userDialogs) {
    TCertManager& store = services.accountStore;
    TImportCertBox& import = Keep(Dialog::ImportCert, ImportCertBox, store, services.addressBook, services.parameters,
                                  userDialogs);
    // The address list takes the import box's presenter, so the import box must be kept first.
    TAddressListForm& addressList = Keep(Dialog::AddressList, AddressListForm, store, services.addressBook, userDialogs,
                                         *this, import.Presenter(), services.parameters);
    // Takes a reference to the address list presenter's checkedAddresses vector, so the address
    // list must be kept before this line.
    Keep(Dialog::ExportCert, ExportCertBox, store, addressList.Presenter().checkedAddresses, userDialogs,
         services.parameters);
    Keep(Dialog::RevokeCert, RevokeCertBox, services, userDialogs);
    // Has no name, so Form never finds it. It is reached through ContactsForm and handed to the
    // send-certificate dialog.
    TContactsForm& contacts = Keep(std::nullopt, ContactsForm);
    Keep(Dialog::SendCertificate, SendCertificateForm, services, userDialogs, contacts);
    return {import, addressList.Presenter()};
}

AddAccountPresenter& FormDialogHost::CreateAccountForms(const AccountServices& services, OwnCertificateImport& import,
                                                        UserDialogs& userDialogs) {
    // The modify-account dialog below takes this presenter, so the add-account dialog must be
    // created first.
    AddAccountPresenter& addAccount =
        Keep(Dialog::AddAccount, AddAccountForm, services, userDialogs, import).Presenter();
    Keep(Dialog::DeleteAccount, DeleteAccountForm, services, userDialogs);
    Keep(Dialog::ModifyAccount, ModifyAccountForm, services.parameters, services.accounts, addAccount, *this,
         userDialogs);
    return addAccount;
}

PasswordPrompt& FormDialogHost::CreatePasswordForms(const PasswordServices& services, CoverPanel& cover,
                                                    UserDialogs& userDialogs) {
    Keep(Dialog::Install, InstallForm, services, userDialogs);
    PasswordPrompt& prompt =
        Keep(Dialog::EnterPassword, EnterPassword, services, userDialogs, *this, cover).Presenter();
    Keep(Dialog::RecoverPassword, RecoverPasswordForm, services, userDialogs);
    Keep(Dialog::ChangePassword, ChangePasswordForm, services, userDialogs);
    Keep(Dialog::ChangeSafetyMail, ChangeSafetyMailForm, services.parameters, userDialogs);
    return prompt;
}

void FormDialogHost::CreateSearchForm(const SearchServices& services, const QLineEdit& searchBox) {
    // The lambda captures the search box by reference and reads its text at each call, so the box
    // must outlive this dialog.
    Keep(Dialog::Search, SearchBoxForm, services, [&searchBox] { return searchBox.text().toStdString(); });
}

void FormDialogHost::CreateComposeForm(const ComposeServices& services, UserDialogs& userDialogs) {
    Keep(std::nullopt, NewMessageForm, services, userDialogs);
}

QDialog* FormDialogHost::Form(Dialog dialog) const {
    // Returns the first entry whose name equals dialog. Unnamed entries never match, because
    // optional(dialog) always holds a value.
    const auto kept = std::ranges::find(forms_, std::optional(dialog), &Kept::name);
    if (kept == forms_.end()) throw InterfaceError("The window has not been created.");
    return kept->form.get();
}

// exec blocks until the dialog closes and returns its result code.
int FormDialogHost::ShowModal(Dialog dialog) { return Form(dialog)->exec(); }

void FormDialogHost::ShowModeless(Dialog dialog) {
    QDialog* form = Form(dialog);
    // Raising and activating after show brings an already visible dialog to the front and gives it
    // focus.
    form->show();
    form->raise();
    form->activateWindow();
}

void FormDialogHost::ApplyLanguage() {
    for (const Kept& kept : forms_) {
        if (!kept.form->isVisible()) continue;
        QEvent change(QEvent::LanguageChange);
        // sendEvent delivers the event synchronously, so each visible dialog has handled it before
        // the loop moves on.
        QCoreApplication::sendEvent(kept.form.get(), &change);
    }
}

}  // namespace juv
