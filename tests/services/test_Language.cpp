/*
 * Checks `TLanguage`, the per-object store of window texts, label lists and menu sizing. It holds
 * no texts until `SetLanguage` loads a set, then returns them by `Text` id. Numbered label lists
 * answer by index, with a fallback text for any index outside the list. The menu width comes from
 * a measuring function the caller passes in. Each test builds its own objects, so none of them
 * touches `CurrentLanguage()`.
 */
#include "services/Language.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

// Casts each index from 0 to `kTextCount - 1` to a `Text`, so every id in that range is read in
// order.
std::vector<std::string> AllTexts(const TLanguage& language) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < kTextCount; ++i) texts.push_back(language.Get(static_cast<Text>(i)));
    return texts;
}

// Texts that read the same in both languages.
const std::set<Text> kSameInBothLanguages = {
    Text::replyPrefix,          Text::forwardPrefix,       Text::dateColumn,
    Text::classificationLabel,  Text::departmentMarketing, Text::classificationPublic,
    Text::classificationSecret, Text::domainBusiness,      Text::contactsButton};

}  // namespace

// A fresh object already reports the English code but holds only empty texts. The measure returns
// at least 7 for any string, so a width of 0 cannot be any measured value.
TEST(Language, EmptyUntilTheFirstSwitch) {
    TLanguage language;
    EXPECT_EQ(language.GetCode(), kLanguageEnglish);
    for (const std::string& text : AllTexts(language)) EXPECT_EQ(text, "");
    EXPECT_EQ(language.GetMenuTextWidth([](const std::string& s) { return 7 + static_cast<int>(s.size()); }), 0);
}

// Switching back to English must give exactly the first English texts, so a switch reloads the
// whole set rather than patching it.
TEST(Language, SetLanguageSwitchesEveryText) {
    TLanguage language;
    language.SetLanguage(kLanguageEnglish);
    const std::vector<std::string> english = AllTexts(language);
    language.SetLanguage(kLanguageFrench);
    EXPECT_EQ(language.GetCode(), kLanguageFrench);
    const std::vector<std::string> french = AllTexts(language);
    for (size_t i = 0; i < kTextCount; ++i) {
        const auto id = static_cast<Text>(i);
        EXPECT_FALSE(english[i].empty()) << TextName(id);
        // Equality must agree with membership: an unlisted text that reads the same in both
        // languages fails, and so does a listed one that differs.
        EXPECT_EQ(english[i] == french[i], kSameInBothLanguages.count(id) == 1) << TextName(id);
    }
    language.SetLanguage(kLanguageEnglish);
    EXPECT_EQ(AllTexts(language), english);
}

// Texts that the log, composed mails and the folder comparisons depend on.
TEST(Language, TextsOtherPartsRelyOn) {
    // Two objects hold different languages at once, which shows the texts belong to each object.
    TLanguage en, fr;
    en.SetLanguage(kLanguageEnglish);
    fr.SetLanguage(kLanguageFrench);
    // Each row pins one id's exact English and French text, blanks and punctuation included.
    const std::vector<std::tuple<Text, std::string, std::string>> cases = {
        {Text::inboxFolder, "INBOX", "Courrier entrant"},
        {Text::sentFolder, "Sent", "Envoyés"},
        {Text::logOpened, "OPENED: ", "OUVERT: "},
        {Text::logClosed, "CLOSED: ", "FERMÉ: "},
        {Text::sentOnLabel, "Sent on:", "Envoyé le "},
        {Text::originalMessageLine, "-----Original Message-----", "-----Message Transféré-----"},
        {Text::notInAddressBook, " is not in your address book!", " n'est pas dans votre carnet d'adresses !"},
        {Text::decryptionInProgress, "Decryption in progress...\nPlease wait",
         "Déchiffrement en cours...\nVeuillez patienter"},
    };
    for (const auto& [id, english, french] : cases) {
        EXPECT_EQ(en.Get(id), english) << TextName(id);
        EXPECT_EQ(fr.Get(id), french) << TextName(id);
    }
}

// Window texts as the windows have always worded them, slips and odd blanks included.
TEST(Language, WindowTextsKeepTheirWording) {
    TLanguage en, fr;
    en.SetLanguage(kLanguageEnglish);
    fr.SetLanguage(kLanguageFrench);
    const std::vector<std::tuple<Text, std::string, std::string>> cases = {
        {Text::imapConnectFailed, "Could not connect to imap server, please check your connection details",
         "Impossible de se connecter au serveur IMAP, veuillez vérifier vos paramètres de connexion"},
        {Text::noMessages, "No messages", "Pas de messages"},
        {Text::badPassword, "Bad password!", "Mauvais mot de passe!"},
        {Text::passwordsDoNotMatch, "PASSWORDS DON'T MATCH!", "LES MOTS DE PASSE NE CORRESPONDENT PAS"},
        {Text::sessionDurationLabel, "Active session during:", "Laisser la session active pendant:"},
        {Text::giveAccountDetails, "So, please give us some other information about your email account",
         "Donc renseignez ces quelques informations supplémentaires à propos de votre compte mail : "},
        {Text::fileActionQuestion, "What should JUV do with this file?", "Que dois faire JUV avec ce fichier ?"},
        {Text::certificatesExported, "The certificate(s) has/have been correctly exported",
         "Le(s) certificat(s) a/ont bien été exporté(s)"},
        {Text::exportCertificatesButton, "Export | Export", "Exporter | Exporter"},
        {Text::menuAbout, "About", "A propos"},
    };
    for (const auto& [id, english, french] : cases) {
        EXPECT_EQ(en.Get(id), english) << TextName(id);
        EXPECT_EQ(fr.Get(id), french) << TextName(id);
    }
    // The provider's page follows the words in both languages.
    EXPECT_EQ(en.Get(Text::allowLessSecureApps).rfind("Please allow less secure app here: https://", 0), 0u);
    EXPECT_EQ(fr.Get(Text::allowLessSecureApps).rfind("Accepter les applications moins sécurisées ici : https://", 0),
              0u);
}

