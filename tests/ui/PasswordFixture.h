// What the password dialogs' suites build on: the shared objects of a run over a data root of their own
// (the settings object with its salt, one network adapter and the master identity signing sessions,
// both certificate stores, the HTTP client, the account manager), a later start on the same data, and
// stand-ins for the dialogs that play the user.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "PasswordLabelPrinter.h"
#include "mail/AccountManagement.h"
#include "pki/MasterSessionSigner.h"
#include "platform/DataRoot.h"
#include "platform/HttpClient.h"
#include "services/Parameters.h"
#include "support/AuthorityPeer.h"
#include "ui/presenters/CoverPanel.h"
#include "ui/presenters/EnterPasswordPresenter.h"
#include "ui/presenters/InstallPresenter.h"
#include "ui/presenters/ManagedAccountsFile.h"
#include "ui/presenters/PasswordServices.h"
#include "ui/presenters/ReprotectionPresenter.h"

namespace juvtest {

using Environment = std::map<std::string, std::optional<std::string>>;

class PasswordWorld {
    // First: the data root and the environment the shared objects read when they are made.
    TempDir dir_;
    ScopedEnvironment env_;

public:
    // The environment names the maker's server; the data root is the world's own.
    explicit PasswordWorld(Environment environment) : env_(WithDataRoot(std::move(environment))) { Start(); }
    ~PasswordWorld() { juv::AppParameters = nullptr; }
    PasswordWorld(const PasswordWorld&) = delete;
    PasswordWorld& operator=(const PasswordWorld&) = delete;

    // A later start of the program: every shared object made again over the same files, no session.
    void Start() {
        accountsFile.reset();
        accountManager.reset();
        signer.reset();
        accounts.reset();
        master.reset();
        juv::AppParameters = nullptr;
        parameters = std::make_unique<juv::TParameters>();
        juv::AppParameters = parameters.get();
        parameters->SetAdapterLister([] {
            return std::vector<juv::NetworkAdapter>{{"eth0", 2, {0x02, 0x42, 0xAC, 0x11, 0x00, 0x07}, {"10.0.0.2"}}};
        });
        parameters->EnsureSalt();
        master = Store("JUVCert", "JUVArchives");
        accounts = Store("MailsCert", "MailsArchives");
        signer = std::make_unique<juv::MasterSessionSigner>(*master, *parameters);
        parameters->SetSessionSigner(signer.get());
        accountManager = std::make_unique<juv::AccountManagement>(parameters->GetParametersDir(), *master, *parameters);
        accountsFile = std::make_unique<juv::ManagedAccountsFile>(*accountManager, *parameters);
    }

    juv::PasswordServices Services() { return {*parameters, *master, *accounts, client, *accountsFile}; }
    std::string Salt() { return parameters->GetSalt(); }
    std::string AccountsFilePath() const {
        return parameters->GetParametersDir() + std::string(juv::kAccountsFileName);
    }
    // Accounts of these addresses added to the manager and written under the password.
    void SaveAccounts(const std::string& password, const std::vector<std::string>& addresses) {
        for (const std::string& address : addresses)
            EXPECT_EQ(accountManager->AddAccount(
                          std::make_unique<juv::Account>(address, "pw", juv::kServerTypeImap, "imap.example.test", 993,
                                                         "smtp.example.test", 465, juv::DateTime::Now(), 0)),
                      0);
        EXPECT_EQ(accountManager->SaveAccounts(password, Salt()), 0);
    }
    // The addresses of the accounts file, as another manager reads it, when the password opens it.
    std::optional<std::vector<std::string>> AccountsUnder(const std::string& password) {
        juv::AccountManagement reader(parameters->GetParametersDir(), *master, *parameters);
        try {
            if (!std::filesystem::exists(AccountsFilePath()) || reader.LoadAccounts(true, "", password, Salt()) != 0)
                return std::nullopt;
        } catch (const juv::MailError&) {  // another key may give a form that does not read
            return std::nullopt;
        }
        return reader.GetAddressList();
    }
    std::string Folder(const std::string& name) const { return juv::GetAppDataRoot() + "/JUV/" + name + "/"; }

