#include "ui/presenters/ManagedAccountsFile.h"

#include "crypto/SecureMemory.h"
#include "platform/Exception.h"
#include "platform/LineFile.h"

namespace juv {

void ManagedAccountsFile::Check(int32_t code) {
    if (code == 0) return;
    const std::string text = accounts_.GetErrorMessage();
    parameters_.Log(text);
    throw MailError(text);
}

void ManagedAccountsFile::CreateEmpty(std::string_view password, std::string_view salt, StagedFiles& staged) {
    // The plain form of the file as the manager writes it for no account: its count line alone.
    const std::string count = LineFileBytes({"0"});
    Check(accounts_.EncryptAccountsFile(SecureBytes(count.begin(), count.end()), password, salt, &staged));
}

std::vector<std::string> ManagedAccountsFile::Reprotect(std::string_view oldKey, std::string_view newPassword,
                                                        std::string_view salt, StagedFiles& staged) {
    int32_t code = 0;
    try {
        code = accounts_.LoadAccounts(false, oldKey, newPassword, salt, &staged);
    } catch (const MailError& e) {  // a form that does not read: nothing was staged
        parameters_.Log(e.what());
        throw;
    }
    Check(code);
    return accounts_.GetAddressList();
}

}  // namespace juv
