/*
 * Keeps the entries that contain the search text anywhere, case-sensitively and in their given
 * order; an empty search matches at position 0, so every entry stays.
 */
#include "ui/presenters/ContactsPresenter.h"

namespace juv {

std::vector<std::string> MatchingContacts(const std::vector<std::string>& contacts, const std::string& search) {
    std::vector<std::string> shown;
    for (const std::string& contact : contacts)
        if (contact.find(search) != std::string::npos) shown.push_back(contact);
    return shown;
}

}  // namespace juv
