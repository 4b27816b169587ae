/*
 * Runs the re-protection as one ordered sequence of staged steps, calling the step observer after
 * each one, then commits every staged file together and opens a session under the new password.
 * Each failure goes through LogAndRaise, so the commit is never reached and the record left beside
 * the staged files is what the next recovery settles. The order matters: the recovery file comes
 * first, then the accounts file, whose returned addresses choose the account key files, then the
 * archived keys, and the password hash comes last.
 */
#include "ui/presenters/PasswordReprotection.h"

#include "pki/PasswordRecovery.h"
#include "platform/DataRoot.h"
#include "ui/presenters/LogAndRaise.h"
#include "ui/presenters/NewPasswordFields.h"

namespace juv {

std::string ReprotectionRecord() { return GetAppDataRoot() + "/JUV/juv_reprotection.txt"; }

void RecoverReprotection() { StagedFiles::Recover(ReprotectionRecord()); }

void PasswordReprotection::Done(ReprotectionStep step) const {
    if (observer_) observer_(step);
}

void PasswordReprotection::ChangeKeyFile(TCertManager& store, std::string_view oldKey, const std::string& newPassword,
                                         const std::string& email, const std::string& salt, StagedFiles& staged) const {
    // A non-zero return is the store's failure, and the store's own message is what gets logged
    // and raised. A failure here ends the run before any file is committed.
    if (store.ChangeKeyPassword(oldKey, newPassword, email, salt, &staged) != 0)
        LogAndRaise(services_.parameters, store.GetErrorMessage());
}

void PasswordReprotection::Run(std::string_view oldKey, const std::string& newPassword) {
    TParameters& parameters = services_.parameters;
    const std::string salt = parameters.GetSalt();
    // A change of this run whose end did not reach the disk left its record: settled as the start would.
    RecoverReprotection();
    // The staging opens only after the recovery above, so a record left by an earlier change is
    // settled before this run starts writing its own.
    StagedFiles staged(ReprotectionRecord(), fileObserver_);
    WriteRecoveryFile(parameters, services_.masterStore, newPassword, services_.client, &staged);
    Done(ReprotectionStep::RecoveryFile);
    // The accounts file is re-protected before any key file is read, and the addresses it returns
    // drive the per-account key changes below.
    const std::vector<std::string> addresses = services_.accounts.Reprotect(oldKey, newPassword, salt, staged);
    Done(ReprotectionStep::AccountsFile);
    ChangeKeyFile(services_.masterStore, oldKey, newPassword, parameters.GetUserEmail(), salt, staged);
    Done(ReprotectionStep::MasterKey);
    // Each returned address gets its key file changed in the account store. An empty list leaves
    // only the master key changed.
    for (const std::string& address : addresses)
        ChangeKeyFile(services_.accountStore, oldKey, newPassword, address, salt, staged);
    Done(ReprotectionStep::AccountKeys);
    // An archived key that the old key does not open was never under this password: it stays as it is.
    services_.accountStore.ChangeArchivedKeysPassword(oldKey, newPassword, salt, &staged);
    Done(ReprotectionStep::ArchivedKeys);
    // ChangePassword reports through GetError rather than a return value, hence the check on the
    // next line.
    parameters.ChangePassword(newPassword, &staged);
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
    Done(ReprotectionStep::PasswordHash);
    staged.Commit();
    // The session is opened only after the commit, so its password is the one every file now
    // answers to.
    parameters.CreateSession(newPassword, 0);
    if (parameters.GetError() != 0) LogAndRaise(parameters, parameters.GetErrorMessage());
}

}  // namespace juv
