// Stand-ins for what the windows ask of the user and the desktop: scripted answers, recorded requests.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/presenters/AccountListView.h"
#include "ui/presenters/DesktopShell.h"
#include "ui/presenters/DialogHost.h"
#include "ui/presenters/UserDialogs.h"

namespace juvtest {

// Answers from a script, in order; a question or a picker with no scripted answer is cancelled.
class ScriptedDialogs : public juv::UserDialogs {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // The next scripted answer; Cancel when none is left.
    juv::Answer Ask(const std::string& text, bool) override {
        questions.push_back(text);
        if (answers.empty()) return juv::Answer::Cancel;
        const juv::Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> PickSaveFile(const std::string& suggestedName) override {
        suggestedNames.push_back(suggestedName);
        return Next(savePaths);
    }
    std::optional<std::string> PickOpenFile() override { return Next(openPaths); }
    std::optional<std::string> PickFolder() override { return Next(folders); }

    std::deque<juv::Answer> answers;    // the questions' answers
    std::deque<std::string> savePaths;  // the save picker's answers
    std::deque<std::string> openPaths;  // the open picker's
    std::deque<std::string> folders;    // the folder picker's
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> suggestedNames;

private:
    static std::optional<std::string> Next(std::deque<std::string>& answers) {
        if (answers.empty()) return std::nullopt;
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Records what it is handed; with a refusal set, the desktop refuses every file and address with it.
class RecordingShell : public juv::DesktopShell {
public:
    void OpenFile(const std::string& path, juv::ShellFailure onFailure) override {
        openedFiles.push_back(path);
        if (refusal) onFailure(*refusal);
    }
    void OpenAddress(const std::string& address, juv::ShellFailure onFailure) override {
        openedAddresses.push_back(address);
        if (refusal) onFailure(*refusal);
    }
    bool LaunchProcess(const std::string& program, const std::vector<std::string>& arguments) override {
        launched.push_back(program);
        launchArguments.push_back(arguments);
        return true;
    }

    std::optional<std::string> refusal;
    std::vector<std::string> openedFiles;
    std::vector<std::string> openedAddresses;
    std::vector<std::string> launched;
    std::vector<std::vector<std::string>> launchArguments;
};

// Records the dialogs shown; a dialog may be given what its modal show does and the result it gives.
class RecordingDialogHost : public juv::DialogHost {
public:
    int ShowModal(juv::Dialog dialog) override {
        shown.push_back(dialog);
        if (const auto action = onShow.find(dialog); action != onShow.end()) action->second();
        const auto result = results.find(dialog);
        return result != results.end() ? result->second : 1;
    }
    void ShowModeless(juv::Dialog dialog) override {
        shown.push_back(dialog);
        modeless.push_back(dialog);
    }
    void ApplyLanguage() override { ++languageApplied; }

    std::vector<juv::Dialog> shown;
    std::vector<juv::Dialog> modeless;
    int languageApplied = 0;  // how many times the open dialogs were given the language
    std::map<juv::Dialog, std::function<void()>> onShow;
    std::map<juv::Dialog, int> results;  // the modal result of a dialog, 1 when none is given
};

// The modify and delete dialogs' list: the rows and texts shown, the row the test selects.
class RecordingAccountList : public juv::AccountListView {
public:
    void ShowTexts(const std::string& caption, const std::string& text) override { texts = {caption, text}; }
    void ShowRows(const std::vector<std::string>& addresses) override {
        rows = addresses;
        selected = -1;
    }
    int SelectedRow() const override { return selected; }
    void CloseForm() override { ++closed; }

    std::vector<std::string> texts;
    std::vector<std::string> rows;
    int selected = -1;
    int closed = 0;
};

}  // namespace juvtest
