// The demo's own dialogs played without a display (the mail view and the add-account dialog are the
// shared ones of testing/): the set-up types into them what a newcomer would. A question or a message
// box has no one to answer it, so it ends the set-up with its text.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "services/Language.h"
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
