// The send-certificate dialog: an account's certificate mailed to typed or picked addresses.
#pragma once

#include <QDialog>

#include "ui/ServerWaitPanel.h"
#include "ui/presenters/SendCertificatePresenter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace juv {

class TSendCertificateForm : public QDialog {
    Q_OBJECT
public:
    TSendCertificateForm(const CertificateServices& services, UserDialogs& userDialogs, ContactPicker& picker,
                         QWidget* parent = nullptr);

    SendCertificatePresenter& Presenter() { return presenter_; }

    QLabel* LabelListMail;
    QLineEdit* EditListMail;
    QLabel* LabelWhichEmail;
    QComboBox* ComboBoxWhichEmail;
    QPushButton* Button1;
    QPushButton* ButtonOK;
    ServerWaitPanel* PanelWaiting;

    // However it closes, the recipients field is emptied and the first account selected again.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    UserDialogs& userDialogs_;
    SendCertificatePresenter presenter_;
};

extern TSendCertificateForm* SendCertificateForm;

}  // namespace juv
