// The dialogs and the mail view played without a display: the set-up types into them what a newcomer
// would, and reads back what they show. A question or a message box has no one to answer it, so it
// ends the set-up with its text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/presenters/AddAccountPresenter.h"
#include "ui/presenters/InstallPresenter.h"
#include "ui/presenters/MailViewPresenter.h"
#include "ui/presenters/OwnCertificateImport.h"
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

// The demo generates every certificate: the import box is never asked for.
class NoCertificateImport : public juv::OwnCertificateImport {
public:
    bool ImportOwnCertificate(const std::string& address) override;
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

class TypedAddAccountView : public juv::AddAccountView {
public:
    juv::AccountFields Fields() const override { return fields; }
    void SetFields(const juv::AccountFields& value) override { fields = value; }
    void ShowTexts(const juv::AddAccountTexts&) override {}
    bool IsGenerateSelected() const override { return true; }
    void SelectGenerate() override {}
    void ShowSecondPage(bool) override {}
    void EnableFirstPageOK(bool) override {}
    bool IsEmailReadOnly() const override { return emailReadOnly; }
    void SetEmailReadOnly(bool readOnly) override { emailReadOnly = readOnly; }
    void CloseForm() override { closed = true; }

    juv::AccountFields fields;
    bool emailReadOnly = false;
    bool closed = false;
};

// Keeps what the window would show: the rows listed, the reading pane's labels and the body.
class RecordedMailView : public juv::MailView {
public:
    void ShowAccountsTree(const juv::AccountsTree&) override {}
    void ShowMailList(const juv::MailList&) override {}
    void ShowRowRead(size_t) override {}
    void SetPagingButtons(bool, bool) override {}
    void SetProgress(int) override {}
    void ShowPaneLabel(juv::PaneLabel label, const std::optional<std::string>& text) override;
    void ShowAttachments(const std::vector<std::string>&) override {}
    void ShowBody(const std::vector<std::string>& lines) override { body = lines; }
    void SetPanelVisible(juv::ToolbarPanel, bool) override {}
    void SetBusyCursor(bool) override {}
    void SettleAfterFolderChange() override {}
    void ShowSaveOrOpen(const juv::AttachmentFile&) override {}

    std::string Label(juv::PaneLabel label) const;

    std::map<juv::PaneLabel, std::string> labels;
    std::vector<std::string> body;
};

}  // namespace juvdemo
