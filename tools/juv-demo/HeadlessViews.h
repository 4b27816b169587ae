// The demo's own dialogs played without a display (the mail view, the add-account dialog and the
// message boxes are the shared ones of testing/): the set-up types into them what a newcomer would, and
// the headless run saves attached files into a folder.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/Language.h"
#include "testing/UnattendedDialogs.h"
#include "ui/presenters/DesktopShell.h"
#include "ui/presenters/InstallPresenter.h"

namespace juvdemo {

// The save-or-open dialog's Save: every file goes into one folder under the name it carries.
class SavingDialogs : public juvtest::UnattendedDialogs {
public:
    explicit SavingDialogs(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::string> PickSaveFile(const std::string& suggestedName) override {
        return folder_ + "/" + suggestedName;
    }

private:
    std::string folder_;
};

// No desktop to open a file or an address with.
class NoDesktop : public juv::DesktopShell {
public:
    void OpenFile(const std::string&, juv::ShellFailure) override {}
    void OpenAddress(const std::string&, juv::ShellFailure) override {}
    bool LaunchProcess(const std::string&, const std::vector<std::string>&) override { return false; }
};

class TypedInstallView : public juv::InstallView {
public:
    TypedInstallView(std::string password, std::string email)
        : password_(std::move(password)), email_(std::move(email)) {}

    juv::Wiped<std::string> PasswordText() const override { return password_; }
    juv::Wiped<std::string> RepeatPasswordText() const override { return password_; }
    std::string EmailText() const override { return email_; }
    int LanguageIndex() const override { return juv::kLanguageEnglish; }
    void ShowTexts(const juv::InstallTexts&, int) override {}
    void SetCaption(const std::string&) override {}
    void ShowMatch(const juv::PasswordLabel&) override {}
    void CloseForm() override {}
    void TerminateApplication() override {}

private:
    std::string password_;
    std::string email_;
};

}  // namespace juvdemo
