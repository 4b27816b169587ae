// UID sets as IMAP writes them ("1:3,7", "5:*"): made from a list of UIDs, cut into parts short
// enough for any server's command line, and read back to check what a server answers against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace juv {

// "1:3,7" from {1, 2, 3, 7}; throws ArgumentError for an empty list or a zero.
std::string FormatUidSet(std::vector<uint32_t> uids);

// The set cut at its commas into parts of at most maxLength bytes, in the set's order.
std::vector<std::string> SplitUidSet(std::string_view set, size_t maxLength);

// The UIDs a set names. "*" stands for the highest UID there can be: "5:*" holds 5 and above.
class ImapUidSet {
public:
    // Throws ArgumentError when set is not a UID set.
    explicit ImapUidSet(std::string_view set);
    bool Contains(uint32_t uid) const;

private:
    std::vector<std::pair<uint32_t, uint32_t>> ranges_;  // ascending, disjoint
};

}  // namespace juv
