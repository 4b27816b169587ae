// GHASH of AES-GCM (NIST SP 800-38D): multiplication in GF(2^128) in the bit order of the standard
// (bit 0 is the top bit of byte 0, reduction by 0xE1 || 0^120) and the hash over whole blocks.
// Two multipliers give identical products: the bitwise one of the standard's Algorithm 1, and
// carry-less multiplication where the processor has it. Neither reads memory at an address derived
// from H or the data: a table indexed by them would tell both through the cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/GHASHCLMUL.h"

namespace juv {

// out = x times y, bitwise; the time taken does not depend on the values. out may be x or y.
void GFMultiply(const uint8_t x[16], const uint8_t y[16], uint8_t out[16]);

// The hash subkey H of one call with the multiplier that call uses, wiped when the call ends.
class GHASHKey {
public:
    GHASHKey() = default;
    ~GHASHKey();
    GHASHKey(const GHASHKey&) = delete;
    GHASHKey& operator=(const GHASHKey&) = delete;

    // The carry-less path when the processor has it, else bitwise.
    void Init(const uint8_t h[16]);
    // y = (y XOR X) times H for each of the n whole blocks X of data.
    void Blocks(uint8_t y[16], const uint8_t* data, size_t n) const;
    // The powers of H of the carry-less path, or null on the bitwise one.
    const GHASHPowers* powers() const { return clmul_ != nullptr ? &powers_ : nullptr; }

private:
    uint8_t h_[16] = {};
    const GHASHCLMULEngine* clmul_ = nullptr;
    GHASHPowers powers_ = {};
};

}  // namespace juv
