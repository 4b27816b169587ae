/*
 * Keeps at most one Qt translator in place, matching the program's current language.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "services/Language.h"

namespace juv {

void FollowLanguageInQt() {
    static QPointer<QTranslator> installed;
    static int32_t installedCode = kLanguageEnglish;
    const int32_t code = CurrentLanguage().GetCode();
    // Returns early when the code is unchanged and either English is current or the French
    // translator still exists. The QPointer turns null once its translator is deleted, so a lost
    // translator is loaded again.
    if (code == installedCode && (code == kLanguageEnglish || installed)) return;
    delete installed;  // a translator deleted is uninstalled
    installedCode = code;
    // Only French gets a translator, and any other code leaves Qt in English.
    if (code != kLanguageFrench) return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    installed = translator;
}

}  // namespace juv
