// Memory for secrets kept a long time (opened private keys and what is prepared from them): whole
// pages of their own, locked against swapping where the limit on locked memory allows it, left out of
// core dumps, and wiped before they are handed back.
#pragma once

#include <cstddef>
#include <new>

namespace juv {

// At least n zeroed bytes on pages of their own, or null when none can be had. A lock the system
// refuses (RLIMIT_MEMLOCK) leaves the pages unlocked, still wiped and out of core dumps.
void* LockedAllocate(size_t n) noexcept;
// Wipes the n bytes, unlocks and releases their pages; n is the size given to LockedAllocate.
void LockedFree(void* p, size_t n) noexcept;

// A base that places every object of the derived class made with new in such memory.
struct LockedMemory {
    static void* operator new(size_t n) {
        void* p = LockedAllocate(n);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p, size_t n) noexcept { LockedFree(p, n); }
};

}  // namespace juv
