// The real message boxes, questions and file pickers, over the window that asks, with Qt's own texts in
// the program's language. The save picker opens in the user's home, then in the folder last saved to.
#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>
#include <string>

#include "ui/presenters/UserDialogs.h"

namespace juv {

// The boxes as ShowMessage and Ask show them, not yet shown (the screenshots show them too).
std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, QWidget* parent);
std::unique_ptr<QMessageBox> MakeQuestionBox(const std::string& text, bool withCancel, QWidget* parent);

class QtUserDialogs : public UserDialogs {
public:
    // The boxes open over the active window, or over the given one when none is active.
    explicit QtUserDialogs(QWidget* fallbackParent = nullptr) : fallbackParent_(fallbackParent) {}

    void ShowMessage(const std::string& text) override;
    Answer Ask(const std::string& text, bool withCancel) override;
    std::optional<std::string> PickSaveFile(const std::string& suggestedName) override;
    std::optional<std::string> PickOpenFile() override;
    std::optional<std::string> PickFolder() override;

private:
    QWidget* Parent() const;

    QWidget* fallbackParent_;
    QString lastSaveFolder_;  // the user's home until a save picks another
};

}  // namespace juv
