// Our UTF-8 texts as Qt strings.
#pragma once

#include <QString>

#include <string>

#include "services/Language.h"

namespace juv {

inline QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// The text of the current language.
inline QString LanguageText(Text id) { return ToQt(CurrentLanguage().Get(id)); }

}  // namespace juv
