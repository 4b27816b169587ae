/*
 * Builds the certificate export box's texts and carries out its export. The click handler checks
 * the file name, asks the certificate store to write the checked identifiers to the path
 * ExportPath builds, and throws through ErrorTest when the store reports an error.
 */
#include "ui/presenters/ExportCertificateBoxPresenter.h"

#include "platform/DataRoot.h"
#include "services/Language.h"
#include "ui/presenters/ErrorTest.h"

namespace juv {

ExportCertBoxTexts ExportCertBoxPresenter::FormShow() {
    const TLanguage& language = CurrentLanguage();
    return {language.Get(Text::exportTitle), language.Get(Text::enterExportFolder), language.Get(Text::enterFileName),
            language.Get(Text::exportCertificatesButton)};
}

std::string ExportCertBoxPresenter::ExportPath(const std::string& folder, const std::string& fileName) {
    // Not the working folder, which a desktop start leaves anywhere.
    return (folder.empty() ? GetHomeFolder() : folder) + "/" + fileName;
}

void ExportCertBoxPresenter::OKExportCertButtonClick(const std::vector<std::string>& uids, const std::string& folder,
                                                     const std::string& fileName) {
    // This refusal comes before the store is touched, so nothing is written.
    if (fileName.empty()) LogAndRaise(log_, Text::enterExportFileName);
    store_.ExportCertificates(uids, ExportPath(folder, fileName));
    ErrorTest(log_, store_);
    // The message is reached only when ErrorTest did not throw.
    dialogs_.ShowMessage(CurrentLanguage().Get(Text::certificatesExported));
}

}  // namespace juv
