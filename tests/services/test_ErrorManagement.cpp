/*
 * Checks the texts returned for numeric error codes in English and French, as seen through three
 * lookup functions. The combined lookup is the one most tests go through; the crypto and
 * application ones reach a single table directly. Tables of `Case` rows pin the order in which the
 * rules apply, the exact wording, and how the unknown-code text is formed. A scan of the project's
 * headers checks that every declared error constant either has a text or is listed as having none.
 * The last tests drive the process-wide `CurrentLanguage()` from several threads, and each one
 * sets it back to English so later tests start from the same language.
 */
#include "services/ErrorManagement.h"

#include "services/Language.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

// Short aliases for the two language codes used in the case tables.
constexpr int32_t kEn = kLanguageEnglish;
constexpr int32_t kFr = kLanguageFrench;

// Picks the lookup `TextOf` calls. `Crypto` and `App` are needed where both tables hold a code:
// `-2` in French reads differently in each, as the rows below show.
enum class Via { Either, Crypto, App };

// One expected text. `what` is printed on failure; rows with an empty `what` carry on the point of
// the row above them.
struct Case {
    const char* what;
    int32_t code;
    int32_t language;
    Via via;
    std::string expected;
};

// `Either` leaves the switch through `break`, so it and any other value end at the combined
// lookup.
std::string TextOf(const Case& c) {
    switch (c.via) {
        case Via::Crypto:
            return GetCryptoErrorText(c.code, c.language);
        case Via::App:
            return GetAppErrorText(c.code, c.language);
        case Via::Either:
            break;
    }
    return GetErrorText(c.code, c.language);
}

}  // namespace

// The order of the rules: the last two digits first, then the exact code, then the unknown-code text.
TEST(ErrorManagement, PrecedenceOfTheRules) {
    // The remainder rule traced: `-10102` ends in `02`, so it reads as `-2`'s allocation text, not
    // as an application code. Unknown codes show two forms. Codes `0`, `-6`, `-10000` and `5` give
    // "error number N" with a line feed. `-23005` and `INT32_MIN` give "id: N" in English and
    // "numéro : N" in French, with no line feed. Language codes `2` and `-1` give the English
    // text.
    const std::vector<Case> cases = {
        {"no error is an unknown code, without prefix", 0, kEn, Via::Either, "unknown error! error number 0\n"},
        {"no error in French", 0, kFr, Via::Either, "erreur inconnue ! numéro : 0\n"},
        {"generic allocation failure", -2, kEn, Via::Either, "error: a malloc FAILS!\n"},
        {"lowest library code has no row", -10000, kEn, Via::Either, "unknown error! error number -10000\n"},
        {"first application code is a missing object", -10001, kEn, Via::Either, "error: a pointer is NULL!\n"},
        {"remainder wins over the range", -10102, kEn, Via::Either, "error: a malloc FAILS!\n"},
        {"the one English text without line feed", -11205, kEn, Via::Either,
         "error: The email address is too long. Must be less than 256 characters"},
        {"its French text keeps the line feed", -11205, kFr, Via::Either,
         "erreur : L'adresse email est trop longue. Elle doit faire moins de 256 caractères\n"},
        {"an application code", -12224, kEn, Via::Either, "error: Incorrect number of recipients\n"},
        {"a French text that differs from the English", -18005, kFr, Via::Either, "erreur : JUV ne peut effacer \n"},
        {"French text keeps its trailing blank", -300, kFr, Via::Either,
         "erreur : la longueur du modulo RSA doit être 2048, 3072 or 4096 ! \n"},
        {"unknown application code in French", -23005, kFr, Via::Either, "erreur inconnue ! numéro : -23005"},
        {"a library code left without text", -6, kEn, Via::Either, "unknown error! error number -6\n"},
        {"an application code left without text", -10504, kFr, Via::Either, "erreur inconnue ! numéro : -10504"},
        {"unknown application code in English", -23005, kEn, Via::Either, "unknown error! id: -23005"},
        {"lowest code of all", INT32_MIN, kEn, Via::Either, "unknown error! id: -2147483648"},
        {"a positive code is unknown", 5, kEn, Via::Either, "unknown error! error number 5\n"},
        {"generic texts differ between the tables in French", -2, kFr, Via::Crypto,
         "erreur : une allocation mémoire a échoué\n"},
        {"", -2, kFr, Via::App, "erreur : une allocation mémoire a échoué !\n"},
        {"", -3, kFr, Via::Crypto, "erreur : un fichier n'a pu s'ouvrir !\n"},
        {"", -16003, kFr, Via::App, "erreur : impossible d'ouvrir un fichier !\n"},
        {"an unknown language falls back to English", -12224, 2, Via::Either,
         "error: Incorrect number of recipients\n"},
        {"", 0, -1, Via::Either, "unknown error! error number 0\n"},
        {"", -10001, 2, Via::Either, "error: a pointer is NULL!\n"},
    };
    // The streamed description and code name the failing row, since one test holds many rows.
    for (const Case& c : cases) EXPECT_EQ(TextOf(c), c.expected) << c.what << " (code " << c.code << ")";
}

