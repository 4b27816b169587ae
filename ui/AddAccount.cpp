/*
 * Builds the add-account dialog from two pages and a wait panel in one vertical layout, and hands
 * all its behaviour to an AddAccountPresenter that is given this form as its view. The presenter
 * reads and writes the edits through Fields and SetFields, shows or hides the second page, enables
 * the first page's OK, locks the email edit and closes the dialog. The form itself only forwards
 * button clicks, non-spontaneous shows and language changes to the presenter, each through the
 * slot guard. The two build methods must run before the buttons are connected, because they create
 * ButtonOK1 and ButtonOK2.
 */
#include "ui/AddAccount.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/NamedWidget.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

// Starts null, and nothing in this file assigns it.
TAddAccountForm* AddAccountForm = nullptr;

namespace {

constexpr int kEditWidth = 300;

QLabel* Label(const char* name) {
    QLabel* label = Named(new QLabel, name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* Edit(const char* name) {
    QLineEdit* edit = Named(new QLineEdit, name);
    edit->setMinimumWidth(kEditWidth);
    return edit;
}

QPushButton* OkButton(const char* name) {
    QPushButton* button = Named(new QPushButton(QStringLiteral("OK")), name);
    // Without auto-default, a focused OK button does not become the dialog's default button, so
    // Enter pressed in an edit does not click either page's OK.
    button->setAutoDefault(false);
    return button;
}

// A label and its edit on one row of the grid.
void AddRow(QGridLayout* grid, QLabel* label, QLineEdit* edit) {
    // Each call takes the row after the grid's last one, so label and edit pairs stack in the
    // order AddRow is called.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
}

std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

TAddAccountForm::TAddAccountForm(const AccountServices& services, UserDialogs& userDialogs,
                                 OwnCertificateImport& import, QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs), presenter_(*this, services, userDialogs, import) {
    setObjectName(QStringLiteral("AddAccountForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    // The window follows its pages: it shrinks again when the second one hides.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(BuildFirstPage());
    layout->addWidget(BuildSecondPage());
    PanelWaiting = new ServerWaitPanel(*this);
    layout->addWidget(PanelWaiting);
    // Connected only after both build calls, because those calls create ButtonOK2 and ButtonOK1.
    connect(ButtonOK2, &QPushButton::clicked, this, Guarded(userDialogs_, [this] { presenter_.ButtonOK2Click(); }));
    connect(ButtonOK1, &QPushButton::clicked, this, Guarded(userDialogs_, [this] { presenter_.ButtonOK1Click(); }));
}

QFrame* TAddAccountForm::BuildFirstPage() {
    Panel1 = Named(new QFrame, "Panel1");
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    LabelName = Label("LabelName");
    EditName = Edit("EditName");
    LabelFirstName = Label("LabelFirstName");
    EditFirstName = Edit("EditFirstName");
    LabelEmail = Label("LabelEmail");
    EditEmail = Edit("EditEmail");
    LabelPassword = Label("LabelPassword");
    EditPassword = Edit("EditPassword");
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    AddRow(grid, LabelName, EditName);
    AddRow(grid, LabelFirstName, EditFirstName);
    AddRow(grid, LabelEmail, EditEmail);
    AddRow(grid, LabelPassword, EditPassword);
    layout->addLayout(grid);

    // Panel2 holds the certificate choice and the first page's OK; both radio buttons share Panel2
    // as parent, so checking one unchecks the other.
    Panel2 = Named(new QFrame, "Panel2");
    auto* choice = new QHBoxLayout(Panel2);
    choice->setContentsMargins(0, 8, 0, 0);
    RadioButtonGenerate = Named(new QRadioButton, "RadioButtonGenerate");
    RadioButtonImport = Named(new QRadioButton, "RadioButtonImport");
    ButtonOK2 = OkButton("ButtonOK2");
    choice->addWidget(RadioButtonGenerate);
    choice->addWidget(RadioButtonImport);
    choice->addStretch(1);
    choice->addWidget(ButtonOK2);
    layout->addWidget(Panel2);
    return Panel1;
}

QFrame* TAddAccountForm::BuildSecondPage() {
    PanelMoreInfo = Named(new QFrame, "PanelMoreInfo");
    auto* layout = new QVBoxLayout(PanelMoreInfo);
    layout->setContentsMargins(0, 12, 0, 0);
    LabelMoreInfo = Label("LabelMoreInfo");
    LabelMoreInfo2 = Label("LabelMoreInfo2");
    LabelMoreInfo2->setWordWrap(true);
    layout->addWidget(LabelMoreInfo);
    layout->addWidget(LabelMoreInfo2);
    auto* grid = new QGridLayout;
    LabelIMAPServer = Label("LabelIMAPServer");
    EditIMAPServer = Edit("EditIMAPServer");
    LabelIMAPPort = Label("LabelIMAPPort");
    EditIMAPPort = Edit("EditIMAPPort");
    LabelSMTPServer = Label("LabelSMTPServer");
    EditSMTPServer = Edit("EditSMTPServer");
    LabelSMTPPort = Label("LabelSMTPPort");
    EditSMTPPort = Edit("EditSMTPPort");
    AddRow(grid, LabelIMAPServer, EditIMAPServer);
    AddRow(grid, LabelIMAPPort, EditIMAPPort);
    AddRow(grid, LabelSMTPServer, EditSMTPServer);
    AddRow(grid, LabelSMTPPort, EditSMTPPort);
    layout->addLayout(grid);
    Panel3 = Named(new QFrame, "Panel3");
    auto* buttons = new QHBoxLayout(Panel3);
    buttons->setContentsMargins(0, 8, 0, 0);
    ButtonOK1 = OkButton("ButtonOK1");
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK1);
    layout->addWidget(Panel3);
    // The second page starts hidden, and only ShowSecondPage(true) reveals it.
    PanelMoreInfo->hide();
    return PanelMoreInfo;
}

AccountFields TAddAccountForm::Fields() const {
    // Brace order must follow AccountFields' member order. SetFields maps EditName to lastName and
    // EditFirstName to firstName, so the two methods must agree on that pairing, or names would
    // come back swapped.
    return {TextOf(EditName),       TextOf(EditFirstName), TextOf(EditEmail),      TextOf(EditPassword),
            TextOf(EditIMAPServer), TextOf(EditIMAPPort),  TextOf(EditSMTPServer), TextOf(EditSMTPPort)};
}

void TAddAccountForm::SetFields(const AccountFields& fields) {
    // Each edit is paired with a pointer to the member it shows, so one loop sets all eight
    // without copying the strings.
    const std::pair<QLineEdit*, const std::string*> edits[] = {
        {EditName, &fields.lastName},         {EditFirstName, &fields.firstName},   {EditEmail, &fields.email},
        {EditPassword, &fields.password},     {EditIMAPServer, &fields.imapServer}, {EditIMAPPort, &fields.imapPort},
        {EditSMTPServer, &fields.smtpServer}, {EditSMTPPort, &fields.smtpPort}};
    for (const auto& [edit, text] : edits) edit->setText(ToQt(*text));
}

void TAddAccountForm::ShowTexts(const AddAccountTexts& texts) {
    setWindowTitle(ToQt(texts.caption));
    const std::pair<QLabel*, const std::string*> labels[] = {
        {LabelName, &texts.lastName},         {LabelFirstName, &texts.firstName},   {LabelEmail, &texts.email},
        {LabelPassword, &texts.password},     {LabelIMAPServer, &texts.imapServer}, {LabelIMAPPort, &texts.imapPort},
        {LabelSMTPServer, &texts.smtpServer}, {LabelSMTPPort, &texts.smtpPort},     {LabelMoreInfo, &texts.moreInfo},
        {LabelMoreInfo2, &texts.moreInfo2}};
    for (const auto& [label, text] : labels) label->setText(ToQt(*text));
    // The edits of both pages line up: every field label as wide as the widest.
    QLabel* const fieldLabels[] = {LabelName,       LabelFirstName, LabelEmail,      LabelPassword,
                                   LabelIMAPServer, LabelIMAPPort,  LabelSMTPServer, LabelSMTPPort};
    int widest = 0;
    // The labels sit in two separate grids, so each page's column would size alone. Measured after
    // the new texts are set: widths 80, 120 and 95 give every label a minimum of 120.
    for (QLabel* label : fieldLabels) widest = std::max(widest, label->sizeHint().width());
    for (QLabel* label : fieldLabels) label->setMinimumWidth(widest);
    RadioButtonGenerate->setText(ToQt(texts.generate));
    RadioButtonImport->setText(ToQt(texts.import));
}

// Reports false when neither radio button is checked, as well as when Import is.
bool TAddAccountForm::IsGenerateSelected() const { return RadioButtonGenerate->isChecked(); }

void TAddAccountForm::SelectGenerate() { RadioButtonGenerate->setChecked(true); }

void TAddAccountForm::ShowSecondPage(bool shown) { PanelMoreInfo->setVisible(shown); }

void TAddAccountForm::EnableFirstPageOK(bool enabled) { ButtonOK2->setEnabled(enabled); }

bool TAddAccountForm::IsEmailReadOnly() const { return EditEmail->isReadOnly(); }

void TAddAccountForm::SetEmailReadOnly(bool readOnly) { EditEmail->setReadOnly(readOnly); }

// accept() hides the dialog with an Accepted result.
void TAddAccountForm::CloseForm() { accept(); }

void TAddAccountForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised dialog is no show of its own.
    if (!event->spontaneous()) RunGuarded(userDialogs_, [this] { presenter_.FormShow(); });
}

void TAddAccountForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // LanguageChange reaches the dialog after a translator change, and the presenter then
    // reapplies its texts.
    if (event->type() == QEvent::LanguageChange) RunGuarded(userDialogs_, [this] { presenter_.ApplyTexts(); });
}

}  // namespace juv
