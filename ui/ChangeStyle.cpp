/*
 * Builds the style dialog and ties it to the presenter in three places: each change of the combo's
 * text goes to ComboBoxStyleChange, each show refills the list from FormShow, and done hands the
 * text shown at that moment to FormClose. OK only accepts; storing happens in done, so Escape and
 * the close box store the choice too.
 */
#include "ui/ChangeStyle.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

TChangeStyleForm* ChangeStyleForm = nullptr;

TChangeStyleForm::TChangeStyleForm(TParameters& parameters, const StyleManager& manager, UserDialogs& userDialogs,
                                   QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs), presenter_(parameters, AppStyle(), manager) {
    setObjectName(QStringLiteral("ChangeStyleForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 14);
    LabelChangeStyle = new QLabel;
    LabelChangeStyle->setObjectName(QStringLiteral("LabelChangeStyle"));
    ComboBoxStyle = new QComboBox;
    ComboBoxStyle->setObjectName(QStringLiteral("ComboBoxStyle"));
    ComboBoxStyle->setMinimumWidth(220);
    ButtonOK = new QPushButton(QStringLiteral("OK"));
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    layout->addWidget(LabelChangeStyle);
    layout->addWidget(ComboBoxStyle);
    layout->addSpacing(8);
    layout->addWidget(ButtonOK, 0, Qt::AlignRight);
    connect(ComboBoxStyle, &QComboBox::currentTextChanged, this,
            Guarded(userDialogs_, [this](const QString& name) { presenter_.ComboBoxStyleChange(name.toStdString()); }));
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TChangeStyleForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunGuarded(userDialogs_, [this] {
        const ChangeStyleState state = presenter_.FormShow();
        setWindowTitle(ToQt(state.caption));
        LabelChangeStyle->setText(ToQt(state.label));
        // Filling the list picks no look.
        const QSignalBlocker quiet(ComboBoxStyle);
        // With signals blocked, clear and setCurrentIndex send no currentTextChanged; clear would
        // otherwise report an empty name to the presenter.
        ComboBoxStyle->clear();
        for (const std::string& style : state.styles) ComboBoxStyle->addItem(ToQt(style));
        ComboBoxStyle->setCurrentIndex(state.selected);
    });
}

void TChangeStyleForm::done(int result) {
    // FormClose runs first, then the base sets the result and hides the dialog; an empty combo
    // gives an empty name.
    RunGuarded(userDialogs_, [this] { presenter_.FormClose(ComboBoxStyle->currentText().toStdString()); });
    QDialog::done(result);
}

}  // namespace juv
