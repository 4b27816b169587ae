// Prints every error text and every named user-interface text in English and French, one per line:
// code or name, a tab, "en" or "fr", a tab, the text with its line feeds written as \n.
#include "services/ErrorManagement.h"
#include "services/Language.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr const char* kLanguageNames[] = {"en", "fr"};

std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

void PrintLine(const std::string& key, int32_t language, std::string_view text) {
    std::printf("%s\t%s\t%s\n", key.c_str(), kLanguageNames[language], Escaped(text).c_str());
}

void PrintErrorCode(int32_t code) {
    for (int32_t language : {juv::kLanguageEnglish, juv::kLanguageFrench})
        PrintLine(std::to_string(code), language, juv::GetErrorText(code, language));
}

}  // namespace

int main() {
    // The generic failures and the unknown-code texts of each table, every code with a row, then the
    // codes that deliberately have none.
    for (int32_t code : {-1, -2, -3, 0, -10001, -10002, -10003, -23005}) PrintErrorCode(code);
    for (int32_t code : juv::CryptoErrorCodes()) PrintErrorCode(code);
    for (int32_t code : juv::AppErrorCodes()) PrintErrorCode(code);
    for (int32_t code : juv::CodesWithoutText()) PrintErrorCode(code);

    juv::TLanguage english, french;
    english.SetLanguage(juv::kLanguageEnglish);
    french.SetLanguage(juv::kLanguageFrench);
    for (size_t i = 0; i < juv::kTextCount; ++i) {
        const auto id = static_cast<juv::Text>(i);
        const std::string name(juv::TextName(id));
        PrintLine(name, juv::kLanguageEnglish, english.Get(id));
        PrintLine(name, juv::kLanguageFrench, french.Get(id));
    }
    return 0;
}
