// The contacts picker: the default mail program's addresses with check boxes and a search.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "ui/presenters/SendCertificatePresenter.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace juv {

class TContactsForm : public QDialog, public ContactPicker {
    Q_OBJECT
public:
    explicit TContactsForm(QWidget* parent = nullptr);

    // Shows the picker modally over the addresses; the checked ones, in list order, once it closes.
    std::vector<std::string> PickContacts(const std::vector<std::string>& offered) override;

    // The addresses offered during a pick; empty otherwise.
    std::vector<std::string> contactList;

    QLineEdit* SearchBox1;
    QTreeWidget* ListView1;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowContacts(const std::vector<std::string>& contacts);
};

extern TContactsForm* ContactsForm;

}  // namespace juv
