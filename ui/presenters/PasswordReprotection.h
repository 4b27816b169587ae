// Re-protection of everything the master password protects, from the old password's key to a new
// password: the recovery file, the accounts file, the master identity's key file, each account's key
// file and the accounts' archived keys, then the password hash. It is all or nothing: the recovery
// certificate is fetched first and the old key is proven on the accounts file before any key file is
// read; every new file is staged beside the old one, and they all replace the old ones together at
// the end, the password hash last. Any failure before that leaves every file under the old password;
// a run killed at any point leaves them for the next start, which finishes or undoes the change
// (RecoverReprotection), as does the next change of the same run when the end of one did not reach the
// disk. The master identity's archived keys keep the password they had.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/StagedFiles.h"
#include "ui/presenters/PasswordServices.h"

namespace juv {

// The steps, each staging its new files.
enum class ReprotectionStep { RecoveryFile, AccountsFile, MasterKey, AccountKeys, ArchivedKeys, PasswordHash };

// The record of a re-protection under way, in the data folder (GetAppDataRoot() + "/JUV/").
std::string ReprotectionRecord();
// For the start, under the data root's lock and before anything reads the files: finishes or undoes
// the re-protection a killed run left (StagedFiles::Recover of its record), so that one password opens
// every file again.
void RecoverReprotection();

class PasswordReprotection {
public:
    using StepObserver = std::function<void(ReprotectionStep)>;

    explicit PasswordReprotection(const PasswordServices& services) : services_(services) {}

    // Called after each step; an exception it throws ends the sequence as a failure of that step would.
    void SetStepObserver(StepObserver observer) { observer_ = std::move(observer); }
    // Told of each step of the files' change on the disk, from the first staged file to the commit's end.
    void SetFileStepObserver(StagedFiles::StepObserver observer) { fileObserver_ = std::move(observer); }

    // oldKey: DeriveKey of the old password, or the string the maker sent after a reset request. Once
    // every file has its new version, a session that lasts until the program ends is opened under the
    // new password. Failures are logged and raised with their texts.
    void Run(std::string_view oldKey, const std::string& newPassword);

private:
    void Done(ReprotectionStep step) const;
    void ChangeKeyFile(TCertManager& store, std::string_view oldKey, const std::string& newPassword,
                       const std::string& email, const std::string& salt, StagedFiles& staged) const;

    PasswordServices services_;
    StepObserver observer_;
    StagedFiles::StepObserver fileObserver_;
};

}  // namespace juv
