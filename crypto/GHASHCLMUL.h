// Internal to GHASH: the carry-less multiplication path (PCLMULQDQ). Its products equal those of the
// bitwise multiplier.
#pragma once

#include <cstddef>
#include <cstdint>

namespace juv {

constexpr size_t kGHASHPowers = 8;

// H, H^2 .. H^8 in the byte-reversed, primed form the instructions work on (GHASHCLMULField.h), so
// that eight blocks share one reduction, each with the XOR of its two halves for Karatsuba's method.
struct GHASHPowers {
    alignas(16) uint8_t h[kGHASHPowers][16];
    alignas(16) uint8_t folded[kGHASHPowers][16];
};

struct GHASHCLMULEngine {
    void (*init)(const uint8_t h[16], GHASHPowers* powers);
    // y = (y XOR X) times H for each of the n whole blocks X of data.
    void (*blocks)(const GHASHPowers& powers, uint8_t y[16], const uint8_t* data, size_t n);
};

// The carry-less engine when the processor has PCLMULQDQ and it is not forced off; else null.
const GHASHCLMULEngine* GHASHCLMULEngineIfAvailable();

}  // namespace juv
