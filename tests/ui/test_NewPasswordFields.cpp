// The labels that judge a password, in both languages, and the refusals of a new password.
#include "ui/presenters/NewPasswordFields.h"

#include <gtest/gtest.h>

#include <tuple>

#include "PasswordLabelPrinter.h"
#include "platform/Exception.h"
#include "services/Language.h"
#include "support/SessionFakes.h"

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

constexpr auto kRed = LabelColour::Red;
constexpr auto kLime = LabelColour::Lime;

// Sets the current language for its lifetime and always puts English back when it ends, so each
// test, and each loop pass that opens a French scope, hands English to whatever runs next.
class LanguageScope {
public:
    explicit LanguageScope(int32_t code) { CurrentLanguage().SetLanguage(code); }
    ~LanguageScope() { CurrentLanguage().SetLanguage(kLanguageEnglish); }
};

// Each row is judged once in English and once in French: only the text may differ, as colour and
// OK state are taken from the English label. Two empty fields give an empty label with no colour
// or state, while any repetition typed against an empty password is a mismatch.
TEST(NewPasswordFields, TheMatchLabelFollowsItsTable) {
    const LanguageScope english(kLanguageEnglish);
    const struct {
        const char* password;
        const char* repetition;
        PasswordLabel english;
        const char* french;
    } cases[] = {
        {"secret", "secre", {"PASSWORDS DON'T MATCH!", kRed, false}, "LES MOTS DE PASSE NE CORRESPONDENT PAS"},
        {"secret", "Secret", {"PASSWORDS DON'T MATCH!", kRed, false}, "LES MOTS DE PASSE NE CORRESPONDENT PAS"},
        {"secret", "", {"PASSWORDS DON'T MATCH!", kRed, false}, "LES MOTS DE PASSE NE CORRESPONDENT PAS"},
        {"secret", "secret", {"PASSWORDS MATCH", kLime, true}, "LES MOTS DE PASSE CORRESPONDENT"},
        {"", "", {"", std::nullopt, std::nullopt}, ""},  // emptied, OK as it was
        {"", "x", {"PASSWORDS DON'T MATCH!", kRed, false}, "LES MOTS DE PASSE NE CORRESPONDENT PAS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.repetition);
        EXPECT_EQ(JudgeMatch(c.password, c.repetition), c.english);
        // Declared inside the loop body, so it ends with each pass and the next row's English
        // check runs in English again.
        const LanguageScope french(kLanguageFrench);
        PasswordLabel expected = c.english;
        expected.text = c.french;
        EXPECT_EQ(JudgeMatch(c.password, c.repetition), expected);
    }
}

// Colour and OK state are compared in English only; the French checks cover just the text.
TEST(NewPasswordFields, TheCheckLabelSaysWhetherThePasswordIsRight) {
    const LanguageScope english(kLanguageEnglish);
    EXPECT_EQ(JudgeCheck(true), (PasswordLabel{"Correct password!", kLime, true}));
    EXPECT_EQ(JudgeCheck(false), (PasswordLabel{"Bad password!", kRed, false}));
    const LanguageScope french(kLanguageFrench);
    EXPECT_EQ(JudgeCheck(true).text, "Mot de passe correct");
    EXPECT_EQ(JudgeCheck(false).text, "Mauvais mot de passe!");
}

TEST(NewPasswordFields, ANewPasswordOfOtherCharactersOrTooLongIsRefusedAndLogged) {
    const LanguageScope english(kLanguageEnglish);
    juvtest::SessionScope scope("");
    TParameters& parameters = *scope.parameters;
    // The reason: the hash reads the low 8 bits, so these would stand for the empty password.
    EXPECT_EQ(parameters.HashMasterPassword("ĀĀĀ"), parameters.HashMasterPassword(""));

    const std::string characters = "Your password may only contain characters of the Latin-1 set (U+0001 to U+00FF)!";
    const std::string tooLong = "error: The password is too long. Must be less than 256 characters\n";
    // The length limit falls between 237 and 238 characters: 236 'a' plus "é" is 237 characters
    // but 238 UTF-8 bytes, and it passes, so characters are counted. The embedded NUL is refused
    // because the allowed range starts at U+0001.
    const std::vector<std::tuple<std::string, std::string>> cases = {
        {"", ""},
        {"Mot de passe été ÿ", ""},
        {std::string(237, 'a'), ""},
        {std::string(236, 'a') + "é", ""},  // characters, not UTF-8 bytes
        {"ĀĀĀ", characters},
        {"abcŁ", characters},
        {"smile 😀", characters},
        {std::string("a\0b", 3), characters},
        {std::string(238, 'a'), tooLong},
    };
    for (const auto& [password, refusal] : cases) {
        SCOPED_TRACE(password.substr(0, 20));
        // The log size is taken before the call, so exactly one new line can be required of each
        // refusal; accepted passwords are not checked against the log.
        const size_t logged = parameters.GetLogLines().size();
        if (refusal.empty()) {
            EXPECT_NO_THROW(RefuseUnsafePassword(parameters, password));
            continue;
        }
        // A try/catch rather than EXPECT_THROW, so the message itself can be compared; ADD_FAILURE
        // marks a password that was let through.
        try {
            RefuseUnsafePassword(parameters, password);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), refusal);
        }
        ASSERT_EQ(parameters.GetLogLines().size(), logged + 1);
        EXPECT_EQ(parameters.GetLogLines().back(), refusal);
    }
    const LanguageScope french(kLanguageFrench);
    // The inner catch checks the French text and rethrows so that EXPECT_THROW still sees an
    // Exception.
    EXPECT_THROW(
        {
            try {
                RefuseMismatch(parameters, "secret", "Secret");
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Vos mots de passe ne sont pas identiques !");
                throw;
            }
        },
        Exception);
    // Two empty fields count as matching, so no refusal is raised.
    EXPECT_NO_THROW(RefuseMismatch(parameters, "", ""));
}

}  // namespace

}  // namespace JUV_TEST_FILE
