// The address list: the address book with each contact's certificate, browsed beside the main window
// (with its Import, Export, Delete and Verify menu) or picked from modally (with its OK button).
#pragma once

#include <QDialog>

#include "ui/presenters/AddressListPresenter.h"

class QAction;
class QFrame;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace juv {

enum AddressListColumn { kNameColumn, kAddressColumn, kIdentifierColumn, kAddressListColumns };

class TAddressListForm : public QDialog, public AddressListView {
    Q_OBJECT
public:
    TAddressListForm(TCertManager& store, TAddressBook& addressBook, UserDialogs& userDialogs, DialogHost& host,
                     ImportCertBoxPresenter& importBox, LogSink& log, QWidget* parent = nullptr);

    // The mode (pickMode) and the result (checkedAddresses) are the presenter's.
    AddressListPresenter& Presenter() { return presenter_; }

    void ClearRows() override;
    void AddRow(const AddressRow& row, bool checked) override;
    void SetRowChecked(size_t row, bool checked) override;

    QFrame* Panel2;
    QLineEdit* SearchBox1;
    QTreeWidget* ListViewAddress;
    QFrame* Panel1;
    QPushButton* ButtonOK;
    QMenuBar* MainMenuAddress;
    QAction* Import1;
    QAction* Export1;
    QAction* Delete1;
    QAction* Verify1;

protected:
    void showEvent(QShowEvent* event) override;
    // A change of language while the list is open: the new texts, the rows and checks kept.
    void changeEvent(QEvent* event) override;

private:
    void BuildMenu();
    void ApplyTexts();
    void ListViewAddressItemChecked(QTreeWidgetItem* item);

    UserDialogs& userDialogs_;
    AddressListPresenter presenter_;
    // Set while the rows change from here, so that only the user's checks reach the presenter.
    bool filling_ = false;
};

extern TAddressListForm* AddressListForm;

}  // namespace juv