TEST(ErrorManagement, CodesOfTheCurvesShareTheArithmeticTexts) {
    // Each pair must read identically in both languages, and the second check (a prefix at
    // position 0) keeps the pair from matching just because both are unknown.
    const std::vector<std::pair<int32_t, int32_t>> pairs = {{-4, -911}, {-5, -912}, {-9, -913}, {-12, -17}};
    for (auto [a, b] : pairs)
        for (int32_t language : {kEn, kFr}) {
            EXPECT_EQ(GetErrorText(a, language), GetErrorText(b, language)) << a << " and " << b;
            // `rfind(prefix, 0)` can only match at position 0, so comparing it with 0 tests that
            // the text starts with the prefix.
            EXPECT_EQ(GetErrorText(a, language).rfind(language == kEn ? "error: " : "erreur : ", 0), 0u);
        }
}

// Every row reads with its prefix and, but for one English text, ends with a single line feed.
TEST(ErrorManagement, EveryCodeHasBothTexts) {
    // Both tables' codes are read through the combined lookup, so a code in both tables is checked
    // once for each table it is in.
    std::vector<int32_t> codes(CryptoErrorCodes().begin(), CryptoErrorCodes().end());
    codes.insert(codes.end(), AppErrorCodes().begin(), AppErrorCodes().end());
    for (int32_t code : codes) {
        const std::string en = GetErrorText(code, kEn), fr = GetErrorText(code, kFr);
        EXPECT_EQ(en.rfind("error: ", 0), 0u) << code;
        EXPECT_EQ(fr.rfind("erreur : ", 0), 0u) << code;
        // The first line feed must be the last character, which allows exactly one. For `-11205`
        // in English it must be absent (`npos`).
        EXPECT_EQ(en.find('\n'), code == -11205 ? std::string::npos : en.size() - 1) << code;
        EXPECT_EQ(fr.find('\n'), fr.size() - 1) << code;
    }
}

