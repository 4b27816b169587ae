// The texts of the error codes, in English or French, for the log, exceptions and message boxes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace juv {

// Text of a cryptographic library code (-1 to -10000) in the given language (0 English, 1 French):
// "error: " or "erreur : " and the code's text, or the unknown-code text alone.
// Any other language gives the English text, so a failure never goes without words.
std::string GetCryptoErrorText(int32_t code, int32_t language);

// The same for the application's codes (below -10000).
std::string GetAppErrorText(int32_t code, int32_t language);

// What every object's GetErrorMessage shows: codes from -10000 up to the library's table,
// lower codes to the application's.
std::string GetErrorText(int32_t code, int32_t language);

// The same in the current language.
std::string GetErrorText(int32_t code);

// The codes each table knows, for the tools that list every text.
std::span<const int32_t> CryptoErrorCodes();
std::span<const int32_t> AppErrorCodes();

// The codes that deliberately have no text and read as the unknown-code text.
std::span<const int32_t> CodesWithoutText();

}  // namespace juv
