// The dialogs of the run: created once, in a fixed order, after the main window, reachable through
// their process-wide references, shown by name and deleted together. A later dialog adds its line to
// the creation and to the table of names.
#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "services/Parameters.h"
#include "services/Style.h"
#include "ui/presenters/AccountServices.h"
#include "ui/presenters/CertificateServices.h"
#include "ui/presenters/CoverPanel.h"
#include "ui/presenters/DesktopShell.h"
#include "ui/presenters/DialogHost.h"
#include "ui/presenters/NewMessagePresenter.h"
#include "ui/presenters/OwnCertificateImport.h"
#include "ui/presenters/PasswordServices.h"
#include "ui/presenters/SearchFormPresenter.h"
#include "ui/presenters/UserDialogs.h"

class QLineEdit;

namespace juv {

class FormDialogHost : public DialogHost {
public:
    FormDialogHost() = default;
    // Deletes the dialogs and clears their references.
    ~FormDialogHost() override;
    FormDialogHost(const FormDialogHost&) = delete;
    FormDialogHost& operator=(const FormDialogHost&) = delete;

    // Once the main window exists; every reference must outlive the dialogs. The dialogs are windows
    // of their own, owned here, so the main window's end does not take them with it.
    void CreateForms(TParameters& parameters, const StyleManager& styles, UserDialogs& userDialogs,
                     DesktopShell& shell);
    // The account dialogs, once the shared objects they work on exist; the import box takes an
    // account's own certificate.
    void CreateAccountForms(const AccountServices& services, OwnCertificateImport& import, UserDialogs& userDialogs);
    // The address list and the certificate dialogs, once the shared objects they work on exist.
    void CreateCertificateForms(const CertificateServices& services, UserDialogs& userDialogs);
    // The installation and password dialogs, once the shared objects they work on exist (the
    // certificate stores among them); the cover is the main window's.
    void CreatePasswordForms(const PasswordServices& services, CoverPanel& cover, UserDialogs& userDialogs);
    // The search dialog, once the shared objects it searches exist; it searches for the text the box
    // (the main window's search box) holds at each showing.
    void CreateSearchForm(const SearchServices& services, const QLineEdit& searchBox);

    // The compose dialog, once the address list and the mail objects exist.
    void CreateComposeForm(const ComposeServices& services, UserDialogs& userDialogs);

    int ShowModal(Dialog dialog) override;
    void ShowModeless(Dialog dialog) override;

private:
    // The dialog of the name; throws Exception when it has not been created.
    QDialog* Form(Dialog dialog) const;

    std::vector<std::unique_ptr<QDialog>> forms_;
};

}  // namespace juv