// Every error constant a header declares reads as a text in both languages, unless it is one of the
// codes that deliberately have none, which read as the unknown-code text.
TEST(ErrorManagement, EveryDeclaredCodeHasItsTextsOrIsListedWithout) {
    // The parent of the test folder, normalised so failure messages show a plain path.
    const std::filesystem::path root = std::filesystem::path(juvtest::TestPath("..")).lexically_normal();
    // Matches `int`, `int32_t`, `std::int` or `std::int32_t` constants named `k...` that are set
    // to a negative literal. Group 1 is the name and group 2 the value; positive constants are not
    // counted.
    const std::regex constant(R"(constexpr\s+(?:std::)?int(?:32_t)?\s+(k\w+)\s*=\s*(-\d+)\s*;)");
    const std::set<int32_t> withoutText(CodesWithoutText().begin(), CodesWithoutText().end());
    size_t declared = 0;
    for (const char* folder : {"crypto", "services", "pki", "platform", "mail", "ui", "app"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (entry.path().extension() != ".h") continue;
            const std::string header = juvtest::ReadText(entry.path().string());
            // `declared` rises with every match, so the final check knows the scan found
            // something.
            for (std::sregex_iterator m(header.begin(), header.end(), constant), end; m != end; ++m, ++declared) {
                const int32_t code = std::stoi((*m)[2].str());
                const bool listed = withoutText.count(code) == 1;
                // `EXPECT_NE` of two booleans demands exactly one of them. A listed code must read
                // as the unknown text, and an unlisted one must carry the prefix.
                EXPECT_NE(GetErrorText(code, kEn).rfind("error: ", 0) == 0, listed)
                    << (*m)[1] << " = " << code << " in " << entry.path();
                EXPECT_NE(GetErrorText(code, kFr).rfind("erreur : ", 0) == 0, listed)
                    << (*m)[1] << " = " << code << " in " << entry.path();
            }
        }
    // Without this, a wrong root or changed header style would leave the loops empty and the test
    // passing.
    EXPECT_GT(declared, 0u) << "no error constant found under " << root;
}

// Texts as the system has always worded them, slips included: nothing may improve them.
TEST(ErrorManagement, TextsKeepTheirWording) {
    // French rows carry most of the pinned wording; the last row shows that one code's English and
    // French texts are checked separately.
    const std::vector<Case> cases = {
        {"missing accent", -7, kFr, Via::Either, "erreur : division par zero !\n"},
        {"word kept as written", -316, kFr, Via::Either,
         "erreur : dans RSA PSS, la signature n'est pas consistente !\n"},
        {"spelled without a blank", -104, kFr, Via::Either, "erreur : Les versions de SHA2 sont 256 ou 512 !\n"},
        {"one text from two pieces", -1005, kFr, Via::Either,
         "erreur : cette version n'est pas supportée par les fonctions SHA-3 Extendable-Output. Utilisez version = "
         "256 ou version = 512.\n"},
        {"a mail code", -22007, kFr, Via::Either,
         "erreur : Erreur dans AES en chiffrant le fichier attaché au message\n"},
        {"an accounts code", -10508, kFr, Via::Either, "erreur : Le compte n'est pas dans la liste\n"},
        {"a database code", -11211, kFr, Via::Either, "erreur : Problème de connexion à la base de données\n"},
        {"the English of the same code", -11211, kEn, Via::Either, "error: The database connection fails!\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextOf(c), c.expected) << c.what << " (code " << c.code << ")";
}

// The one-argument lookup reads `CurrentLanguage()`. The test ends in English so the process-wide
// language is left as other tests expect.
TEST(ErrorManagement, FollowsTheCurrentLanguage) {
    CurrentLanguage().SetLanguage(kFr);
    EXPECT_EQ(GetErrorText(-23004), "erreur : Impossible de trouver le fichier\n");
    CurrentLanguage().SetLanguage(kEn);
    EXPECT_EQ(GetErrorText(-23004), "error: A file doesn't exist!\n");
}

// Workers read the language while the user-interface thread switches it.
TEST(ErrorManagement, WorkersReadTheLanguageWhileItSwitches) {
    // `stop` ends the reader loop; `odd` counts texts matching neither language's wording, such as
    // a mixed or torn read.
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::thread worker([&] {
        while (!stop.load()) {
            const std::string text = GetErrorText(-12224);
            if (text != "error: Incorrect number of recipients\n" &&
                text != "erreur : Nombre de destinataires incorrect\n")
                odd++;
        }
    });
    // Alternates between codes 0 and 1. The last pass sets `1999 % 2 = 1`, hence the reset to
    // English after the join.
    for (int i = 0; i < 2000; ++i) CurrentLanguage().SetLanguage(i % 2);
    stop = true;
    worker.join();
    CurrentLanguage().SetLanguage(kEn);
    EXPECT_EQ(odd.load(), 0);
}

// While a test marks the window's thread, a worker that uses the language, were it only for an error
// text's code, ends the program; the window's thread uses it, and once the mark is gone any thread does.
TEST(ErrorManagement, AWorkerThatReadsTheLanguageBesideAMarkedWindowsThreadEndsTheProgram) {
    // The "threadsafe" style runs each death statement in a freshly started process, which suits
    // statements that start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Three kinds of use: an error text, a window text and a language switch. Each must end the
    // program when done off the marked thread.
    const std::vector<std::pair<const char*, std::function<void()>>> uses = {
        {"an error text", [] { GetErrorText(-12224); }},
        {"a text", [] { Say(Text::sendFailed); }},
        {"a switch", [] { CurrentLanguage().SetLanguage(kEn); }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        // The mark makes the calling thread the window's thread for its scope. The joined thread's
        // use must abort with a message matching the pattern.
        EXPECT_DEATH(
            {
                const TLanguage::WindowThreadMark window(CurrentLanguage());
                std::thread(use).join();
            },
            "The current language used off the window's thread");
    }
    const std::string expected = "error: Incorrect number of recipients\n";
    {
        // On the marked thread all three uses run. The switch among them sets English, so the
        // following lookup reads English.
        const TLanguage::WindowThreadMark window(CurrentLanguage());
        for (const auto& [name, use] : uses) use();
        EXPECT_EQ(GetErrorText(-12224), expected);
    }
    // The mark is gone once its scope closes, so a new thread may read the language again.
    std::string read;
    std::thread([&read] { read = GetErrorText(-12224); }).join();
    EXPECT_EQ(read, expected);
}

}  // namespace JUV_TEST_FILE
