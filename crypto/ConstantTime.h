// Choices on secret values without a branch or a secret-dependent address. The optimiser sees
// through a plain mask and may turn a masked choice back into a branch, a conditional move or a load
// from a chosen address; a mask that has passed through ValueBarrier is opaque to it.
#pragma once

#include <cstdint>

#ifdef JUV_CONSTANT_TIME_VALIDATION
#include <valgrind/memcheck.h>
#endif

namespace juv {

// x, from here on unknown to the optimiser.
inline uint64_t ValueBarrier(uint64_t x) {
    __asm__("" : "+r"(x));
    return x;
}

// All ones when bit (0 or 1) is 1, else zero.
inline uint64_t MaskFromBit(uint64_t bit) { return ValueBarrier(0 - bit); }

// All ones when a equals b, else zero.
inline uint64_t EqualMask(uint64_t a, uint64_t b) {
    const uint64_t diff = a ^ b;
    return ValueBarrier(((diff | (0 - diff)) >> 63) - 1);
}

// a where mask is all ones, b where it is zero.
inline uint64_t Choose(uint64_t mask, uint64_t a, uint64_t b) { return (a & mask) | (b & ~mask); }

// A fact derived from secrets that the caller may act on openly, such as the validity of a computed
// point. The valgrind check of the unsanitized build marks it as public; elsewhere it is the value.
inline bool Declassify(bool fact) {
#ifdef JUV_CONSTANT_TIME_VALIDATION
    VALGRIND_MAKE_MEM_DEFINED(&fact, sizeof fact);
#endif
    return fact;
}

// The same for a number derived from secrets, such as a count of trailing zero bits.
inline uint32_t DeclassifyWord(uint32_t value) {
#ifdef JUV_CONSTANT_TIME_VALIDATION
    VALGRIND_MAKE_MEM_DEFINED(&value, sizeof value);
#endif
    return value;
}

}  // namespace juv
