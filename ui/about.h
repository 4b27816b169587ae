// The about box: the program's icon, its name, its version and its maker.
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
    QLabel* Maker;
    QPushButton* OKButton;
};

extern TAboutBox* AboutBox;

}  // namespace juv
