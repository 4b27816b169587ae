// The end-user licence agreement, in English and French. At the first run its caller shows Accept and
// Refuse; otherwise it is only read and closed.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace juv {

class TLicenceForm : public QDialog {
    Q_OBJECT
public:
    explicit TLicenceForm(QWidget* parent = nullptr);

    QPlainTextEdit* Licence_EN;
    QPlainTextEdit* Licence_FR;
    QPushButton* Accept;
    QPushButton* Refuse;

    // The close box and Escape give the refusal's result.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
};

extern TLicenceForm* LicenceForm;

}  // namespace juv
