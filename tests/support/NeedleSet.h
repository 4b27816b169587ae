// The byte strings a memory search looks for, and where each begins in bytes read from memory. A few
// are looked for with memmem, a pass each; many (every run of a password, say) in one pass that stops
// only where the first two bytes begin one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace juvtest {

using Needles = std::vector<std::span<const uint8_t>>;
using Hits = std::vector<std::vector<uintptr_t>>;

class NeedleSet {
public:
    // The needles must outlive the set.
    explicit NeedleSet(const Needles& needles);

    // The length of the longest needle, at least 1.
    size_t Longest() const;
    // Adds to hits[i] the address of each place where needle i begins in the n bytes read from address at.
    void Search(const uint8_t* bytes, size_t n, uintptr_t at, Hits& hits) const;

private:
    void SearchEach(const uint8_t* bytes, size_t n, uintptr_t at, Hits& hits) const;
    void SearchInOnePass(const uint8_t* bytes, size_t n, uintptr_t at, Hits& hits) const;

    const Needles& needles_;
    bool onePass_ = false;
    std::vector<std::vector<size_t>> byPair_;  // the needles that begin with each pair of bytes
    std::vector<uint64_t> pairs_;              // a bit for each pair that begins one
};

}  // namespace juvtest
