// What the password dialogs' suites build on: the shared objects of a run over a data root of their own
// (the settings object with its salt, one network adapter and the master identity signing sessions,
// both certificate stores, the HTTP client, the account manager), a later start on the same data, and
// stand-ins for the dialogs that play the user.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "PasswordLabelPrinter.h"
#include "crypto/AES.h"
#include "crypto/SecureMemory.h"
#include "mail/AccountManagement.h"
#include "pki/MasterSessionSigner.h"
#include "platform/DataRoot.h"
#include "platform/HttpClient.h"
#include "platform/LineFile.h"
#include "services/Parameters.h"
#include "support/AuthorityPeer.h"
#include "support/ProcessMemory.h"
#include "support/TestSupport.h"
#include "ui/presenters/CoverPanel.h"
#include "ui/presenters/EnterPasswordPresenter.h"
#include "ui/presenters/InstallPresenter.h"
#include "ui/presenters/InstallationRecord.h"
#include "ui/presenters/ManagedAccountsFile.h"
#include "ui/presenters/PasswordReprotection.h"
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

    // A later start of the program: what a killed run left half-done finished or undone, as the run lock
    // has it done, then every shared object made again over the same files, no session.
    void Start() {
        accountsFile.reset();
        accountManager.reset();
        signer.reset();
        accounts.reset();
        master.reset();
        juv::AppParameters = nullptr;
        juv::RecoverReprotection();
        juv::RecoverInstallation();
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
    // The AES key that the password gives the accounts file.
    Bytes AccountsKey(const std::string& password) {
        const juv::SecureText key = master->DeriveKey(password, Salt());
        return FromHex(std::string(key.begin(), key.end()));
    }
    // The addresses of the accounts file when the password opens it; reads only. The program's reader
    // looks at the last pad byte alone and takes a pad of 16 over nothing for a file of no account, so
    // that about one wrong key in 250 passes with it: here the whole pad must hold, and the plain form
    // must be the very one the program writes of its lines.
    std::optional<std::vector<std::string>> AccountsUnder(const std::string& password) {
        const std::optional<std::string> plain = AccountsPlainUnder(password);
        if (!plain) return std::nullopt;
        const std::vector<std::string> lines = juv::LineFileLines(*plain);
        if (lines.empty() || juv::LineFileBytes(lines) != *plain) return std::nullopt;
        const size_t count = (lines.size() - 1) / kLinesPerAccount;
        if (lines.size() != 1 + count * kLinesPerAccount || lines[0] != std::to_string(count)) return std::nullopt;
        std::vector<std::string> addresses;
        for (size_t i = 0; i < count; ++i) addresses.push_back(lines[1 + i * kLinesPerAccount]);
        return addresses;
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
    static constexpr size_t kLinesPerAccount = 8;

    // The accounts file's plain form under the password's key, when its PKCS#7 pad is whole.
    std::optional<std::string> AccountsPlainUnder(const std::string& password) {
        if (!std::filesystem::exists(AccountsFilePath())) return std::nullopt;
        const Bytes file = ReadFile(AccountsFilePath());
        const Bytes key = AccountsKey(password);
        Bytes plain(file.size());
        uint32_t length = 0;
        if (key.size() != 32 || juv::AESDecryptBuffer(NonNull(file), static_cast<uint32_t>(file.size()), plain.data(),
                                                      &length, key.data(), 256, 1, nullptr, 0, juv::kAESModeCBC) != 0)
            return std::nullopt;
        const uint8_t pad = length == 0 ? 0 : plain[length - 1];
        if (pad == 0 || pad > 16 ||
            std::any_of(plain.begin() + length - pad, plain.begin() + length,
                        [pad](uint8_t byte) { return byte != pad; }))
            return std::nullopt;
        return std::string(plain.begin(), plain.begin() + length - pad);
    }
    Environment WithDataRoot(Environment environment) const {
        environment["XDG_DATA_HOME"] = dir_.file("data");
        return environment;
    }
    std::unique_ptr<juv::TCertManager> Store(const std::string& table, const std::string& archive) const {
        return std::make_unique<juv::TCertManager>(table, client, Folder(table), Folder(archive), *parameters,
                                                   *parameters);
    }
};

// A password of that many letters and digits made at run time, so that no copy of it lies in the
// program's data. The test wipes it once it has handed it over. Unlike hexadecimal, no key, digest or
// identifier in memory shares a run of it by chance.
inline std::string RandomPassword(size_t length) {
    static constexpr std::string_view kCharacters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device random;
    std::string password;
    password.reserve(length);
    while (password.size() < length) password += kCharacters[random() % kCharacters.size()];
    return password;
}

// The shortest piece of a password a search looks for: any run of that many characters of it.
constexpr size_t kPasswordRun = 8;

// Looks for every run of kPasswordRun characters of the password (the whole of a shorter one), each in
// its 8-bit form, then in its UTF-16 form (Qt's, or a conversion's): a copy cut short, a prefix a field
// outgrew, or a freed block whose start the allocator wrote over are all found. The needles are made
// from the password's hex, leaving no plain copy of a run. Returns the index, in what the search finds,
// of the first run's 8-bit form.
inline size_t LookFor(MemorySearch& search, const std::string& password) {
    const size_t run = std::min(kPasswordRun, password.size());
    size_t first = 0;
    for (size_t at = 0; at + run <= password.size(); ++at) {
        const std::string utf8 = Hex(reinterpret_cast<const uint8_t*>(password.data()) + at, run);
        std::string utf16;
        for (size_t i = 0; i < utf8.size(); i += 2) utf16 += utf8.substr(i, 2) + "00";
        const size_t index = search.AddBytes(utf8);
        search.AddBytes(utf16);
        if (at == 0) first = index;
    }
    return first;
}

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

    juv::Wiped<std::string> PasswordText() const override { return password; }
    juv::Wiped<std::string> RepeatPasswordText() const override { return repetition; }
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
    // As the window does, the passwords' fields are emptied, what they held wiped.
    void CloseForm() override {
        closed = true;
        juv::WipeText(password);
        juv::WipeText(repetition);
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

    juv::Wiped<std::string> PasswordText() const override { return password; }
    int SessionIndex() const override { return session; }
    void ShowTexts(const juv::EnterPasswordTexts& shown, int index) override {
        texts = shown;
        session = index;
    }
    void ShowCheck(const juv::PasswordLabel& label) override {
        check = label;
        if (label.okEnabled) okEnabled = *label.okEnabled;
    }
    void ClearPassword() override {
        juv::WipeText(password);
        presenter->EditPasswordChange();
    }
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

    juv::Wiped<std::string> OldKeyFieldText() const override { return oldKey; }
    juv::Wiped<std::string> NewPasswordText() const override { return password; }
    juv::Wiped<std::string> RepeatPasswordText() const override { return repetition; }
    void ShowTexts(const juv::NewPasswordTexts& shown) override { texts = shown; }
    void ShowMatch(const juv::PasswordLabel& label) override {
        match.text = label.text;
        if (label.colour) match.colour = label.colour;
        if (label.okEnabled) okEnabled = *label.okEnabled;
    }
    // As the windows do, what the fields held is wiped.
    void ClearEdits() override {
        for (std::string* field : {&oldKey, &password, &repetition}) juv::WipeText(*field);
        presenter->EditRepeatPasswordChange();
    }
    void CloseForm() override { closed = true; }
};

}  // namespace juvtest
