// The save-or-open dialog for a decrypted attachment.
#pragma once

#include <QDialog>

#include <string>

#include "ui/presenters/SaveOrOpenPresenter.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace juv {

class TSaveOrOpenForm : public QDialog {
    Q_OBJECT
public:
    TSaveOrOpenForm(UserDialogs& userDialogs, DesktopShell& shell, LogSink& log, QWidget* parent = nullptr);

    // Set by the reading pane before each show (see AttachmentFile).
    std::string fileName;
    std::string folder;
    std::string attachmentName;

    QLabel* LabelChooseToOpen;
    QGroupBox* GroupBoxSaveOrOpen;
    QRadioButton* RadioButtonOpen;
    QRadioButton* RadioButtonSave;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

    // Cancel, Escape and the close box delete the plain file.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    AttachmentFile File() const { return {fileName, folder, attachmentName}; }

    UserDialogs& userDialogs_;
    SaveOrOpenPresenter presenter_;
};

extern TSaveOrOpenForm* SaveOrOpenForm;

}  // namespace juv
