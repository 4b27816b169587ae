// The certificate export box: the certificates checked in the address list written to a list file.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "ui/presenters/ExportCertificateBoxPresenter.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace juv {

class TExportCertBox : public QDialog {
    Q_OBJECT
public:
    // The identifiers are the address list's checked entries, read at each export.
    TExportCertBox(TCertManager& store, const std::vector<std::string>& checkedAddresses, UserDialogs& userDialogs,
                   LogSink& log, QWidget* parent = nullptr);

    QLabel* FilePathExportLabel;
    QLineEdit* FilePathExportEdit;
    QPushButton* ChooseFilePathExportButton;
    QLabel* FileNameExportLabel;
    QLineEdit* FileNameExportEdit;
    QPushButton* OKExportCertButton;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const std::vector<std::string>& checkedAddresses_;
    UserDialogs& userDialogs_;
    ExportCertBoxPresenter presenter_;
};

extern TExportCertBox* ExportCertBox;

}  // namespace juv
