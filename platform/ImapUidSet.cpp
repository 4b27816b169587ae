/*
 * Converts between UID lists and IMAP set text. FormatUidSet sorts the list, drops duplicates and
 * collapses runs into ranges; SplitUidSet cuts the text at commas into command-sized parts.
 * ImapUidSet parses the text into sorted, merged closed ranges, so Contains is a binary search.
 * "*" is read as UINT32_MAX.
 */
#include "platform/ImapUidSet.h"

#include <algorithm>

#include "platform/Exception.h"
#include "platform/ImapParser.h"

namespace juv {

namespace {

// A zero, a sign or a non-digit throws, and the message quotes the whole set.
uint32_t UidOf(std::string_view text, std::string_view set) {
    if (text == "*") return UINT32_MAX;
    uint64_t uid = 0;
    if (!ParseImapNumber(text, UINT32_MAX, uid) || uid == 0)
        throw ArgumentError("not an IMAP UID set: " + std::string(set));
    return static_cast<uint32_t>(uid);
}

}  // namespace

std::string FormatUidSet(std::vector<uint32_t> uids) {
    if (uids.empty()) throw ArgumentError("an empty UID set");
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    // After sorting, a zero can only be first.
    if (uids.front() == 0) throw ArgumentError("UID 0 does not exist");
    std::string set;
    for (size_t i = 0; i < uids.size();) {
        size_t j = i;
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
        if (!set.empty()) set += ',';
        set += std::to_string(uids[i]);
        if (j > i) set.append(1, ':').append(std::to_string(uids[j]));
        i = j + 1;
    }
    return set;
}

std::vector<std::string> SplitUidSet(std::string_view set, size_t maxLength) {
    std::vector<std::string> parts;
    while (!set.empty()) {
        size_t end = set.size();
        if (end > maxLength) {
            // The cut goes at the last comma at or before maxLength. When there is none, it goes
            // at the first comma, so a single over-long item becomes its own part longer than
            // maxLength.
            end = set.rfind(',', maxLength);
            if (end == 0 || end == std::string_view::npos) end = std::min(set.find(','), set.size());
        }
        parts.emplace_back(set.substr(0, end));
        // Skips the comma; min keeps the removal within the set after the last part.
        set.remove_prefix(std::min(end + 1, set.size()));
    }
    return parts;
}

ImapUidSet::ImapUidSet(std::string_view set) {
    if (set.empty()) throw ArgumentError("an empty UID set");
    // Running to start == size turns a trailing comma into an empty item, which UidOf rejects.
    for (size_t start = 0; start <= set.size();) {
        const size_t end = std::min(set.find(',', start), set.size());
        const std::string_view item = set.substr(start, end - start);
        const size_t colon = item.find(':');
        const uint32_t a = UidOf(item.substr(0, colon), set);
        const uint32_t b = colon == std::string_view::npos ? a : UidOf(item.substr(colon + 1), set);
        // A reversed range such as "7:3" is stored as (3, 7).
        ranges_.emplace_back(std::min(a, b), std::max(a, b));
        start = end + 1;
    }
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<std::pair<uint32_t, uint32_t>> merged;
    for (const auto& range : ranges_) {
        // Only overlapping ranges merge; touching ranges like (1,3) and (4,5) stay apart, which
        // Contains handles.
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    ranges_ = std::move(merged);
}

bool ImapUidSet::Contains(uint32_t uid) const {
    // The search finds the first range starting after uid, so only the range before it can hold
    // uid. With ranges (1,3) and (7,7), uid 5 finds (7,7), and (1,3) ends below 5.
    const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), std::make_pair(uid, UINT32_MAX));
    return after != ranges_.begin() && std::prev(after)->second >= uid;
}

}  // namespace juv
