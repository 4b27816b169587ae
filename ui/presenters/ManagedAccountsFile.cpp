#include "ui/presenters/ManagedAccountsFile.h"

#include <filesystem>
#include <system_error>

#include "platform/Exception.h"

namespace juv {

void ManagedAccountsFile::Check(int32_t code) {
    if (code == 0) return;
    const std::string text = accounts_.GetErrorMessage();
    parameters_.Log(text);
    throw MailError(text);
}

void ManagedAccountsFile::CreateEmpty(std::string_view password, std::string_view salt) {
    Check(accounts_.LoadAccounts(true, "", password, salt));
}

void ManagedAccountsFile::Remove() {
    std::error_code error;
    std::filesystem::remove(parameters_.GetParametersDir() + std::string(kAccountsFileName), error);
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
