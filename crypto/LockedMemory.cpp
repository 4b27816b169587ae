/*
 * Hands out and takes back whole-page anonymous mappings for secrets: LockedAllocate maps them,
 * tries to lock them and keeps them out of core dumps; LockedFree rounds n the same way, then
 * wipes, unlocks and unmaps.
 */
#include "crypto/LockedMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "crypto/SecureMemory.h"

namespace juv {

namespace {

size_t PageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

size_t WholePages(size_t n) { return (n + PageSize() - 1) / PageSize() * PageSize(); }

}  // namespace

void* LockedAllocate(size_t n) noexcept {
    if (n > SIZE_MAX - PageSize()) return nullptr;
    // A zero size still takes one page; 5000 bytes on 4096-byte pages round up to 8192.
    const size_t length = WholePages(n == 0 ? 1 : n);
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    mlock(p, length);  // best effort: the limit on locked memory may refuse it
    madvise(p, length, MADV_DONTDUMP);
    return p;
}

void LockedFree(void* p, size_t n) noexcept {
    if (p == nullptr) return;
    const size_t length = WholePages(n == 0 ? 1 : n);
    SecureWipe(p, length);
    munlock(p, length);
    munmap(p, length);
}

}  // namespace juv
