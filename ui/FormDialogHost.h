// The dialogs of the run: created once, in stages, after the main window, reachable through their
// process-wide references, shown by name and deleted together. Each dialog is registered by one line
// of its stage: its name (if presenters show it), its reference and its arguments. Every dialog is the
// main window's child, so that the window manager and Qt open it over that window.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "services/Parameters.h"
#include "services/PasswordPrompt.h"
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

class AddAccountPresenter;
class AddressListPresenter;

// What the later stages take from the certificate stage.
struct CertificateForms {
    OwnCertificateImport& import;       // the account dialogs import an account's own certificate
    AddressListPresenter& addressList;  // the compose dialog and the menu open it
};

class FormDialogHost : public DialogHost {
public:
    FormDialogHost() = default;
    // Clears the references, then deletes the dialogs in the reverse order of their creation; before the
    // main window, which would otherwise delete them as its children.
    ~FormDialogHost() override;
    FormDialogHost(const FormDialogHost&) = delete;
    FormDialogHost& operator=(const FormDialogHost&) = delete;

    // The window the dialogs open over; before the first stage.
    void SetMainWindow(QWidget& window) { mainWindow_ = &window; }
    // Each stage once the main window and the shared objects it works on exist; every reference must
    // outlive the dialogs.
    void CreateSmallForms(TParameters& parameters, const StyleManager& styles, UserDialogs& userDialogs,
                          DesktopShell& shell);
    // The import box, the address list and the other certificate dialogs.
    CertificateForms CreateCertificateForms(const CertificateServices& services, UserDialogs& userDialogs);
    // Returns the add-account dialog's presenter, which the menu opens.
    AddAccountPresenter& CreateAccountForms(const AccountServices& services, OwnCertificateImport& import,
                                            UserDialogs& userDialogs);
    // The installation and password dialogs; the cover is the main window's. Returns the prompt the
    // password worker asks through.
    PasswordPrompt& CreatePasswordForms(const PasswordServices& services, CoverPanel& cover, UserDialogs& userDialogs);
    // It searches for the text the box (the main window's search box) holds at each showing.
    void CreateSearchForm(const SearchServices& services, const QLineEdit& searchBox);
    // The compose dialog; its services hold the address list's presenter.
    void CreateComposeForm(const ComposeServices& services, UserDialogs& userDialogs);

    int ShowModal(Dialog dialog) override;
    void ShowModeless(Dialog dialog) override;
    // Each dialog shown gets Qt's LanguageChange, which its widgets pass on to their children.
    void ApplyLanguage() override;
    // The dialog of the name; throws Exception when it has not been created.
    QDialog* Form(Dialog dialog) const;

private:
    struct Kept {
        std::unique_ptr<QDialog> form;
        std::optional<Dialog> name;   // none for the dialogs the windows reach directly
        std::function<void()> clear;  // resets the dialog's reference
    };

    // Makes the dialog, adds it to the table and sets its reference.
    template <class Window, class... Arguments>
    Window& Keep(std::optional<Dialog> name, Window*& reference, Arguments&&... arguments) {
        auto form = std::make_unique<Window>(std::forward<Arguments>(arguments)..., mainWindow_);
        Window& kept = *form;
        forms_.push_back({std::move(form), name, [&reference] { reference = nullptr; }});
        reference = &kept;
        return kept;
    }

    QWidget* mainWindow_ = nullptr;
    std::vector<Kept> forms_;
};

}  // namespace juv
