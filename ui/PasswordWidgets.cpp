#include "ui/PasswordWidgets.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QPalette>

#include "ui/QtText.h"

namespace juv {

namespace {

constexpr int kFieldWidth = 320;

QColor ColourOf(LabelColour colour) { return colour == LabelColour::Red ? QColor(255, 0, 0) : QColor(0, 255, 0); }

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

QLineEdit* MaskedEdit(const char* name) {
    QLineEdit* edit = NamedEdit(name);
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
    edit->setText(QString());
    // The field has let go of the buffer its text shared: ours alone now, wiped where it lies.
    if (!text.isEmpty()) SecureWipe(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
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
    if (judgement.colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ColourOf(*judgement.colour));
        label->setPalette(palette);
    }
    if (judgement.okEnabled) ok->setEnabled(*judgement.okEnabled);
}

void QuitApplicationLater() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace juv
