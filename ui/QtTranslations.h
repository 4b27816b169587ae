// Qt's own texts (the buttons of message boxes, the file pickers, the edit menus) in the program's
// current language, from the translations Qt carries (Debian's qt6-translations-l10n).
#pragma once

namespace juv {

// Loads Qt's translation of the current language once it changes; English needs none. Without the
// translation files Qt keeps its English.
void FollowLanguageInQt();

}  // namespace juv
