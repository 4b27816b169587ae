/*
 * Builds the dialog that asks whether a decrypted attachment is opened or saved, taking its texts
 * from the presenter on each show. The attachment comes from fileName, folder and attachmentName,
 * set before the show. OK passes the attachment and the chosen action to the presenter, then
 * accepts. Any other way out reaches done with a non-accepted result, where the presenter handles
 * the cancel.
 */
#include "ui/SaveOrOpen.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

TSaveOrOpenForm* SaveOrOpenForm = nullptr;

TSaveOrOpenForm::TSaveOrOpenForm(UserDialogs& userDialogs, DesktopShell& shell, LogSink& log, QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs), presenter_(userDialogs, shell, log) {
    setObjectName(QStringLiteral("SaveOrOpenForm"));
    setWindowTitle(QStringLiteral("Juvelane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);
    LabelChooseToOpen = new QLabel;
    LabelChooseToOpen->setObjectName(QStringLiteral("LabelChooseToOpen"));
    LabelChooseToOpen->setTextFormat(Qt::PlainText);  // the sender's file name, never markup
    LabelChooseToOpen->setMinimumWidth(360);
    GroupBoxSaveOrOpen = new QGroupBox;
    GroupBoxSaveOrOpen->setObjectName(QStringLiteral("GroupBoxSaveOrOpen"));
    RadioButtonOpen = new QRadioButton;
    RadioButtonOpen->setObjectName(QStringLiteral("RadioButtonOpen"));
    // Open is checked from the start, so pressing OK alone opens the file.
    RadioButtonOpen->setChecked(true);
    RadioButtonSave = new QRadioButton;
    RadioButtonSave->setObjectName(QStringLiteral("RadioButtonSave"));
    auto* choices = new QVBoxLayout(GroupBoxSaveOrOpen);
    choices->addWidget(RadioButtonOpen);
    choices->addWidget(RadioButtonSave);
    // The OK text is fixed. Cancel gets its text from the presenter at each show.
    ButtonOK = new QPushButton(QStringLiteral("OK"));
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    // Default button, so Enter confirms.
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton;
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addWidget(LabelChooseToOpen);
    layout->addWidget(GroupBoxSaveOrOpen);
    layout->addLayout(buttons);
    // If ButtonOKClick raises, accept is skipped and the box stays open.
    connect(ButtonOK, &QPushButton::clicked, this, Guarded(userDialogs_, [this] {
                presenter_.ButtonOKClick(File(), RadioButtonOpen->isChecked());
                accept();
            }));
    // Reject reaches done with Rejected, which runs the cancel.
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSaveOrOpenForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunGuarded(userDialogs_, [this] {
        const SaveOrOpenTexts texts = presenter_.FormShow(File());
        LabelChooseToOpen->setText(ToQt(texts.prompt));
        GroupBoxSaveOrOpen->setTitle(ToQt(texts.question));
        RadioButtonOpen->setText(ToQt(texts.open));
        RadioButtonSave->setText(ToQt(texts.save));
        ButtonCancel->setText(ToQt(texts.cancel));
    });
}

// Accept also passes through here, with Accepted, which skips the cancel. This keeps an opened or
// saved file from being deleted.
void TSaveOrOpenForm::done(int result) {
    // Guarded, so a failing cancel still lets the dialog close below.
    if (result != QDialog::Accepted) RunGuarded(userDialogs_, [this] { presenter_.ButtonCancelClick(File()); });
    QDialog::done(result);
}

}  // namespace juv
