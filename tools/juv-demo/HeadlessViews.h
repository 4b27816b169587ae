// The demo's own dialog played without a display (the mail view, the add-account dialog and the
// message boxes are the shared ones of testing/): the set-up types into it what a newcomer would.
#pragma once

#include <string>
#include <utility>

#include "services/Language.h"
#include "ui/presenters/InstallPresenter.h"

namespace juvdemo {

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
