/*
 * Detects instruction support once with cpuid and xgetbv and caches the result in a function-local
 * static. A relaxed atomic flag can swap in an all-false set so that callers take the portable
 * paths.
 */
#include "crypto/CpuFeatures.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace juv {
namespace {

CpuFeatures Detect() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
    f.aesni = (c & bit_AES) != 0;
    f.pclmul = (c & bit_PCLMUL) != 0;
    const bool osxsave = (c & bit_OSXSAVE) != 0;
    bool avxState = false;
    if (osxsave) {
        unsigned lo, hi;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        // AVX2 is reported only when the operating system saves both SSE and AVX register state
        // (XCR0 bits 1 and 2), not merely when cpuid lists the instructions.
        avxState = (lo & 6) == 6;
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) {
        f.sha = (b & bit_SHA) != 0;
        f.avx2 = avxState && (b & bit_AVX2) != 0;
        f.bmi1 = (b & bit_BMI) != 0;
        f.bmi2 = (b & bit_BMI2) != 0;
        f.adx = (b & bit_ADX) != 0;
    }
#endif
    return f;
}

const CpuFeatures kNone{};
std::atomic<bool> forcePortable{false};

}  // namespace

const CpuFeatures& Cpu() {
    static const CpuFeatures detected = Detect();
    return forcePortable.load(std::memory_order_relaxed) ? kNone : detected;
}

void ForcePortableCrypto(bool portable) { forcePortable.store(portable, std::memory_order_relaxed); }

}  // namespace juv
