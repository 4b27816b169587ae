// The save-or-open dialog's handlers: a decrypted attachment is saved where the user chooses, or a
// copy under its own name is opened with the program the desktop associates with it. Programs,
// scripts and desktop entries are never handed to the desktop: they can only be saved.
#pragma once

#include <string>

#include "services/LogSink.h"
#include "ui/presenters/DesktopShell.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

// The dialog's fields, set by the reading pane before the show.
struct AttachmentFile {
    std::string fileName;        // the name the attachment carries, as the sender gave it
    std::string folder;          // the folder of the plain file (PlainAttachmentsFolder), ending with "/"
    std::string attachmentName;  // the encrypted attachment's name, ending with ".jvf"
};

struct SaveOrOpenTexts {
    std::string prompt;    // LabelChooseToOpen
    std::string question;  // GroupBoxSaveOrOpen
    std::string open;
    std::string save;
    std::string cancel;
};

class SaveOrOpenPresenter {
public:
    // The log receives the errors' texts and must outlive the presenter.
    SaveOrOpenPresenter(UserDialogs& dialogs, DesktopShell& shell, LogSink& log)
        : dialogs_(dialogs), shell_(shell), log_(log) {}

    SaveOrOpenTexts FormShow(const AttachmentFile& file) const;

    // Open: a copy of the plain file under the attachment's own (safe) name, 0600, is handed to the
    // desktop, unless it is a program, a script or a desktop entry, which goes the Save way instead.
    // Save: the plain file is copied to the chosen path and deleted; a cancelled picker deletes it too.
    // A missing plain file throws the -23004 text; a plain file that cannot be deleted the -12344 text.
    void ButtonOKClick(const AttachmentFile& file, bool openChosen);
    // Cancel, or the dialog closed: the plain file is deleted.
    void ButtonCancelClick(const AttachmentFile& file);

    // The plain file: the folder joined with the attachment's safe base name less ".jvf"; "" when the
    // name leaves nothing.
    static std::string PlainPath(const AttachmentFile& file);

private:
    void Open(const AttachmentFile& file, const std::string& plain);
    void Save(const AttachmentFile& file, const std::string& plain);

    UserDialogs& dialogs_;
    DesktopShell& shell_;
    LogSink& log_;
};

}  // namespace juv
