// How a presenter opens another window: the dialogs are created once at start and reused, so they are
// named rather than built. A dialog of a later window joins the enumeration and the host's table.
#pragma once

namespace juv {

enum class Dialog {
    About,
    ChangeLanguage,
    ChangeStyle,
    Licence,
    SaveOrOpen,
    AddAccount,
    ModifyAccount,
    DeleteAccount,
    AddressList,
    ImportCert,
    ExportCert,
    RevokeCert,
    SendCertificate,
    Install,
    EnterPassword,
    RecoverPassword,
    ChangePassword,
    ChangeSafetyMail,
    Search
};

class DialogHost {
public:
    virtual ~DialogHost() = default;

    // Shows the dialog modally and returns its modal result once it has closed.
    virtual int ShowModal(Dialog dialog) = 0;
    // Shows the dialog beside the main window and returns at once.
    virtual void ShowModeless(Dialog dialog) = 0;
    // After a change of language: every dialog open takes the new texts at once, keeping what the user
    // typed or picked in it; the others take them at their next showing.
    virtual void ApplyLanguage() = 0;
};

}  // namespace juv
