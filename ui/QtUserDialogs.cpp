#include "ui/QtUserDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "ui/QtText.h"

namespace juv {

namespace {

std::optional<std::string> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace

QWidget* QtUserDialogs::Parent() const {
    QWidget* active = QApplication::activeWindow();
    return active != nullptr ? active : fallbackParent_;
}

void QtUserDialogs::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), ToQt(text), QMessageBox::Ok, Parent());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

Answer QtUserDialogs::Ask(const std::string& text, bool withCancel) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel) buttons |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), ToQt(text), buttons, Parent());
    box.setTextFormat(Qt::PlainText);
    box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return withCancel ? Answer::Cancel : Answer::No;
    }
}

std::optional<std::string> QtUserDialogs::PickSaveFile(const std::string& suggestedName) {
    return Chosen(QFileDialog::getSaveFileName(Parent(), QString(), ToQt(suggestedName)));
}

std::optional<std::string> QtUserDialogs::PickOpenFile() { return Chosen(QFileDialog::getOpenFileName(Parent())); }

}  // namespace juv
