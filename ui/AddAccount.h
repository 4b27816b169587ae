// The add-account dialog: the first page (Panel1) takes the identity and, in Panel2, the choice of
// certificate; the second page (PanelMoreInfo) the servers and ports the lookups could not give. Its
// handlers live in AddAccountPresenter.
#pragma once

#include <QDialog>

#include "ui/ServerWaitPanel.h"
#include "ui/presenters/AddAccountPresenter.h"
#include "ui/presenters/UserDialogs.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace juv {

class TAddAccountForm : public QDialog, public AddAccountView {
    Q_OBJECT
public:
    TAddAccountForm(const AccountServices& services, UserDialogs& userDialogs, OwnCertificateImport& import,
                    QWidget* parent = nullptr);

    AddAccountPresenter& Presenter() { return presenter_; }

    AccountFields Fields() const override;
    void SetFields(const AccountFields& fields) override;
    void ShowTexts(const AddAccountTexts& texts) override;
    bool IsGenerateSelected() const override;
    void SelectGenerate() override;
    void ShowSecondPage(bool shown) override;
    void EnableFirstPageOK(bool enabled) override;
    bool IsEmailReadOnly() const override;
    void SetEmailReadOnly(bool readOnly) override;
    void CloseForm() override;
    ServerWait& Waiting() override { return *PanelWaiting; }

    QFrame* Panel1;
    QLabel* LabelName;
    QLineEdit* EditName;
    QLabel* LabelFirstName;
    QLineEdit* EditFirstName;
    QLabel* LabelEmail;
    QLineEdit* EditEmail;
    QLabel* LabelPassword;
    QLineEdit* EditPassword;
    QFrame* Panel2;
    QRadioButton* RadioButtonGenerate;
    QRadioButton* RadioButtonImport;
    QPushButton* ButtonOK2;
    QFrame* PanelMoreInfo;
    QLabel* LabelMoreInfo;
    QLabel* LabelMoreInfo2;
    QLabel* LabelIMAPServer;
    QLineEdit* EditIMAPServer;
    QLabel* LabelIMAPPort;
    QLineEdit* EditIMAPPort;
    QLabel* LabelSMTPServer;
    QLineEdit* EditSMTPServer;
    QLabel* LabelSMTPPort;
    QLineEdit* EditSMTPPort;
    QFrame* Panel3;
    QPushButton* ButtonOK1;
    ServerWaitPanel* PanelWaiting;

protected:
    void showEvent(QShowEvent* event) override;
    // A change of language while the dialog is open: the new texts, its fields and page kept.
    void changeEvent(QEvent* event) override;

private:
    QFrame* BuildFirstPage();
    QFrame* BuildSecondPage();

    UserDialogs& userDialogs_;
    AddAccountPresenter presenter_;
};

extern TAddAccountForm* AddAccountForm;

}  // namespace juv
