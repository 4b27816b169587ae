#include "ui/PasswordWidgets.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QPalette>

#include "ui/QtText.h"

namespace juv {

namespace {

constexpr int kFieldWidth = 320;
// Room for any secret the program takes: a password the session keeps is at most 237 characters, and a
// longer one still reaches the checks that refuse it.
constexpr int kSecretFieldChars = 256;

// An empty text whose buffer holds the longest secret: a field given it types into it in place, so
// that no buffer it outgrew is freed with the start of a password in it.
QString RoomyEmptyText() {
    QString text;
    text.reserve(kSecretFieldChars);
    return text;
}

// The label's palette with the colour as its text's; the plain colour is the one the label inherits.
QPalette PaletteOf(const QLabel* label, LabelColour colour) {
    if (colour == LabelColour::Plain) return QPalette();
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour == LabelColour::Red ? QColor(255, 0, 0) : QColor(0, 255, 0));
    return palette;
}

}  // namespace

QLabel* NamedLabel(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* NamedEdit(const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(kFieldWidth);
    return edit;
}

QLineEdit* SecretEdit(const char* name) {
    QLineEdit* edit = NamedEdit(name);
    edit->setMaxLength(kSecretFieldChars);
    edit->setText(RoomyEmptyText());
    return edit;
}

QLineEdit* MaskedEdit(const char* name) {
    QLineEdit* edit = SecretEdit(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    return edit;
}

Wiped<std::string> SecretText(const QLineEdit* edit) {
    // The field's text is shared, not copied; its UTF-8 form is ours, wiped once read.
    QByteArray utf8 = edit->text().toUtf8();
    Wiped<std::string> text = std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
    SecureWipe(utf8.data(), static_cast<size_t>(utf8.size()));
    return text;
}

void ClearSecret(QLineEdit* edit) {
    QString text = edit->text();
    edit->setText(RoomyEmptyText());
    // The field has let go of the buffer its text shared: ours alone now, wiped where it lies, to its
    // end, where characters deleted while typing stay.
    if (text.capacity() > 0) SecureWipe(text.data(), static_cast<size_t>(text.capacity()) * sizeof(QChar));
}

QPushButton* OkButton(bool enabled) {
    auto* button = new QPushButton(QStringLiteral("OK"));
    button->setObjectName(QStringLiteral("ButtonOK"));
    button->setDefault(true);
    button->setEnabled(enabled);
    return button;
}

void AddField(QBoxLayout* layout, QWidget* label, QWidget* field) {
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addSpacing(6);
}

void ShowPasswordLabel(QLabel* label, QPushButton* ok, const PasswordLabel& judgement) {
    label->setText(ToQt(judgement.text));
    if (judgement.colour) label->setPalette(PaletteOf(label, *judgement.colour));
    if (judgement.okEnabled) ok->setEnabled(*judgement.okEnabled);
}

void QuitApplicationLater() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace juv
