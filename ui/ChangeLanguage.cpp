/*
 * Builds the language dialog and leaves its content to the presenter. Each show refills the
 * caption, label and list from FormShow, and OK hands the combo's index to ButtonOKClick; both run
 * through Guarded or RunGuarded with userDialogs_.
 */
#include "ui/ChangeLanguage.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

// Starts null; nothing in this file assigns it.
TChangeLanguageForm* ChangeLanguageForm = nullptr;

TChangeLanguageForm::TChangeLanguageForm(TParameters& parameters, UserDialogs& userDialogs, QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs), presenter_(parameters) {
    setObjectName(QStringLiteral("ChangeLanguageForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 14);
    LabelChangeLanguage = new QLabel;
    LabelChangeLanguage->setObjectName(QStringLiteral("LabelChangeLanguage"));
    ComboBoxLanguage = new QComboBox;
    ComboBoxLanguage->setObjectName(QStringLiteral("ComboBoxLanguage"));
    ComboBoxLanguage->setMinimumWidth(220);
    ButtonOK = new QPushButton(QStringLiteral("OK"));
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    layout->addWidget(LabelChangeLanguage);
    layout->addWidget(ComboBoxLanguage);
    layout->addSpacing(8);
    layout->addWidget(ButtonOK, 0, Qt::AlignRight);
    // accept comes after ButtonOKClick in the same guarded lambda, so the choice is handed over
    // before the dialog closes.
    connect(ButtonOK, &QPushButton::clicked, this, Guarded(userDialogs_, [this] {
                presenter_.ButtonOKClick(ComboBoxLanguage->currentIndex());
                accept();
            }));
}

void TChangeLanguageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunGuarded(userDialogs_, [this] {
        const ChangeLanguageState state = presenter_.FormShow();
        setWindowTitle(ToQt(state.caption));
        LabelChangeLanguage->setText(ToQt(state.label));
        // Clearing first keeps repeated shows from adding the languages again; state.selected is
        // an index into state.languages.
        ComboBoxLanguage->clear();
        for (const std::string& language : state.languages) ComboBoxLanguage->addItem(ToQt(language));
        ComboBoxLanguage->setCurrentIndex(state.selected);
    });
}

}  // namespace juv
