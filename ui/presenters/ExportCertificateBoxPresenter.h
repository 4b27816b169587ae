// The certificate export box's handlers: the certificates checked in the address list (their
// identifiers, in the order of checking) written to a certificate list file.
#pragma once

#include <string>
#include <vector>

#include "pki/CertManagement.h"
#include "services/LogSink.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

struct ExportCertBoxTexts {
    std::string caption;
    std::string folderLabel;  // FilePathExportLabel
    std::string nameLabel;    // FileNameExportLabel
    std::string exportButton;
};

class ExportCertBoxPresenter {
public:
    // All three must outlive the presenter; the log receives the refusals. The identifiers are the
    // address list's checked entries.
    ExportCertBoxPresenter(TCertManager& store, UserDialogs& dialogs, LogSink& log)
        : store_(store), dialogs_(dialogs), log_(log) {}

    // The box's texts in the current language, at every show.
    static ExportCertBoxTexts FormShow();

    // Writes folder + "/" + fileName, the folder being the user's home folder when none is given, and
    // says so. A missing file name, or the store's failure, throws its logged text; the box closes only
    // when it returns.
    void OKExportCertButtonClick(const std::vector<std::string>& uids, const std::string& folder,
                                 const std::string& fileName);

    // The file the export writes.
    static std::string ExportPath(const std::string& folder, const std::string& fileName);

private:
    TCertManager& store_;
    UserDialogs& dialogs_;
    LogSink& log_;
};

}  // namespace juv
