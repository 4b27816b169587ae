/*
 * Builds the first-start dialog: a read-only welcome text, a language choice, the password entered
 * twice, an address and an OK button. Each event goes to presenter_, which drives the dialog back
 * through the view methods here (texts, caption and the match label). FormCreate runs once, at the
 * end of the constructor. Closing wipes both password edits before FormClose.
 */
#include "ui/Install.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "ui/PasswordWidgets.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

TInstallForm* InstallForm = nullptr;

TInstallForm::TInstallForm(const PasswordServices& services, UserDialogs& userDialogs, QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs), presenter_(*this, services, userDialogs_) {
    setObjectName(QStringLiteral("InstallForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 14);
    MemoWelcome = new QPlainTextEdit;
    MemoWelcome->setObjectName(QStringLiteral("MemoWelcome"));
    MemoWelcome->setReadOnly(true);
    MemoWelcome->setFixedHeight(84);
    LabelLanguage = NamedLabel("LabelLanguage");
    ComboBoxLanguage = new QComboBox;
    ComboBoxLanguage->setObjectName(QStringLiteral("ComboBoxLanguage"));
    LabelPassword = NamedLabel("LabelPassword");
    EditPassword = MaskedEdit("EditPassword");
    LabelRepeatPassword = NamedLabel("LabelRepeatPassword");
    EditRepeatPassword = MaskedEdit("EditRepeatPassword");
    PasswordMatchLabel = NamedLabel("PasswordMatchLabel");
    LabelEmail = NamedLabel("LabelEmail");
    EditEmail = NamedEdit("EditEmail");
    ButtonOK = OkButton(true);
    layout->addWidget(MemoWelcome);
    layout->addSpacing(8);
    AddField(layout, LabelLanguage, ComboBoxLanguage);
    AddField(layout, LabelPassword, EditPassword);
    AddField(layout, LabelRepeatPassword, EditRepeatPassword);
    layout->addWidget(PasswordMatchLabel);
    AddField(layout, LabelEmail, EditEmail);
    layout->addWidget(ButtonOK, 0, Qt::AlignRight);

    // activated: the user's choice only, not the selection the texts make.
    connect(ComboBoxLanguage, &QComboBox::activated, this,
            Guarded(userDialogs_, [this] { presenter_.ComboBoxLanguageChange(); }));
    // One guarded slot is shared, so the match check reruns whenever the repeated password or the
    // address changes. The first password edit is not connected to it.
    const auto match = Guarded(userDialogs_, [this] { presenter_.EditRepeatPasswordChange(); });
    connect(EditRepeatPassword, &QLineEdit::textChanged, this, match);
    connect(EditEmail, &QLineEdit::textChanged, this, match);
    connect(ButtonOK, &QPushButton::clicked, this, Guarded(userDialogs_, [this] { presenter_.ButtonOKClick(); }));
    // Runs last, after every widget and connection above exists.
    RunGuarded(userDialogs_, [this] { presenter_.FormCreate(); });
}

Wiped<std::string> TInstallForm::PasswordText() const { return SecretText(EditPassword); }

Wiped<std::string> TInstallForm::RepeatPasswordText() const { return SecretText(EditRepeatPassword); }

std::string TInstallForm::EmailText() const { return EditEmail->text().toStdString(); }

int TInstallForm::LanguageIndex() const { return ComboBoxLanguage->currentIndex(); }

// Clears before filling, so a second call replaces the lines and entries. Only activated is
// connected, so the setCurrentIndex below does not call ComboBoxLanguageChange.
void TInstallForm::ShowTexts(const InstallTexts& texts, int languageIndex) {
    MemoWelcome->clear();
    for (const std::string& line : texts.welcome) MemoWelcome->appendPlainText(ToQt(line));
    LabelPassword->setText(ToQt(texts.password));
    LabelRepeatPassword->setText(ToQt(texts.repeatPassword));
    LabelEmail->setText(ToQt(texts.email));
    LabelLanguage->setText(ToQt(texts.language));
    ComboBoxLanguage->clear();
    for (const std::string& language : texts.languages) ComboBoxLanguage->addItem(ToQt(language));
    ComboBoxLanguage->setCurrentIndex(languageIndex);
}

void TInstallForm::SetCaption(const std::string& caption) { setWindowTitle(ToQt(caption)); }

void TInstallForm::ShowMatch(const PasswordLabel& label) { ShowPasswordLabel(PasswordMatchLabel, ButtonOK, label); }

void TInstallForm::TerminateApplication() { QuitApplicationLater(); }

void TInstallForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunGuarded(userDialogs_, [this] { presenter_.FormShow(); });
}

// Wipes both secrets before the base closes the dialog, so they are gone before exec returns and
// before FormClose runs.
void TInstallForm::done(int result) {
    ClearSecret(EditPassword);
    ClearSecret(EditRepeatPassword);
    QDialog::done(result);
    RunGuarded(userDialogs_, [this] { presenter_.FormClose(); });
}

}  // namespace juv
