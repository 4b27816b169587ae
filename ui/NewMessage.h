// The compose dialog: sender, recipients, subject, text, attached files, the three labels, and the
// Send and Close buttons. Its handlers live in NewMessagePresenter; before each one the window writes
// what the user typed into the presenter's fields.
#pragma once

#include <QDialog>

#include "ui/ServerWaitPanel.h"
#include "ui/presenters/NewMessagePresenter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace juv {

class TNewMessageForm : public QDialog, public NewMessageView {
    Q_OBJECT
public:
    TNewMessageForm(ComposeServices services, UserDialogs& userDialogs, QWidget* parent = nullptr);

    // The mode, the label indexes and the texts set before the show are the presenter's.
    NewMessagePresenter& Presenter() { return presenter_; }
    // Prepares the dialog for the request and shows it modally.
    void Compose(const ComposeRequest& request);

    void ShowFields(const ComposeFields& fields) override;
    void SetProgress(int position) override;
    void CloseWindow() override;
    ServerWait& Waiting() override { return *PanelWaiting; }

    QLabel* StaticTextFrom;
    QLabel* StaticTextTo;
    QLabel* StaticTextCC;
    QLabel* StaticTextCCI;
    QLabel* StaticTextObject;
    QLabel* StaticTextAttachments;
    QLabel* StaticTextDepartment;
    QLabel* StaticTextDomain;
    QLabel* StaticTextClassification;
    QLineEdit* edFrom;
    QLineEdit* edTo;
    QLineEdit* edCC;
    QLineEdit* edBC;
    QLineEdit* edSubject;
    QPlainTextEdit* MemoMessage;
    QTreeWidget* lvAttachments;
    QPushButton* btBrowse;
    QComboBox* ComboBoxDepartment;
    QComboBox* ComboBoxDomain;
    QComboBox* ComboBoxClassification;
    QPushButton* btMsg;
    QPushButton* ButtonExit;
    QProgressBar* prog;
    ServerWaitPanel* PanelWaiting;

protected:
    void showEvent(QShowEvent* event) override;
    // Every way of closing comes here (Close, Escape, the window's own button): the draft question.
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildHeader();
    QWidget* BuildSide();
    void ApplyTexts();
    // The user's typing and choices into the presenter's fields.
    void ReadFields();
    // Runs the handler on the fields as the user left them.
    void Handle(void (NewMessagePresenter::*handler)());
    std::vector<size_t> SelectedAttachments() const;

    UserDialogs& userDialogs_;
    NewMessagePresenter presenter_;
};

// The compose dialog of the run; null before it is created and after it is deleted.
extern TNewMessageForm* NewMessageForm;

}  // namespace juv
