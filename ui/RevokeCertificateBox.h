// The revocation box: which account's certificate to revoke, renew, have signed and mail to the
// contacts.
#pragma once

#include <QDialog>

#include "ui/ServerWaitPanel.h"
#include "ui/presenters/RevokeCertificateBoxPresenter.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace juv {

class TRevokeCertBox : public QDialog {
    Q_OBJECT
public:
    TRevokeCertBox(const CertificateServices& services, UserDialogs& userDialogs, QWidget* parent = nullptr);

    QLabel* LabelPassword;
    QComboBox* ComboBox1;
    QPushButton* OkRevocationButton;
    ServerWaitPanel* PanelWaiting;

protected:
    void showEvent(QShowEvent* event) override;

private:
    UserDialogs& userDialogs_;
    RevokeCertBoxPresenter presenter_;
};

extern TRevokeCertBox* RevokeCertBox;

}  // namespace juv
