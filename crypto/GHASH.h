// GHASH of AES-GCM (NIST SP 800-38D): multiplication in GF(2^128) in the bit order of the standard
// (bit 0 is the top bit of byte 0, reduction by 0xE1 || 0^120) and the hash over whole blocks.
// Three multipliers give identical products: the bitwise one of the standard's Algorithm 1, a
// 16 x 256-entry table for long inputs, and carry-less multiplication where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/GHASHCLMUL.h"

namespace juv {

// out = x times y, bitwise; the time taken does not depend on the values. out may be x or y.
void GFMultiply(const uint8_t x[16], const uint8_t y[16], uint8_t out[16]);

// Entry (i, b) is H times the block whose byte i is b and whose other bytes are zero (64 KiB), so
// that X times H is the XOR over i of entry (i, X[i]). Each entry is two big-endian halves.
struct GHASHTable {
    uint64_t entry[16][256][2];
};
void GHASHTableBuild(const uint8_t h[16], GHASHTable* table);
// out = x times H through the table; out may be x.
void GFMultiplyTable(const uint8_t x[16], const GHASHTable& table, uint8_t out[16]);

// Inputs longer than this many bytes take the table on the portable path; shorter ones would spend
// more on building it than it saves.
constexpr uint64_t kGHASHTableThreshold = 100000;

// The hash subkey H of one call with the multiplier that call uses, wiped when the call ends.
class GHASHKey {
public:
    GHASHKey() = default;
    ~GHASHKey();
    GHASHKey(const GHASHKey&) = delete;
    GHASHKey& operator=(const GHASHKey&) = delete;

    // The carry-less path when the processor has it; otherwise the table when the call's input
    // holds more than kGHASHTableThreshold bytes (and its memory is obtained), else bitwise.
    void Init(const uint8_t h[16], uint64_t inputBytes);
    // y = (y XOR X) times H for each of the n whole blocks X of data.
    void Blocks(uint8_t y[16], const uint8_t* data, size_t n) const;

private:
    uint8_t h_[16] = {};
    const GHASHCLMULEngine* clmul_ = nullptr;
    GHASHPowers powers_ = {};
    GHASHTable* table_ = nullptr;
};

}  // namespace juv
