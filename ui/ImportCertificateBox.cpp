/*
 * Builds the import dialog from two frames. Panel1 takes a pasted certificate. Panel2 takes a
 * certificate file, an optional private-key file and the key's password. Each panel's import
 * button passes its fields to ImportCertBoxPresenter, clears them and accepts. The buttons are
 * enabled only while the presenter's static CanImportText or CanImportFile accepts the current
 * text. showEvent disables both buttons again and shows or hides Panel1 as the presenter's texts
 * say. ImportOwnCertificate sets the presenter's mode fields before a modal showing and reports
 * its imported flag afterwards.
 */
#include "ui/ImportCertificateBox.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/NamedWidget.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

TImportCertBox* ImportCertBox = nullptr;

namespace {

// Used for all four labels, whose texts may run longer than the dialog's width.
QLabel* WrappedLabel(const char* name) {
    QLabel* label = Named(new QLabel, name);
    label->setWordWrap(true);
    return label;
}

}  // namespace

TImportCertBox::TImportCertBox(TCertManager& store, TAddressBook& addressBook, TParameters& parameters,
                               UserDialogs& userDialogs, QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs), presenter_(store, addressBook, parameters) {
    setObjectName(QStringLiteral("ImportCertBox"));
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    BuildPastePanel();
    BuildFilePanel();
    layout->addWidget(Panel1);
    layout->addWidget(Panel2);
}

void TImportCertBox::BuildPastePanel() {
    Panel1 = Named(new QFrame, "Panel1");
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 12);
    ImportStringLabel = WrappedLabel("ImportStringLabel");
    ImportStringRichEdit = Named(new QPlainTextEdit, "ImportStringRichEdit");
    ImportStringRichEdit->setFixedHeight(90);
    OKImportStringButton = Named(new QPushButton, "OKImportStringButton");
    layout->addWidget(ImportStringLabel);
    layout->addWidget(ImportStringRichEdit);
    layout->addWidget(OKImportStringButton, 0, Qt::AlignRight);
    // Runs on every edit, so the button always follows the current pasted text.
    connect(ImportStringRichEdit, &QPlainTextEdit::textChanged, this, [this] {
        OKImportStringButton->setEnabled(
            ImportCertBoxPresenter::CanImportText(ImportStringRichEdit->toPlainText().toStdString()));
    });
    // Clearing and accepting happen only after the presenter call returns. A throw leaves the
    // pasted text and the dialog as they were.
    connect(OKImportStringButton, &QPushButton::clicked, this, Guarded(userDialogs_, [this] {
                presenter_.OKImportStringButtonClick(ImportStringRichEdit->toPlainText().toStdString());
                ImportStringRichEdit->clear();
                accept();
            }));
}

void TImportCertBox::BuildFilePanel() {
    Panel2 = Named(new QFrame, "Panel2");
    auto* layout = new QGridLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    ImportFileLabel = WrappedLabel("ImportFileLabel");
    ImportFileEdit = Named(new QLineEdit, "ImportFileEdit");
    ImportChooseFileButton = Named(new QPushButton(QStringLiteral("...")), "ImportChooseFileButton");
    ImportPrivFileLabel = WrappedLabel("ImportPrivFileLabel");
    ImportPrivFileEdit = Named(new QLineEdit, "ImportPrivFileEdit");
    ImportPrivChooseFileButton = Named(new QPushButton(QStringLiteral("...")), "ImportPrivChooseFileButton");
    ImportPasswordLabel = WrappedLabel("ImportPasswordLabel");
    ImportPasswordEdit = Named(new QLineEdit, "ImportPasswordEdit");
    ImportPasswordEdit->setEchoMode(QLineEdit::Password);
    OKImportFileButton = Named(new QPushButton, "OKImportFileButton");
    for (QPushButton* chooser : {ImportChooseFileButton, ImportPrivChooseFileButton}) chooser->setFixedWidth(36);
    layout->addWidget(ImportFileLabel, 0, 0, 1, 2);
    layout->addWidget(ImportFileEdit, 1, 0);
    layout->addWidget(ImportChooseFileButton, 1, 1);
    layout->addWidget(ImportPrivFileLabel, 2, 0, 1, 2);
    layout->addWidget(ImportPrivFileEdit, 3, 0);
    layout->addWidget(ImportPrivChooseFileButton, 3, 1);
    layout->addWidget(ImportPasswordLabel, 4, 0, 1, 2);
    layout->addWidget(ImportPasswordEdit, 5, 0);
    layout->addWidget(OKImportFileButton, 6, 0, 1, 2, Qt::AlignRight);
    // All three edits trigger the check, although only the certificate file's text decides whether
    // the button is enabled.
    for (QLineEdit* edit : {ImportFileEdit, ImportPrivFileEdit, ImportPasswordEdit})
        connect(edit, &QLineEdit::textChanged, this, [this] { ImportFileEditChange(); });
    connect(ImportChooseFileButton, &QPushButton::clicked, this,
            Guarded(userDialogs_, [this] { ChooseFile(ImportFileEdit); }));
    connect(ImportPrivChooseFileButton, &QPushButton::clicked, this,
            Guarded(userDialogs_, [this] { ChooseFile(ImportPrivFileEdit); }));
    // The password edit is not cleared here. done clears it, and every close passes through done.
    connect(OKImportFileButton, &QPushButton::clicked, this, Guarded(userDialogs_, [this] {
                presenter_.OKImportFileButtonClick(ImportFileEdit->text().toStdString(),
                                                   ImportPrivFileEdit->text().toStdString(),
                                                   ImportPasswordEdit->text().toStdString());
                ImportFileEdit->clear();
                ImportPrivFileEdit->clear();
                accept();
            }));
}

// The mode fields are set before exec, so they are in place when showEvent calls FormShow during
// exec. imported is read after exec returns. This method does not reset the mode fields
// afterwards.
bool TImportCertBox::ImportOwnCertificate(const std::string& address) {
    presenter_.ownCertificateMode = true;
    presenter_.expectedEmail = address;
    exec();
    return presenter_.imported;
}

void TImportCertBox::ImportFileEditChange() {
    OKImportFileButton->setEnabled(ImportCertBoxPresenter::CanImportFile(ImportFileEdit->text().toStdString()));
}

// A cancelled pick leaves the edit as it was.
void TImportCertBox::ChooseFile(QLineEdit* edit) {
    if (const auto path = userDialogs_.PickOpenFile()) edit->setText(ToQt(*path));
}

void TImportCertBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunGuarded(userDialogs_, [this] {
        const ImportCertBoxTexts texts = presenter_.FormShow();
        setWindowTitle(ToQt(texts.caption));
        ImportStringLabel->setText(ToQt(texts.pasteLabel));
        ImportFileLabel->setText(ToQt(texts.fileLabel));
        ImportPrivFileLabel->setText(ToQt(texts.keyFileLabel));
        ImportPasswordLabel->setText(ToQt(texts.passwordLabel));
        OKImportStringButton->setText(ToQt(texts.importButton));
        OKImportFileButton->setText(ToQt(texts.importButton));
        // Both buttons start disabled at every showing, until an edit triggers the check again.
        OKImportStringButton->setEnabled(false);
        OKImportFileButton->setEnabled(false);
        Panel1->setVisible(texts.pasteAreaVisible);
        // Runs after the texts and Panel1's visibility are set, so the dialog fits the wrapped
        // labels and any hidden panel.
        adjustSize();
    });
}

// Clears only the password. The other fields are emptied by the import buttons.
void TImportCertBox::done(int result) {
    ImportPasswordEdit->clear();
    QDialog::done(result);
}

}  // namespace juv
