// The contacts picker's one rule: which of the offered addresses a search shows.
#pragma once

#include <string>
#include <vector>

namespace juv {

// The entries, in order, that contain the search text (case-sensitive); every entry for an empty one.
std::vector<std::string> MatchingContacts(const std::vector<std::string>& contacts, const std::string& search);

}  // namespace juv
