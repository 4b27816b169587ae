/*
 * Builds the password prompt and passes its events to EnterPasswordPresenter, which drives the
 * dialog back through the EnterPasswordView methods defined here. The constructor lays out the
 * widgets and connects each edit and button through Guarded with userDialogs_. The presenter reads
 * the typed password and the chosen session through PasswordText and SessionIndex, and writes
 * texts and the check label through ShowTexts and ShowCheck. Showing runs the presenter's
 * FormShow, and every close empties the password before FormClose runs.
 */
#include "ui/EnterPasswordForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/PasswordWidgets.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

// FormDialogHost::Keep sets this when it creates the dialog and resets it to null before deleting
// it.
TEnterPassword* EnterPassword = nullptr;

TEnterPassword::TEnterPassword(const PasswordServices& services, UserDialogs& userDialogs, DialogHost& dialogs,
                               CoverPanel& cover, QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs), presenter_(*this, services, userDialogs, dialogs, cover) {
    setObjectName(QStringLiteral("EnterPassword"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 14);
    LabelPassword = NamedLabel("LabelPassword");
    EditPassword = MaskedEdit("EditPassword");
    LabelGoodPassword = NamedLabel("LabelGoodPassword");
    LabelActiveSession = NamedLabel("LabelActiveSession");
    ComboBoxActiveSession = new QComboBox;
    ComboBoxActiveSession->setObjectName(QStringLiteral("ComboBoxActiveSession"));
    ButtonOK = OkButton(false);
    ButtonReinitialize = new QPushButton;
    ButtonReinitialize->setObjectName(QStringLiteral("ButtonReinitialize"));
    ButtonReinitialize->setAutoDefault(false);  // Enter is OK's
    AddField(layout, LabelPassword, EditPassword);
    layout->addWidget(LabelGoodPassword);
    layout->addSpacing(6);
    AddField(layout, LabelActiveSession, ComboBoxActiveSession);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonReinitialize);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    layout->addLayout(buttons);

    connect(EditPassword, &QLineEdit::textChanged, this,
            Guarded(userDialogs_, [this] { presenter_.EditPasswordChange(); }));
    connect(ButtonOK, &QPushButton::clicked, this, Guarded(userDialogs_, [this] { presenter_.ButtonOKClick(); }));
    connect(ButtonReinitialize, &QPushButton::clicked, this,
            Guarded(userDialogs_, [this] { presenter_.ButtonReinitializeClick(); }));
}

Wiped<std::string> TEnterPassword::PasswordText() const { return SecretText(EditPassword); }

int TEnterPassword::SessionIndex() const { return ComboBoxActiveSession->currentIndex(); }

void TEnterPassword::ShowTexts(const EnterPasswordTexts& texts, int sessionIndex) {
    setWindowTitle(ToQt(texts.caption));
    LabelPassword->setText(ToQt(texts.password));
    LabelActiveSession->setText(ToQt(texts.sessionLabel));
    ButtonReinitialize->setText(ToQt(texts.resetButton));
    // Cleared first so that a repeated call replaces the entries instead of appending them. Index
    // 0 is the until-logout entry and each kSessionDurations item follows it, so sessionIndex
    // counts from that first entry.
    ComboBoxActiveSession->clear();
    ComboBoxActiveSession->addItem(ToQt(texts.untilLogout));
    for (const char* duration : kSessionDurations) ComboBoxActiveSession->addItem(QString::fromLatin1(duration));
    ComboBoxActiveSession->setCurrentIndex(sessionIndex);
}

void TEnterPassword::ShowCheck(const PasswordLabel& label) { ShowPasswordLabel(LabelGoodPassword, ButtonOK, label); }

void TEnterPassword::ClearPassword() { ClearSecret(EditPassword); }

void TEnterPassword::TerminateApplication() { QuitApplicationLater(); }

// Runs the base first, then the presenter's FormShow under the same guard the slots use.
void TEnterPassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunGuarded(userDialogs_, [this] { presenter_.FormShow(); });
}

// Wipes the password before the base closes the dialog, so it is gone by the time exec returns to
// ShowModal's caller. FormClose runs last, after the close.
void TEnterPassword::done(int result) {
    ClearPassword();
    QDialog::done(result);
    RunGuarded(userDialogs_, [this] { presenter_.FormClose(); });
}

}  // namespace juv