// An unknown code is kept for the error texts, and never leaves the windows without words.
TEST(Language, UnknownCodeKeepsTheTexts) {
    TLanguage first;
    // An unknown code on a fresh object is stored as the code, while the texts load in English.
    first.SetLanguage(2);
    EXPECT_EQ(first.GetCode(), 2);
    EXPECT_EQ(first.Get(Text::inboxFolder), "INBOX");

    // On an object already in French, code `2` replaces the code but the French texts stay.
    TLanguage french;
    french.SetLanguage(kLanguageFrench);
    french.SetLanguage(2);
    EXPECT_EQ(french.GetCode(), 2);
    EXPECT_EQ(french.Get(Text::inboxFolder), "Courrier entrant");
}

// Mails carry indexes into these lists, so their order and length are fixed for good.
TEST(Language, LabelListsKeepTheirOrder) {
    // Each list is compared whole, so a reordered, added or dropped label fails.
    TLanguage language;
    language.SetLanguage(kLanguageEnglish);
    EXPECT_EQ(language.GetLabels(LabelList::Department),
              (std::vector<std::string>{"None", "Research", "Operations", "Budget and Finance", "Marketing", "Sales",
                                        "Maintainance"}));
    EXPECT_EQ(language.GetLabels(LabelList::Domain), (std::vector<std::string>{"Unknown", "Private", "Business"}));
    EXPECT_EQ(language.GetLabels(LabelList::Classification),
              (std::vector<std::string>{"none", "Public", "Sensitive", "Restricted", "Confidential", "Secret"}));

    language.SetLanguage(kLanguageFrench);
    EXPECT_EQ(language.GetLabels(LabelList::Department),
              (std::vector<std::string>{"Aucun", "Recherche", "Opérations", "Budget et Finance", "Marketing", "Ventes",
                                        "Maintenance"}));
    EXPECT_EQ(language.GetLabels(LabelList::Domain), (std::vector<std::string>{"Inconnu", "Privé", "Business"}));
    EXPECT_EQ(language.GetLabels(LabelList::Classification),
              (std::vector<std::string>{"Aucune", "Public", "Sensible", "Restreint", "Confidentiel", "Secret"}));
}

// A label index comes out of a received mail, so any value must give a text.
TEST(Language, LabelIndexOutsideTheListGivesTheBadText) {
    TLanguage language;
    language.SetLanguage(kLanguageEnglish);
    // Rows sit at the edges. `6`, `0` and `5` are each list's last or first valid index. `7`, `3`,
    // `-1`, `255` and `INT32_MIN` fall outside and give that list's "Bad ..." text.
    const std::vector<std::tuple<LabelList, int32_t, std::string>> cases = {
        {LabelList::Department, 6, "Maintainance"},
        {LabelList::Department, 7, "Bad department"},
        {LabelList::Department, -1, "Bad department"},
        {LabelList::Domain, 0, "Unknown"},
        {LabelList::Domain, 3, "Bad domain"},
        {LabelList::Classification, 5, "Secret"},
        {LabelList::Classification, 255, "Bad classification"},
        {LabelList::Classification, INT32_MIN, "Bad classification"},
    };
    for (const auto& [list, index, expected] : cases) EXPECT_EQ(language.GetLabel(list, index), expected) << index;
}

// Thirteen side-menu entries size the menu; the licence and recovery-address entries do not.
TEST(Language, MenuWidthMeasuresTheSideMenuTexts) {
    // Records every string asked for and returns 10 per character. The two entries that must not
    // be measured return 10000, which would show up as the width.
    TLanguage language;
    language.SetLanguage(kLanguageEnglish);
    std::set<std::string> measured;
    const auto measure = [&](const std::string& text) {
        measured.insert(text);
        if (text == "License" || text == "Change recovery address") return 10000;  // must never be asked
        return 10 * static_cast<int>(text.size());
    };
    // The width is the largest value measured: the entry is 31 characters long, and 10 × 31 = 310.
    EXPECT_EQ(language.GetMenuTextWidth(measure), 310);  // "Revoke an account's certificate"
    // A set, so an entry measured twice still counts once; exactly these thirteen strings may be
    // asked.
    EXPECT_EQ(measured, (std::set<std::string>{"Address book", "Revoke an account's certificate", "Help", "About",
                                               "Add an account", "Edit an account", "Delete an account",
                                               "Account management", "Send my certificate", "Change password",
                                               "Change language", "Change JUV style", "Main menu"}));

    // After the switch to French, the measured strings must include the French main-menu text and
    // not the English one. So the width is taken from the current language's texts.
    language.SetLanguage(kLanguageFrench);
    measured.clear();
    language.GetMenuTextWidth(measure);
    EXPECT_TRUE(measured.count(language.Get(Text::menuMain)) == 1);
    EXPECT_TRUE(measured.count("Main menu") == 0);
}

}  // namespace JUV_TEST_FILE
