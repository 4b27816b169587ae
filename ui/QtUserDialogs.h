// The real message boxes, questions and file pickers, over the window that asks.
#pragma once

#include "ui/UserDialogs.h"

class QWidget;

namespace juv {

class QtUserDialogs : public UserDialogs {
public:
    // The boxes open over the active window, or over the given one when none is active.
    explicit QtUserDialogs(QWidget* fallbackParent = nullptr) : fallbackParent_(fallbackParent) {}

    void ShowMessage(const std::string& text) override;
    Answer Ask(const std::string& text, bool withCancel) override;
    std::optional<std::string> PickSaveFile(const std::string& suggestedName) override;
    std::optional<std::string> PickOpenFile() override;

private:
    QWidget* Parent() const;

    QWidget* fallbackParent_;
};

}  // namespace juv
