// Keccak-f[1600] and the sponge over it: the engine under SHA-3, SHAKE, cSHAKE, KMAC, TupleHash and HMAC.
#pragma once

#include <cstdint>

namespace juv {

// Permutes the 25 lanes in place (24 rounds). Picks the BMI path when the processor has it; both paths
// give the same result.
void KeccakF1600(uint64_t state[25]);

// One sponge call: absorbs the input, pads with the suffix byte and 0x80, squeezes outLen bytes.
// rate and capacity are in bits; when they do not add up to 1600 or the rate is not a non-zero multiple
// of 8, nothing is written.
void KeccakSponge(uint32_t rate, uint32_t capacity, const uint8_t* in, uint64_t inLen, uint8_t suffix, uint8_t* out,
                  uint64_t outLen);

// A sponge fed in pieces, so composite inputs (encodings around a message, a file read in chunks) are
// absorbed without being copied together first. The state is wiped on destruction.
class KeccakState {
public:
    // rateBytes: 1 to 200.
    explicit KeccakState(uint32_t rateBytes);
    ~KeccakState();
    KeccakState(const KeccakState&) = delete;
    KeccakState& operator=(const KeccakState&) = delete;

    void Absorb(const uint8_t* data, uint64_t n);
    void AbsorbZeros(uint64_t n);
    // Ends absorbing: the suffix byte, the final 0x80 and the permutation.
    void Finish(uint8_t suffix);
    // Output bytes, one rate-sized block at a time, permuting between blocks; may be called repeatedly.
    void Squeeze(uint8_t* out, uint64_t n);

    uint32_t RateBytes() const { return rate_; }

private:
    void XorByte(uint32_t position, uint8_t value);
    void Permute() { KeccakF1600(lanes_); }

    uint64_t lanes_[25] = {};
    uint32_t rate_;
    uint32_t position_ = 0;  // next byte of the current block
};

}  // namespace juv
