/*
 * Implements the contact picker: PickContacts stores the offered addresses, runs the dialog
 * modally, then reads back the checked rows. showEvent lists every offered address unchecked, and
 * Enter in the search box relists only the matches, so checks made before a search are lost.
 * Checks are read only from the rows shown at close, so an address hidden by the last search is
 * never returned.
 */
#include "ui/Contacts.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/NamedWidget.h"
#include "ui/QtText.h"
#include "ui/presenters/ContactsPresenter.h"

namespace juv {

TContactsForm* ContactsForm = nullptr;

TContactsForm::TContactsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ContactsForm"));
    resize(360, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    SearchBox1 = Named(new QLineEdit, "SearchBox1");
    SearchBox1->setClearButtonEnabled(true);
    ListView1 = Named(new QTreeWidget, "ListView1");
    ListView1->setColumnCount(1);
    ListView1->setHeaderHidden(true);
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Button1 = Named(new QPushButton(QStringLiteral("OK")), "Button1");
    // Neither default nor auto-default, so Enter in the search box runs the search instead of
    // closing the dialog.
    Button1->setDefault(false);
    Button1->setAutoDefault(false);
    layout->addWidget(SearchBox1);
    layout->addWidget(ListView1, 1);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    connect(SearchBox1, &QLineEdit::returnPressed, this,
            [this] { ShowContacts(MatchingContacts(contactList, SearchBox1->text().toStdString())); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

std::vector<std::string> TContactsForm::PickContacts(const std::vector<std::string>& offered) {
    contactList = offered;
    // exec blocks until the dialog closes, and its result is not used: closing with OK or with
    // Escape returns whatever is checked.
    exec();
    std::vector<std::string> checked;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->checkState(0) == Qt::Checked)
            checked.push_back(ListView1->topLevelItem(i)->text(0).toStdString());
    // Cleared after the pick, so contactList is empty between picks.
    contactList.clear();
    return checked;
}

void TContactsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The title is set on each show, so it follows the language current at that time.
    setWindowTitle(LanguageText(Text::contactsButton));
    ShowContacts(contactList);
}

void TContactsForm::ShowContacts(const std::vector<std::string>& contacts) {
    ListView1->clear();
    for (const std::string& contact : contacts) {
        auto* item = new QTreeWidgetItem(ListView1, QStringList(ToQt(contact)));
        // Rows show a check box only when they are user-checkable; every row starts unchecked.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
}

}  // namespace juv
