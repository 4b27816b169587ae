// The demo's own dialogs played without a display (the mail view and the add-account dialog are the
// shared ones of testing/): the set-up types into them what a newcomer would. A question or a message
// box has no one to answer it, so it ends the set-up with its text.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/Language.h"
#include "ui/presenters/DesktopShell.h"
#include "ui/presenters/InstallPresenter.h"
#include "ui/presenters/UserDialogs.h"

namespace juvdemo {

class UnattendedDialogs : public juv::UserDialogs {
public:
    void ShowMessage(const std::string& text) override;
    juv::Answer Ask(const std::string& text, bool withCancel) override;
    std::optional<std::string> PickSaveFile(const std::string& suggestedName) override;
    std::optional<std::string> PickOpenFile() override;
    std::optional<std::string> PickFolder() override;
};

// The save-or-open dialog's Save: every file goes into one folder under the name it carries.
class SavingDialogs : public UnattendedDialogs {
public:
    explicit SavingDialogs(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::string> PickSaveFile(const std::string& suggestedName) override;

private:
    std::string folder_;
};

// No desktop to open a file or an address with.
class NoDesktop : public juv::DesktopShell {
public:
    bool OpenFile(const std::string&) override { return false; }
    bool OpenAddress(const std::string&) override { return false; }
    bool LaunchProcess(const std::string&, const std::vector<std::string>&) override { return false; }
};

class TypedInstallView : public juv::InstallView {
public:
    TypedInstallView(std::string password, std::string email)
        : password_(std::move(password)), email_(std::move(email)) {}

    std::string PasswordText() const override { return password_; }
    std::string RepeatPasswordText() const override { return password_; }
    std::string EmailText() const override { return email_; }
    int LanguageIndex() const override { return juv::kLanguageEnglish; }
    void ShowTexts(const juv::InstallTexts&, int) override {}
    void SetCaption(const std::string&) override {}
    void ShowMatch(const juv::PasswordLabel&) override {}
    void ShowModal() override {}
    void CloseForm() override {}
    void TerminateApplication() override {}

private:
    std::string password_;
    std::string email_;
};

}  // namespace juvdemo
