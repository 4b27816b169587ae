// The style dialog: each look is applied as soon as it is picked, and the one shown when the dialog
// closes, however it closes, is stored.
#pragma once

#include <QDialog>

#include "ui/presenters/ChangeStylePresenter.h"
#include "ui/presenters/UserDialogs.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace juv {

class TChangeStyleForm : public QDialog {
    Q_OBJECT
public:
    TChangeStyleForm(TParameters& parameters, const StyleManager& manager, UserDialogs& userDialogs,
                     QWidget* parent = nullptr);

    QLabel* LabelChangeStyle;
    QComboBox* ComboBoxStyle;
    QPushButton* ButtonOK;

    // Every way of closing (OK, Escape, the close box) ends here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    UserDialogs& userDialogs_;
    ChangeStylePresenter presenter_;
};

extern TChangeStyleForm* ChangeStyleForm;

}  // namespace juv
