#include "ui/FormDialogHost.h"

#include <QDialog>
#include <QLineEdit>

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

namespace {

template <class Form>
void Keep(std::vector<std::unique_ptr<QDialog>>& forms, Form*& reference, std::unique_ptr<Form> form) {
    reference = form.get();
    forms.push_back(std::move(form));
}

}  // namespace

FormDialogHost::~FormDialogHost() {
    AboutBox = nullptr;
    ChangeLanguageForm = nullptr;
    ChangeStyleForm = nullptr;
    LicenceForm = nullptr;
    SaveOrOpenForm = nullptr;
    AddAccountForm = nullptr;
    DeleteAccountForm = nullptr;
    ModifyAccountForm = nullptr;
    ImportCertBox = nullptr;
    AddressListForm = nullptr;
    ExportCertBox = nullptr;
    RevokeCertBox = nullptr;
    ContactsForm = nullptr;
    SendCertificateForm = nullptr;
    InstallForm = nullptr;
    EnterPassword = nullptr;
    RecoverPasswordForm = nullptr;
    ChangePasswordForm = nullptr;
    ChangeSafetyMailForm = nullptr;
    SearchBoxForm = nullptr;
    NewMessageForm = nullptr;
    // In the reverse order of their creation.
    while (!forms_.empty()) forms_.pop_back();
}

void FormDialogHost::CreateForms(TParameters& parameters, const StyleManager& styles, UserDialogs& userDialogs,
                                 DesktopShell& shell) {
    Keep(forms_, AboutBox, std::make_unique<TAboutBox>());
    Keep(forms_, ChangeLanguageForm, std::make_unique<TChangeLanguageForm>(parameters, userDialogs));
    Keep(forms_, ChangeStyleForm, std::make_unique<TChangeStyleForm>(parameters, styles, userDialogs));
    Keep(forms_, LicenceForm, std::make_unique<TLicenceForm>());
    Keep(forms_, SaveOrOpenForm, std::make_unique<TSaveOrOpenForm>(userDialogs, shell, parameters));
}

void FormDialogHost::CreateAccountForms(const AccountServices& services, OwnCertificateImport& import,
                                        UserDialogs& userDialogs) {
    Keep(forms_, AddAccountForm, std::make_unique<TAddAccountForm>(services, userDialogs, import));
    Keep(forms_, DeleteAccountForm, std::make_unique<TDeleteAccountForm>(services, userDialogs));
    Keep(forms_, ModifyAccountForm,
         std::make_unique<TModifyAccountForm>(services.parameters, services.accounts, AddAccountForm->Presenter(),
                                              *this, userDialogs));
}

void FormDialogHost::CreateCertificateForms(const CertificateServices& services, UserDialogs& userDialogs) {
    TCertManager& store = services.accountStore;
    Keep(forms_, ImportCertBox,
         std::make_unique<TImportCertBox>(store, services.addressBook, services.parameters, userDialogs));
    Keep(forms_, AddressListForm,
         std::make_unique<TAddressListForm>(store, services.addressBook, userDialogs, *this, ImportCertBox->Presenter(),
                                            services.parameters));
    Keep(forms_, ExportCertBox,
         std::make_unique<TExportCertBox>(store, AddressListForm->Presenter().checkedAddresses, userDialogs,
                                          services.parameters));
    Keep(forms_, RevokeCertBox, std::make_unique<TRevokeCertBox>(services, userDialogs));
    Keep(forms_, ContactsForm, std::make_unique<TContactsForm>());
    Keep(forms_, SendCertificateForm, std::make_unique<TSendCertificateForm>(services, userDialogs, *ContactsForm));
}

void FormDialogHost::CreatePasswordForms(const PasswordServices& services, CoverPanel& cover,
                                         UserDialogs& userDialogs) {
    Keep(forms_, InstallForm, std::make_unique<TInstallForm>(services, userDialogs));
    Keep(forms_, EnterPassword, std::make_unique<TEnterPassword>(services, userDialogs, *this, cover));
    Keep(forms_, RecoverPasswordForm, std::make_unique<TRecoverPasswordForm>(services, userDialogs));
    Keep(forms_, ChangePasswordForm, std::make_unique<TChangePasswordForm>(services, userDialogs));
    Keep(forms_, ChangeSafetyMailForm, std::make_unique<TChangeSafetyMailForm>(services.parameters, userDialogs));
}

void FormDialogHost::CreateSearchForm(const SearchServices& services, const QLineEdit& searchBox) {
    Keep(forms_, SearchBoxForm,
         std::make_unique<TSearchBoxForm>(services, [&searchBox] { return searchBox.text().toStdString(); }));
}

void FormDialogHost::CreateComposeForm(const ComposeServices& services, UserDialogs& userDialogs) {
    Keep(forms_, NewMessageForm, std::make_unique<TNewMessageForm>(services, userDialogs));
}

QDialog* FormDialogHost::Form(Dialog dialog) const {
    QDialog* form = nullptr;
    switch (dialog) {
        case Dialog::About:
            form = AboutBox;
            break;
        case Dialog::ChangeLanguage:
            form = ChangeLanguageForm;
            break;
        case Dialog::ChangeStyle:
            form = ChangeStyleForm;
            break;
        case Dialog::Licence:
            form = LicenceForm;
            break;
        case Dialog::SaveOrOpen:
            form = SaveOrOpenForm;
            break;
        case Dialog::AddAccount:
            form = AddAccountForm;
            break;
        case Dialog::ModifyAccount:
            form = ModifyAccountForm;
            break;
        case Dialog::DeleteAccount:
            form = DeleteAccountForm;
            break;
        case Dialog::AddressList:
            form = AddressListForm;
            break;
        case Dialog::ImportCert:
            form = ImportCertBox;
            break;
        case Dialog::ExportCert:
            form = ExportCertBox;
            break;
        case Dialog::RevokeCert:
            form = RevokeCertBox;
            break;
        case Dialog::SendCertificate:
            form = SendCertificateForm;
            break;
        case Dialog::Install:
            form = InstallForm;
            break;
        case Dialog::EnterPassword:
            form = EnterPassword;
            break;
        case Dialog::RecoverPassword:
            form = RecoverPasswordForm;
            break;
        case Dialog::ChangePassword:
            form = ChangePasswordForm;
            break;
        case Dialog::ChangeSafetyMail:
            form = ChangeSafetyMailForm;
            break;
        case Dialog::Search:
            form = SearchBoxForm;
            break;
    }
    if (form == nullptr) throw InterfaceError("The window has not been created.");
    return form;
}

int FormDialogHost::ShowModal(Dialog dialog) { return Form(dialog)->exec(); }

void FormDialogHost::ShowModeless(Dialog dialog) {
    QDialog* form = Form(dialog);
    form->show();
    form->raise();
    form->activateWindow();
}

}  // namespace juv
