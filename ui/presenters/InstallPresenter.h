// The installation dialog's handlers (the first start): the language, the master password twice and
// the user's address, then the system set up: the recovery file, the master identity, the empty
// accounts file, the settings file and a password session. The settings file, whose presence means
// "installed", is written after everything else is on the disk. An installation that fails part-way
// takes back what it wrote, and one begins by removing what an installation killed before its settings
// file left, so that installing again, with any password, works.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/presenters/NewPasswordFields.h"
#include "ui/presenters/PasswordServices.h"

namespace juv {

struct InstallTexts {
    std::vector<std::string> welcome;    // MemoWelcome, one item a line
    std::string password;                // LabelPassword
    std::string repeatPassword;          // LabelRepeatPassword
    std::string email;                   // LabelEmail
    std::string language;                // LabelLanguage
    std::vector<std::string> languages;  // ComboBoxLanguage; the index is the language code
};

// What the presenter needs of the dialog.
class InstallView {
public:
    virtual ~InstallView() = default;
    virtual std::string PasswordText() const = 0;
    virtual std::string RepeatPasswordText() const = 0;
    virtual std::string EmailText() const = 0;
    virtual int LanguageIndex() const = 0;
    // Writes the texts and selects the language item, without that choice counting as the user's.
    virtual void ShowTexts(const InstallTexts& texts, int languageIndex) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void ShowMatch(const PasswordLabel& label) = 0;
    virtual void CloseForm() = 0;
    virtual void TerminateApplication() = 0;
};

// The steps of the installation after its checks.
enum class InstallStep { RecoveryFile, MasterIdentity, AccountsFile, SettingsFile, Session };

// The fixed caption: it holds no language text.
inline constexpr std::string_view kInstallCaption = "Juvelane - Installation";

class InstallPresenter {
public:
    using StepObserver = std::function<void(InstallStep)>;

    InstallPresenter(InstallView& view, const PasswordServices& services) : view_(view), services_(services) {}

    // Whether the installation completed (the main window's installFinished).
    bool InstallFinished() const { return installFinished_; }
    // Called after each step; an exception it throws ends the installation as a failure of that step.
    void SetStepObserver(StepObserver observer) { observer_ = std::move(observer); }

    void FormCreate();
    void FormShow();
    // Switches the whole program to the language chosen and writes the texts again.
    void ComboBoxLanguageChange();
    // Also bound to changes of the address.
    void EditRepeatPasswordChange();
    // The installation; failures are logged and raised with their texts, and the dialog stays open.
    void ButtonOKClick();
    // On every close: without a settings file the program ends.
    void FormClose();

private:
    InstallTexts Texts() const;
    void Done(InstallStep step) const;
    void Install(const std::string& password, const std::string& email);
    void InstallFiles(const std::string& password, const std::string& email, const std::string& salt,
                      const std::string& machineId);
    // The master identity, the accounts file and the recovery file, when no settings file names them.
    void RemoveUnfinishedInstallation();
    // What a failed installation wrote, the settings file first. Nothing throws: the failure to report
    // is the one that stopped the installation.
    void TakeBack() noexcept;

    InstallView& view_;
    PasswordServices services_;
    StepObserver observer_;
    bool installFinished_ = false;
};

}  // namespace juv
