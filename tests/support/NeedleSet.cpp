/*
 * Picks one of two strategies when built: a memmem scan for each needle, or, for more than eight
 * needles that are all at least two bytes long, a 65536-bit table of leading byte pairs with a
 * list of needle indexes for each pair. Search dispatches on that choice. Both strategies append
 * absolute addresses (at plus offset), and overlapping matches are reported as well.
 */
#include "support/NeedleSet.h"

#include <algorithm>
#include <cstring>

namespace juvtest {

namespace {

// Beyond this many needles, one pass beats a memmem pass each.
constexpr size_t kNeedlesForOnePass = 8;
// One entry for every value of two bytes, so the bit table is 1024 words of 64 bits.
constexpr size_t kPairs = size_t{1} << 16;

// The first byte is the high one: bytes 0x12 0x34 give 0x1234.
size_t Pair(const uint8_t* bytes) { return size_t{bytes[0]} << 8 | bytes[1]; }

// The first position from there whose two bytes begin a needle, or n. Every byte read passes through
// here: left uninstrumented, it reads only the search's own buffer and bits, through plain pointers.
__attribute__((no_sanitize("address", "undefined"))) size_t NextCandidate(const uint8_t* bytes, size_t from, size_t n,
                                                                          const uint64_t* pairs) {
    // p + 1 < n keeps both bytes of the pair in the buffer; a buffer of 0 or 1 bytes gives n at
    // once.
    for (size_t p = from; p + 1 < n; ++p) {
        const size_t pair = Pair(bytes + p);
        // Bit pair % 64 of word pair / 64: pair 0x1234 (4660) is word 72, bit 52.
        if ((pairs[pair / 64] >> pair % 64 & 1) != 0) return p;
    }
    return n;
}

}  // namespace

NeedleSet::NeedleSet(const Needles& needles) : needles_(needles) {
    // A needle shorter than two bytes has no pair to index, so one such needle forces the memmem
    // path.
    onePass_ = needles.size() > kNeedlesForOnePass &&
               std::all_of(needles.begin(), needles.end(), [](const auto& needle) { return needle.size() >= 2; });
    if (!onePass_) return;
    byPair_.resize(kPairs);
    pairs_.resize(kPairs / 64);
    for (size_t i = 0; i < needles.size(); ++i) {
        const size_t pair = Pair(needles[i].data());
        // Duplicate needles keep separate indexes, so each collects its own hits.
        byPair_[pair].push_back(i);
        pairs_[pair / 64] |= uint64_t{1} << pair % 64;
    }
}

size_t NeedleSet::Longest() const {
    // Starting at 1 keeps the result at least 1 even with no needles or only empty ones, since
    // SearchRange subtracts 1 from it.
    size_t longest = 1;
    for (const auto& needle : needles_) longest = std::max(longest, needle.size());
    return longest;
}

void NeedleSet::Search(const uint8_t* bytes, size_t n, uintptr_t at, Hits& hits) const {
    if (onePass_)
        SearchInOnePass(bytes, n, at, hits);
    else
        SearchEach(bytes, n, at, hits);
}

void NeedleSet::SearchEach(const uint8_t* bytes, size_t n, uintptr_t at, Hits& hits) const {
    for (size_t i = 0; i < needles_.size(); ++i) {
        // Empty needles are skipped by the condition. After a hit, ++p resumes one byte later, so
        // "aa" in "aaa" hits at 0 and at 1.
        for (const uint8_t* p = bytes; !needles_[i].empty(); ++p) {
            const size_t rest = static_cast<size_t>(bytes + n - p);
            p = static_cast<const uint8_t*>(memmem(p, rest, needles_[i].data(), needles_[i].size()));
            if (p == nullptr) break;
            hits[i].push_back(at + static_cast<size_t>(p - bytes));
        }
    }
}

void NeedleSet::SearchInOnePass(const uint8_t* bytes, size_t n, uintptr_t at, Hits& hits) const {
    for (size_t p = NextCandidate(bytes, 0, n, pairs_.data()); p < n;
         p = NextCandidate(bytes, p + 1, n, pairs_.data())) {
        for (const size_t i : byPair_[Pair(bytes + p)]) {
            const auto& needle = needles_[i];
            // Only the first two bytes were checked, so the length test keeps the comparison
            // inside the buffer.
            if (needle.size() <= n - p && std::equal(needle.begin(), needle.end(), bytes + p))
                hits[i].push_back(at + p);
        }
    }
}

}  // namespace juvtest
