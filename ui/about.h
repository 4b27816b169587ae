// The about box: the program's icon, its name and its version, under the menu entry's title in the
// current language.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace juv {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QPushButton* OKButton;

protected:
    void showEvent(QShowEvent* event) override;
};

extern TAboutBox* AboutBox;

}  // namespace juv
