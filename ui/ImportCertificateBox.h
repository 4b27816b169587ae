// The certificate import box: a pasted certificate, a certificate (or list) file, or an own certificate
// with its private-key file. The key file's password never outlives the box's show.
#pragma once

#include <QDialog>

#include "ui/presenters/ImportCertificateBoxPresenter.h"
#include "ui/presenters/OwnCertificateImport.h"
#include "ui/presenters/UserDialogs.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace juv {

class TImportCertBox : public QDialog, public OwnCertificateImport {
    Q_OBJECT
public:
    TImportCertBox(TCertManager& store, TAddressBook& addressBook, TParameters& parameters, UserDialogs& userDialogs,
                   QWidget* parent = nullptr);

    // The mode fields and the result (ownCertificateMode, expectedEmail, imported) are the presenter's.
    ImportCertBoxPresenter& Presenter() { return presenter_; }

    // The add-account dialog's road: the box shown modally in own-certificate mode for the address;
    // whether the certificate was imported.
    bool ImportOwnCertificate(const std::string& address) override;

    QFrame* Panel1;
    QLabel* ImportStringLabel;
    QPlainTextEdit* ImportStringRichEdit;
    QPushButton* OKImportStringButton;
    QFrame* Panel2;
    QLabel* ImportFileLabel;
    QLineEdit* ImportFileEdit;
    QPushButton* ImportChooseFileButton;
    QLabel* ImportPrivFileLabel;
    QLineEdit* ImportPrivFileEdit;
    QPushButton* ImportPrivChooseFileButton;
    QLabel* ImportPasswordLabel;
    QLineEdit* ImportPasswordEdit;
    QPushButton* OKImportFileButton;

    // However the box closes, the key file's password is cleared.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildPastePanel();
    void BuildFilePanel();
    void ImportFileEditChange();
    void ChooseFile(QLineEdit* edit);

    UserDialogs& userDialogs_;
    ImportCertBoxPresenter presenter_;
};

extern TImportCertBox* ImportCertBox;

}  // namespace juv
