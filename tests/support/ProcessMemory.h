// The test process's own memory as the kernel maps it (/proc/self/smaps, /proc/self/mem): the flags of
// the mapping that holds an address, and every place where given byte strings lie, for the suites of
// secrets kept on locked pages left out of core dumps.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace juvtest {

// Whether the address lies on pages left out of core dumps ("dd" in the VmFlags of its mapping in
// /proc/self/smaps) and, where mlock works here, locked ("lo"): the sanitizers turn mlock into
// nothing, and an unprivileged process may lock only up to its RLIMIT_MEMLOCK.
::testing::AssertionResult OnLockedPages(const void* address);

// Byte strings looked for in every readable mapping of the process. Each is written from its hex text
// straight into pages of the search's own, which the search leaves out together with the buffer it
// reads through, so that the test's own copies are never found. AddressSanitizer's shadow (bytes that
// describe memory and never hold its values) is left out too.
class MemorySearch {
public:
    MemorySearch();
    ~MemorySearch();
    MemorySearch(const MemorySearch&) = delete;
    MemorySearch& operator=(const MemorySearch&) = delete;

    // A string from the hex of bytes in memory order, or of a number written most significant digit
    // first (looked for least significant byte first, as the library stores numbers); its high zero
    // bytes are dropped either way. Returns its index in what Find gives.
    size_t AddBytes(std::string_view hex);
    size_t AddNumber(std::string_view hex);
    // For each string, the addresses where it begins.
    std::vector<std::vector<uintptr_t>> Find() const;

private:
    size_t Add(std::string_view hex, bool number);

    uint8_t* pages_;  // the needles, then the buffer the search reads through
    std::vector<std::span<const uint8_t>> needles_;
    size_t used_ = 0;
};

}  // namespace juvtest
