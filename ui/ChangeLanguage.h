// The language dialog: English or French, stored and applied on OK.
#pragma once

#include <QDialog>

#include "ui/presenters/ChangeLanguagePresenter.h"
#include "ui/presenters/UserDialogs.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace juv {

class TChangeLanguageForm : public QDialog {
    Q_OBJECT
public:
    TChangeLanguageForm(TParameters& parameters, UserDialogs& userDialogs, QWidget* parent = nullptr);

    QLabel* LabelChangeLanguage;
    QComboBox* ComboBoxLanguage;
    QPushButton* ButtonOK;

protected:
    void showEvent(QShowEvent* event) override;

private:
    UserDialogs& userDialogs_;
    ChangeLanguagePresenter presenter_;
};

extern TChangeLanguageForm* ChangeLanguageForm;

}  // namespace juv