    std::unique_ptr<juv::TParameters> parameters;
    std::unique_ptr<juv::TCertManager> master;
    std::unique_ptr<juv::TCertManager> accounts;
    std::unique_ptr<juv::MasterSessionSigner> signer;
    juv::HttpClient client;
    std::unique_ptr<juv::AccountManagement> accountManager;
    std::unique_ptr<juv::ManagedAccountsFile> accountsFile;

private:
    Environment WithDataRoot(Environment environment) const {
        environment["XDG_DATA_HOME"] = dir_.file("data");
        return environment;
    }
    std::unique_ptr<juv::TCertManager> Store(const std::string& table, const std::string& archive) const {
        return std::make_unique<juv::TCertManager>(table, client, Folder(table), Folder(archive), *parameters,
                                                   *parameters);
    }
};

class FakeCover : public juv::CoverPanel {
public:
    void SetCovered(bool value) override { covered = value; }
    bool covered = false;
};

// The installation dialog: fields the test types into; a change of the repetition or of the address
// runs the match label, as the window's edits do.
class FakeInstallView : public juv::InstallView {
public:
    juv::InstallPresenter* presenter = nullptr;
    std::string password, repetition, email;
    int language = 0;
    juv::InstallTexts texts;
    std::string caption;
    juv::PasswordLabel match;
    bool okEnabled = true;
    bool closed = false;
    bool terminated = false;

    void Fill(const std::string& typedPassword, const std::string& typedRepetition, const std::string& typedEmail) {
        password = typedPassword;
        repetition = typedRepetition;
        presenter->EditRepeatPasswordChange();
        email = typedEmail;
        presenter->EditRepeatPasswordChange();
    }

    std::string PasswordText() const override { return password; }
    std::string RepeatPasswordText() const override { return repetition; }
    std::string EmailText() const override { return email; }
    int LanguageIndex() const override { return language; }
    void ShowTexts(const juv::InstallTexts& shown, int index) override {
        texts = shown;
        language = index;
    }
    void SetCaption(const std::string& shown) override { caption = shown; }
    void ShowMatch(const juv::PasswordLabel& label) override {
        match.text = label.text;
        if (label.colour) match.colour = label.colour;
        if (label.okEnabled) okEnabled = *label.okEnabled;
    }
    void CloseForm() override {
        closed = true;
        presenter->FormClose();
    }
    void TerminateApplication() override { terminated = true; }
};

// The password prompt: what runs while it is shown plays the user; a prompt that the user leaves open
// is closed with the close box.
class FakePromptView : public juv::EnterPasswordView {
public:
    juv::EnterPasswordPresenter* presenter = nullptr;
    std::string password;
    int session = 0;
    juv::EnterPasswordTexts texts;
    juv::PasswordLabel check;
    bool okEnabled = false;
    std::function<void()> whileShown;
    bool open = false;
    bool terminated = false;

    void Type(const std::string& text) {
        password = text;
        presenter->EditPasswordChange();
    }

    std::string PasswordText() const override { return password; }
    int SessionIndex() const override { return session; }
    void ShowTexts(const juv::EnterPasswordTexts& shown, int index) override {
        texts = shown;
        session = index;
    }
    void ShowCheck(const juv::PasswordLabel& label) override {
        check = label;
        if (label.okEnabled) okEnabled = *label.okEnabled;
    }
    void ClearPassword() override { Type(""); }
    void ShowModal() override {
        open = true;
        presenter->FormShow();
        if (whileShown) whileShown();
        if (open) CloseForm();
    }
    void CloseForm() override {
        open = false;
        presenter->FormClose();
    }
    void TerminateApplication() override { terminated = true; }
};

// The change and reset dialogs.
class FakeNewPasswordView : public juv::NewPasswordView {
public:
    juv::ReprotectionPresenter* presenter = nullptr;
    std::string oldKey, password, repetition;
    juv::NewPasswordTexts texts;
    juv::PasswordLabel match;
    bool okEnabled = false;
    bool closed = false;

    void Fill(const std::string& typedOldKey, const std::string& typedPassword, const std::string& typedRepetition) {
        oldKey = typedOldKey;
        password = typedPassword;
        repetition = typedRepetition;
        presenter->EditRepeatPasswordChange();
    }

    std::string OldKeyFieldText() const override { return oldKey; }
    std::string NewPasswordText() const override { return password; }
    std::string RepeatPasswordText() const override { return repetition; }
    void ShowTexts(const juv::NewPasswordTexts& shown) override { texts = shown; }
    void ShowMatch(const juv::PasswordLabel& label) override {
        match.text = label.text;
        if (label.colour) match.colour = label.colour;
        if (label.okEnabled) okEnabled = *label.okEnabled;
    }
    void ClearEdits() override { Fill("", "", ""); }
    void CloseForm() override { closed = true; }
};

}  // namespace juvtest
