// The pieces the password dialogs build their windows from: named labels and edits, the masked edit
// that shows "*" for every character, the judging label with the OK button it drives, and the
// program's end asked for from a dialog.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "crypto/SecureMemory.h"
#include "ui/presenters/NewPasswordFields.h"

class QBoxLayout;

namespace juv {

QLabel* NamedLabel(const char* name);
QLineEdit* NamedEdit(const char* name);
// A field for a secret: its text lives in one buffer, made at the start for the longest secret taken
// (256 characters, beyond which typing stops), so that typing never moves it and leaves no outgrown
// copy behind; ClearSecret wipes it.
QLineEdit* SecretEdit(const char* name);
// A secret field that shows "*" for every character, whatever the look.
QLineEdit* MaskedEdit(const char* name);
// A secret field's text in UTF-8, through no copy that is not wiped.
Wiped<std::string> SecretText(const QLineEdit* edit);
// Empties a secret field, wiping its whole buffer, characters deleted while typing included, and gives
// it a new one as roomy. What Qt keeps of a text shown as it is typed (its layout) stays Qt's own.
void ClearSecret(QLineEdit* edit);
// An OK button, pressed by Enter.
QPushButton* OkButton(bool enabled);
// Adds the label, then its field below it.
void AddField(QBoxLayout* layout, QWidget* label, QWidget* field);

// The judgement's text, its colour and OK's state, each where it has one.
void ShowPasswordLabel(QLabel* label, QPushButton* ok, const PasswordLabel& judgement);

// Asks the application to end once control is back in its main loop, so the dialog that asks
// finishes closing first; without a running main loop nothing ends.
void QuitApplicationLater();

}  // namespace juv
