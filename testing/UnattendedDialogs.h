// What the windows ask the user, with no one before them: a message box ends the run with its text, a
// question gets the answer chosen beforehand (or, with none, ends the run too), the open picker gives
// the file chosen beforehand and the other pickers are cancelled. For the demo's headless run, the
// screenshots and the benchmarks, where a message is a failure.
#pragma once

#include <optional>
#include <string>

#include "ui/presenters/UserDialogs.h"

namespace juvtest {

class UnattendedDialogs : public juv::UserDialogs {
public:
    explicit UnattendedDialogs(std::optional<juv::Answer> chosen = std::nullopt) : answer(chosen) {}

    void ShowMessage(const std::string& text) override;
    juv::Answer Ask(const std::string& text, bool withCancel) override;
    std::optional<std::string> PickSaveFile(const std::string& suggestedName) override;
    std::optional<std::string> PickOpenFile() override { return openFile; }
    std::optional<std::string> PickFolder() override;

    std::optional<juv::Answer> answer;    // every question's
    std::optional<std::string> openFile;  // the open picker's, each time
};

}  // namespace juvtest
