// The window of the modify and delete dialogs: a label over a one-column list of the accounts'
// addresses (whole rows selected, grid lines, no editing, check boxes that are shown but never read)
// and OK. Each dialog names its list and binds its presenter's handlers.
#pragma once

#include <QDialog>

#include <functional>

#include "ui/presenters/AccountListView.h"
#include "ui/presenters/UserDialogs.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace juv {

class AccountListForm : public QDialog, public AccountListView {
    Q_OBJECT
public:
    void ShowTexts(const std::string& caption, const std::string& label) override;
    void ShowRows(const std::vector<std::string>& addresses) override;
    int SelectedRow() const override;
    void CloseForm() override;

    QLabel* LabelWhichAccount;
    QPushButton* ButtonOK;

protected:
    AccountListForm(const char* formName, const char* listName, UserDialogs& userDialogs, QWidget* parent);
    // The presenter's show and OK handlers, run inside the slot guard.
    void Bind(std::function<void()> formShow, const std::function<void()>& buttonOKClick);
    void showEvent(QShowEvent* event) override;

    QTableWidget* list_;
    UserDialogs& userDialogs_;

private:
    std::function<void()> formShow_;
};

}  // namespace juv
