// What the windows ask of the user besides their own controls: message boxes, questions and file
// pickers. Presenters ask through this interface, so their handlers run without a display; the user
// interface shows the real boxes (QtUserDialogs) and tests answer from a script.
#pragma once

#include <optional>
#include <string>

namespace juv {

enum class Answer { Yes, No, Cancel };

class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // A message box with one OK button; returns once it is closed.
    virtual void ShowMessage(const std::string& text) = 0;
    // A question with Yes and No, and Cancel when asked for. Closing the box answers Cancel, or No
    // when there is no Cancel.
    virtual Answer Ask(const std::string& text, bool withCancel) = 0;
    // A save picker opened on the suggested file name: the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> PickSaveFile(const std::string& suggestedName) = 0;
    // An open picker: the chosen file's path, or nothing when cancelled.
    virtual std::optional<std::string> PickOpenFile() = 0;
    // A folder picker: the chosen folder's path, or nothing when cancelled.
    virtual std::optional<std::string> PickFolder() = 0;
};

}  // namespace juv
