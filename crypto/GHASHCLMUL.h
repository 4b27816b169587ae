// Internal to GHASH: the carry-less multiplication path (PCLMULQDQ). Its products equal those of the
// bitwise multiplier.
#pragma once

#include <cstddef>
#include <cstdint>

namespace juv {

// H, H^2 .. H^8 in the byte-reversed form the instructions work on, so eight blocks share one reduction.
struct GHASHPowers {
    alignas(16) uint8_t h[8][16];
};

struct GHASHCLMULEngine {
    void (*init)(const uint8_t h[16], GHASHPowers* powers);
    // y = (y XOR X) times H for each of the n whole blocks X of data.
    void (*blocks)(const GHASHPowers& powers, uint8_t y[16], const uint8_t* data, size_t n);
};

// The carry-less engine when the processor has PCLMULQDQ and it is not forced off; else null.
const GHASHCLMULEngine* GHASHCLMULEngineIfAvailable();

}  // namespace juv
