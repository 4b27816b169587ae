/*
 * Builds the certificate export dialog, which holds a folder field with a chooser button, a
 * file-name field and an export button in a grid. The export button passes the checked addresses
 * and both fields' texts to ExportCertBoxPresenter and then accepts. The texts are set at every
 * showing from the presenter's static FormShow.
 */
#include "ui/ExportCertificateBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/NamedWidget.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

TExportCertBox* ExportCertBox = nullptr;

// checkedAddresses_ holds a reference, so the list is read at each click and must outlive the
// dialog.
TExportCertBox::TExportCertBox(TCertManager& store, const std::vector<std::string>& checkedAddresses,
                               UserDialogs& userDialogs, LogSink& log, QWidget* parent)
    : QDialog(parent),
      checkedAddresses_(checkedAddresses),
      userDialogs_(userDialogs),
      presenter_(store, userDialogs, log) {
    setObjectName(QStringLiteral("ExportCertBox"));
    setMinimumWidth(480);
    FilePathExportLabel = Named(new QLabel, "FilePathExportLabel");
    FilePathExportLabel->setWordWrap(true);
    FilePathExportEdit = Named(new QLineEdit, "FilePathExportEdit");
    ChooseFilePathExportButton = Named(new QPushButton(QStringLiteral("...")), "ChooseFilePathExportButton");
    ChooseFilePathExportButton->setFixedWidth(36);
    FileNameExportLabel = Named(new QLabel, "FileNameExportLabel");
    FileNameExportEdit = Named(new QLineEdit, "FileNameExportEdit");
    OKExportCertButton = Named(new QPushButton, "OKExportCertButton");
    OKExportCertButton->setDefault(true);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    layout->addWidget(FilePathExportLabel, 0, 0, 1, 2);
    layout->addWidget(FilePathExportEdit, 1, 0);
    layout->addWidget(ChooseFilePathExportButton, 1, 1);
    layout->addWidget(FileNameExportLabel, 2, 0, 1, 2);
    layout->addWidget(FileNameExportEdit, 3, 0);
    // Row 4 stays empty as an 8-pixel gap before the button in row 5.
    layout->setRowMinimumHeight(4, 8);
    layout->addWidget(OKExportCertButton, 5, 0, 1, 2, Qt::AlignRight);
    connect(ChooseFilePathExportButton, &QPushButton::clicked, this, Guarded(userDialogs_, [this] {
                // A cancelled pick returns an empty optional and leaves the folder field as it
                // was.
                if (const auto folder = userDialogs_.PickFolder()) FilePathExportEdit->setText(ToQt(*folder));
            }));
    // accept runs only after the presenter call returns. If that call throws, the lambda stops
    // before accept and the dialog stays open.
    connect(OKExportCertButton, &QPushButton::clicked, this, Guarded(userDialogs_, [this] {
                presenter_.OKExportCertButtonClick(checkedAddresses_, FilePathExportEdit->text().toStdString(),
                                                   FileNameExportEdit->text().toStdString());
                accept();
            }));
}

void TExportCertBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow is static and needs no store. The texts are read again at each showing.
    const ExportCertBoxTexts texts = ExportCertBoxPresenter::FormShow();
    setWindowTitle(ToQt(texts.caption));
    FilePathExportLabel->setText(ToQt(texts.folderLabel));
    FileNameExportLabel->setText(ToQt(texts.nameLabel));
    OKExportCertButton->setText(ToQt(texts.exportButton));
    adjustSize();  // the wrapped label's height follows its new text
}

}  // namespace juv
