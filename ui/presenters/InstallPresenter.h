// The installation dialog's handlers (any start without a settings file): the language, the master
// password twice and the user's address, then the system set up: the recovery file, a new master
// identity, an empty accounts file, the settings file, whose presence means "installed", and a password
// session. What an earlier installation left (one whose settings file is gone, or one cut short) is
// set aside, never deleted: its master identity goes to the store's archive, its accounts and recovery
// files stay beside the new ones as dated copies.
//
// Nothing is written before the maker's server has answered, but its recovery certificate. Then a
// record of the installation (InstallationRecord), the new files staged and sealed beside the earlier
// ones, the copies made, the master identity replaced in one commit, and the staged files renamed in,
// the settings file last. A failure up to that leaves every file as it was; a kill leaves the record,
// by which the next start finishes the installation if the identity's commit was made and undoes it
// otherwise (RecoverInstallation), so that installing again, with any password, works.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "crypto/SecureMemory.h"
#include "platform/StagedFiles.h"
#include "ui/presenters/InstallationRecord.h"
#include "ui/presenters/NewPasswordFields.h"
#include "ui/presenters/PasswordServices.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

struct InstallTexts {
    std::vector<std::string> welcome;    // MemoWelcome, one item a line
    std::string password;                // LabelPassword
    std::string repeatPassword;          // LabelRepeatPassword
    std::string email;                   // LabelEmail
    std::string language;                // LabelLanguage
    std::vector<std::string> languages;  // ComboBoxLanguage; the index is the language code
};

// What the presenter needs of the dialog. The passwords are secrets, given in texts wiped when they go;
// the dialog empties their fields, wiping what they held, when it closes.
class InstallView {
public:
    virtual ~InstallView() = default;
    virtual Wiped<std::string> PasswordText() const = 0;
    virtual Wiped<std::string> RepeatPasswordText() const = 0;
    virtual std::string EmailText() const = 0;
    virtual int LanguageIndex() const = 0;
    // Writes the texts and selects the language item, without that choice counting as the user's.
    virtual void ShowTexts(const InstallTexts& texts, int languageIndex) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void ShowMatch(const PasswordLabel& label) = 0;
    virtual void CloseForm() = 0;
    virtual void TerminateApplication() = 0;
};

// The steps of the installation after its checks. After Installed the installation is made: a failure
// from then on leaves it made.
enum class InstallStep { RecoveryCertificate, Record, FilesStaged, MasterIdentity, Installed, Session };

// The fixed caption: it holds no language text.
inline constexpr std::string_view kInstallCaption = "Juvelane - Installation";

class InstallPresenter {
public:
    using StepObserver = std::function<void(InstallStep)>;

    InstallPresenter(InstallView& view, const PasswordServices& services, UserDialogs& userDialogs)
        : view_(view), services_(services), userDialogs_(userDialogs) {}

    // Whether the installation completed (the main window's installFinished).
    bool InstallFinished() const { return installFinished_; }
    // Called after each step; an exception it throws ends the installation as a failure of that step.
    void SetStepObserver(StepObserver observer) { observer_ = std::move(observer); }
    // Told of each step of the new files' change on the disk, from the first staged file to the commit's
    // end.
    void SetFileStepObserver(StagedFiles::StepObserver observer) { fileObserver_ = std::move(observer); }

    void FormCreate();
    void FormShow();
    // Switches the whole program to the language chosen and writes the texts again.
    void ComboBoxLanguageChange();
    // Also bound to changes of the address.
    void EditRepeatPasswordChange();
    // The installation; failures are logged and raised with their texts, and the dialog stays open. Once
    // made over an earlier installation, a message, logged too, says where that one's files are kept and
    // where the way to bring its accounts back is written.
    void ButtonOKClick();
    // On every close: without a settings file the program ends.
    void FormClose();

private:
    InstallTexts Texts() const;
    void Done(InstallStep step) const;
    void Install(const std::string& password, const std::string& email);
    // The message of an installation that set an earlier one aside, kept in these places.
    void TellSetAside(const std::vector<std::string>& places) const;
    // The new files staged, the copies made, the identity's commit (`committed` set once it is made, and
    // cleared again when a failure after it puts the earlier identity back), then the files' commit.
    void InstallFiles(const InstallationRecord& record, const std::string& password, const std::string& email,
                      const std::string& salt, const std::string& machineId, bool& committed);

    InstallView& view_;
    PasswordServices services_;
    UserDialogs& userDialogs_;
    StepObserver observer_;
    StagedFiles::StepObserver fileObserver_;
    bool installFinished_ = false;
};

}  // namespace juv
