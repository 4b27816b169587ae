/*
 * Builds the recovery-address dialog: a row showing the current address, an edit for the new one,
 * and OK. Texts come from the presenter's FormShow on each show and on each language change, so
 * the dialog keeps no texts of its own. OK passes the typed text to ButtonOKClick and then closes
 * the dialog.
 */
#include "ui/ChangeSafetyMail.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/PasswordWidgets.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

TChangeSafetyMailForm* ChangeSafetyMailForm = nullptr;

TChangeSafetyMailForm::TChangeSafetyMailForm(TParameters& parameters, UserDialogs& userDialogs, QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs), presenter_(parameters) {
    setObjectName(QStringLiteral("ChangeSafetyMailForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 14);
    LabelCurrentRecoveryAddress = NamedLabel("LabelCurrentRecoveryAddress");
    LabelCurrentAddress = NamedLabel("LabelCurrentAddress");
    LabelChangeSafetyMail = NamedLabel("LabelChangeSafetyMail");
    EditChangeSafetyMail = NamedEdit("EditChangeSafetyMail");
    ButtonOK = OkButton(true);
    auto* current = new QHBoxLayout;
    // Zero spacing makes the label and the address read as one line, and the stretch keeps them at
    // the left.
    current->setSpacing(0);
    current->addWidget(LabelCurrentRecoveryAddress);
    current->addWidget(LabelCurrentAddress);
    current->addStretch(1);
    layout->addLayout(current);
    layout->addSpacing(10);
    AddField(layout, LabelChangeSafetyMail, EditChangeSafetyMail);
    layout->addWidget(ButtonOK, 0, Qt::AlignRight);
    // The edit's text goes to the presenter first, and close only follows inside the same guarded
    // lambda.
    connect(ButtonOK, &QPushButton::clicked, this, Guarded(userDialogs_, [this] {
                presenter_.ButtonOKClick(EditChangeSafetyMail->text().toStdString());
                close();
            }));
}

void TChangeSafetyMailForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ApplyTexts();
}

void TChangeSafetyMailForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Other change events, such as font or palette changes, go only to the base.
    if (event->type() == QEvent::LanguageChange) ApplyTexts();
}

void TChangeSafetyMailForm::ApplyTexts() {
    RunGuarded(userDialogs_, [this] {
        // FormShow is asked again on each call, so a new language or a new stored address since
        // the last show is picked up.
        const ChangeSafetyMailTexts texts = presenter_.FormShow();
        setWindowTitle(ToQt(texts.caption));
        LabelChangeSafetyMail->setText(ToQt(texts.newAddress));
        LabelCurrentRecoveryAddress->setText(ToQt(texts.currentLabel));
        LabelCurrentAddress->setText(ToQt(texts.currentAddress));
    });
}

}  // namespace juv
