/*
 * Builds the message boxes and file pickers, each first bringing Qt's own texts to the current
 * language. Boxes show plain text under the application's display name and run modally over the
 * active window, or over the fallback parent when no window is active. The save picker remembers
 * the folder of the last file chosen.
 */
#include "ui/QtUserDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "ui/QtText.h"
#include "ui/QtTranslations.h"

namespace juv {

namespace {

// A Qt picker returns an empty path on cancel, which becomes nullopt here.
std::optional<std::string> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, QWidget* parent) {
    FollowLanguageInQt();
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QApplication::applicationDisplayName(), ToQt(text),
                                             QMessageBox::Ok, parent);
    // Plain text, so a message holding < or & is shown as typed and not read as rich text.
    box->setTextFormat(Qt::PlainText);
    return box;
}

std::unique_ptr<QMessageBox> MakeQuestionBox(const std::string& text, bool withCancel, QWidget* parent) {
    FollowLanguageInQt();
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel) buttons |= QMessageBox::Cancel;
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QApplication::applicationDisplayName(), ToQt(text),
                                             buttons, parent);
    box->setTextFormat(Qt::PlainText);
    // Escape and the close box give Cancel when it is offered, otherwise No.
    box->setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
    return box;
}

QWidget* QtUserDialogs::Parent() const {
    QWidget* active = QApplication::activeWindow();
    return active != nullptr ? active : fallbackParent_;
}

void QtUserDialogs::ShowMessage(const std::string& text) { MakeMessageBox(text, Parent())->exec(); }

Answer QtUserDialogs::Ask(const std::string& text, bool withCancel) {
    switch (MakeQuestionBox(text, withCancel, Parent())->exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        // Any other result counts as Cancel when Cancel is offered, otherwise as No.
        default:
            return withCancel ? Answer::Cancel : Answer::No;
    }
}

// The suggested name alone would put the picker in the working folder, which the user never chose.
std::optional<std::string> QtUserDialogs::PickSaveFile(const std::string& suggestedName) {
    FollowLanguageInQt();
    // The first save starts in the home folder, for example home/report.txt for a suggested
    // report.txt.
    if (lastSaveFolder_.isEmpty()) lastSaveFolder_ = QDir::homePath();
    const QString path =
        QFileDialog::getSaveFileName(Parent(), QString(), QDir(lastSaveFolder_).filePath(ToQt(suggestedName)));
    // A cancelled pick keeps the previous folder.
    if (!path.isEmpty()) lastSaveFolder_ = QFileInfo(path).absolutePath();
    return Chosen(path);
}

std::optional<std::string> QtUserDialogs::PickOpenFile() {
    FollowLanguageInQt();
    return Chosen(QFileDialog::getOpenFileName(Parent()));
}

std::optional<std::string> QtUserDialogs::PickFolder() {
    FollowLanguageInQt();
    return Chosen(QFileDialog::getExistingDirectory(Parent()));
}

}  // namespace juv
