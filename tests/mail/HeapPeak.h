// The heap bytes an operation adds at its peak, as the sanitizer's allocator counts them (every test build
// runs one): each allocation and release of the process while a meter lives, whatever the resident pages
// the allocator keeps or hands back.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace mailtest {

class HeapPeak {
public:
    HeapPeak() {
        live_ = 0;
        peak_ = 0;
        metering_ = true;
    }
    ~HeapPeak() { metering_ = false; }
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    // The most bytes held at once beyond those held when the meter was made.
    int64_t Added() const { return peak_; }

private:
    static void OnAllocation(const volatile void*, size_t size) {
        if (!metering_) return;
        const int64_t now = live_ += static_cast<int64_t>(size);
        for (int64_t peak = peak_; now > peak && !peak_.compare_exchange_weak(peak, now);) {}
    }
    static void OnRelease(const volatile void* p) {
        if (metering_) live_ -= static_cast<int64_t>(__sanitizer_get_allocated_size(p));
    }

    static inline std::atomic<bool> metering_{false};
    static inline std::atomic<int64_t> live_{0}, peak_{0};
    // The allocator wants its hooks before any thread starts.
    static inline const int installed_ = __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease);
};

}  // namespace mailtest
