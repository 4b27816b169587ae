// The recovery-address dialog, from the side menu; shown beside the main window.
#pragma once

#include <QDialog>

#include "ui/presenters/ChangeSafetyMailPresenter.h"
#include "ui/presenters/UserDialogs.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace juv {

class TChangeSafetyMailForm : public QDialog {
    Q_OBJECT
public:
    TChangeSafetyMailForm(TParameters& parameters, UserDialogs& userDialogs, QWidget* parent = nullptr);

    QLabel* LabelChangeSafetyMail;
    QLineEdit* EditChangeSafetyMail;
    QLabel* LabelCurrentRecoveryAddress;
    QLabel* LabelCurrentAddress;
    QPushButton* ButtonOK;

protected:
    void showEvent(QShowEvent* event) override;
    // A change of language while the dialog is open: the new texts, the address typed kept.
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();

    UserDialogs& userDialogs_;
    ChangeSafetyMailPresenter presenter_;
};

extern TChangeSafetyMailForm* ChangeSafetyMailForm;

}  // namespace juv
