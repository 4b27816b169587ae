// Memory for objects that hold secrets for a long time (opened private keys): whole pages of their
// own, locked against swapping where the limit on locked memory allows it, left out of core dumps,
// and wiped before they are handed back.
#pragma once

#include <cstddef>

namespace juv {

// At least n bytes on pages of their own; throws std::bad_alloc when none can be had. A lock the
// system refuses (RLIMIT_MEMLOCK) leaves the pages unlocked, still wiped and out of core dumps.
void* LockedAllocate(size_t n);
// Wipes the n bytes, unlocks and releases their pages; n is the size given to LockedAllocate.
void LockedFree(void* p, size_t n) noexcept;

// A base that places every object of the derived class made with new in such memory.
struct LockedMemory {
    static void* operator new(size_t n) { return LockedAllocate(n); }
    static void operator delete(void* p, size_t n) noexcept { LockedFree(p, n); }
};

}  // namespace juv
