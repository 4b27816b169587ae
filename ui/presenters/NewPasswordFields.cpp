/*
 * Builds the match and check labels for the password fields, and refuses a new password that
 * differs from its repetition, has a zero unit or a character outside Latin-1, or is too long for
 * the session's buffer.
 */
#include "ui/presenters/NewPasswordFields.h"

#include <algorithm>

#include "crypto/SHA3Hash.h"
#include "crypto/SecureMemory.h"
#include "platform/Text.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "ui/presenters/LogAndRaise.h"

namespace juv {

namespace {

// The session keeps the password followed by its 19-character start in 256 bytes.
constexpr size_t kMaxNewPasswordChars = 256 - 19;

// Checks UTF-16 units: any unit above 0xFF, such as either half of a surrogate pair, fails. The
// converted copy is wiped before returning.
bool OnlyLatin1WithoutZero(const std::string& password) {
    std::u16string units = Utf8ToUtf16(password);
    const bool latin1 = std::none_of(units.begin(), units.end(),
                                     [](char16_t unit) { return unit == 0 || unit > 0xFF; });
    SecureWipe(units.data(), units.size() * sizeof(char16_t));
    return latin1;
}

}  // namespace

PasswordLabel JudgeMatch(const std::string& password, const std::string& repetition) {
    // When both are empty there is no text, colour or verdict, so an untouched pair counts as
    // neither a match nor a mismatch.
    if (password.empty() && repetition.empty()) return {"", std::nullopt, std::nullopt};
    if (repetition == password) return {CurrentLanguage().Get(Text::passwordsMatch), LabelColour::Lime, true};
    return {CurrentLanguage().Get(Text::passwordsDoNotMatch), LabelColour::Red, false};
}

PasswordLabel JudgeCheck(bool correct) {
    if (correct) return {CurrentLanguage().Get(Text::correctPassword), LabelColour::Lime, true};
    return {CurrentLanguage().Get(Text::badPassword), LabelColour::Red, false};
}

void RefuseMismatch(TParameters& parameters, const std::string& password, const std::string& repetition) {
    if (repetition != password) LogAndRaise(parameters, CurrentLanguage().Get(Text::passwordsDiffer));
}

void RefuseUnsafePassword(TParameters& parameters, const std::string& password) {
    if (!OnlyLatin1WithoutZero(password)) LogAndRaise(parameters, CurrentLanguage().Get(Text::newPasswordCharacters));
    // The limit is 237 units, which is 256 less the 19 that the session stores after the password.
    if (Utf16Length(password) > kMaxNewPasswordChars) LogAndRaise(parameters, GetErrorText(kSHA3HashPasswordTooLong));
}

}  // namespace juv
