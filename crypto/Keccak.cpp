#include "crypto/Keccak.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "crypto/CpuFeatures.h"
#include "crypto/SecureMemory.h"

// Lanes are XORed and read as bytes in memory order, which is the FIPS 202 order on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the sponge's byte order assumes a little-endian host");

namespace juv {
namespace {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808AULL, 0x8000000080008000ULL, 0x000000000000808BULL,
    0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL, 0x000000000000008AULL, 0x0000000000000088ULL,
    0x0000000080008009ULL, 0x000000008000000AULL, 0x000000008000808BULL, 0x800000000000008BULL, 0x8000000000008089ULL,
    0x8000000000008003ULL, 0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800AULL, 0x800000008000000AULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

// Lanes kept complemented on the portable path (x + 5y: (1,0) (2,0) (3,1) (2,2) (2,3) (0,4)): with them
// inverted, chi needs one NOT per row instead of five, the trick for processors without ANDN.
constexpr int kComplementedLanes[6] = {1, 2, 8, 12, 17, 20};

[[gnu::always_inline]] inline uint64_t Rotl(uint64_t v, int n) { return (v << n) | (v >> (64 - n)); }

// chi on one row of five lanes (already through theta, rho and pi). The complemented forms keep the
// lanes of kComplementedLanes inverted from one round to the next.
template <int kRow, bool kComplemented>
[[gnu::always_inline]] inline void ChiRow(uint64_t b0, uint64_t b1, uint64_t b2, uint64_t b3, uint64_t b4,
                                          uint64_t* e) {
    if constexpr (!kComplemented) {
        e[0] = b0 ^ (~b1 & b2);
        e[1] = b1 ^ (~b2 & b3);
        e[2] = b2 ^ (~b3 & b4);
        e[3] = b3 ^ (~b4 & b0);
        e[4] = b4 ^ (~b0 & b1);
    } else if constexpr (kRow == 0) {
        e[0] = b0 ^ (b1 | b2);
        e[1] = b1 ^ (~b2 | b3);
        e[2] = b2 ^ (b3 & b4);
        e[3] = b3 ^ (b4 | b0);
        e[4] = b4 ^ (b0 & b1);
    } else if constexpr (kRow == 1) {
        e[0] = b0 ^ (b1 | b2);
        e[1] = b1 ^ (b2 & b3);
        e[2] = b2 ^ (b3 | ~b4);
        e[3] = b3 ^ (b4 | b0);
        e[4] = b4 ^ (b0 & b1);
    } else if constexpr (kRow == 2) {
        const uint64_t nb3 = ~b3;
        e[0] = b0 ^ (b1 | b2);
        e[1] = b1 ^ (b2 & b3);
        e[2] = b2 ^ (nb3 & b4);
        e[3] = nb3 ^ (b4 | b0);
        e[4] = b4 ^ (b0 & b1);
    } else if constexpr (kRow == 3) {
        const uint64_t nb3 = ~b3;
        e[0] = b0 ^ (b1 & b2);
        e[1] = b1 ^ (b2 | b3);
        e[2] = b2 ^ (nb3 | b4);
        e[3] = nb3 ^ (b4 & b0);
        e[4] = b4 ^ (b0 | b1);
    } else {
        const uint64_t nb1 = ~b1;
        e[0] = b0 ^ (nb1 & b2);
        e[1] = nb1 ^ (b2 | b3);
        e[2] = b2 ^ (b3 & b4);
        e[3] = b3 ^ (b4 | b0);
        e[4] = b4 ^ (b0 & b1);
    }
}

// One round from a into e, every lane named by its index so the compiler keeps them in registers.
// Row y of the output takes lane (x + 3y) mod 5 + 5x of the input for x = 0..4 (pi), each rotated (rho).
template <bool kComplemented>
[[gnu::always_inline]] inline void Round(const uint64_t* a, uint64_t* e, uint64_t roundConstant) {
    const uint64_t c0 = a[0] ^ a[5] ^ a[10] ^ a[15] ^ a[20];
    const uint64_t c1 = a[1] ^ a[6] ^ a[11] ^ a[16] ^ a[21];
    const uint64_t c2 = a[2] ^ a[7] ^ a[12] ^ a[17] ^ a[22];
    const uint64_t c3 = a[3] ^ a[8] ^ a[13] ^ a[18] ^ a[23];
    const uint64_t c4 = a[4] ^ a[9] ^ a[14] ^ a[19] ^ a[24];
    const uint64_t d0 = c4 ^ Rotl(c1, 1);
    const uint64_t d1 = c0 ^ Rotl(c2, 1);
    const uint64_t d2 = c1 ^ Rotl(c3, 1);
    const uint64_t d3 = c2 ^ Rotl(c4, 1);
    const uint64_t d4 = c3 ^ Rotl(c0, 1);
    ChiRow<0, kComplemented>(a[0] ^ d0, Rotl(a[6] ^ d1, 44), Rotl(a[12] ^ d2, 43), Rotl(a[18] ^ d3, 21),
                             Rotl(a[24] ^ d4, 14), e + 0);
    e[0] ^= roundConstant;
    ChiRow<1, kComplemented>(Rotl(a[3] ^ d3, 28), Rotl(a[9] ^ d4, 20), Rotl(a[10] ^ d0, 3), Rotl(a[16] ^ d1, 45),
                             Rotl(a[22] ^ d2, 61), e + 5);
    ChiRow<2, kComplemented>(Rotl(a[1] ^ d1, 1), Rotl(a[7] ^ d2, 6), Rotl(a[13] ^ d3, 25), Rotl(a[19] ^ d4, 8),
                             Rotl(a[20] ^ d0, 18), e + 10);
    ChiRow<3, kComplemented>(Rotl(a[4] ^ d4, 27), Rotl(a[5] ^ d0, 36), Rotl(a[11] ^ d1, 10), Rotl(a[17] ^ d2, 15),
                             Rotl(a[23] ^ d3, 56), e + 15);
    ChiRow<4, kComplemented>(Rotl(a[2] ^ d2, 62), Rotl(a[8] ^ d3, 55), Rotl(a[14] ^ d4, 39), Rotl(a[15] ^ d0, 41),
                             Rotl(a[21] ^ d1, 2), e + 20);
}

template <bool kComplemented>
[[gnu::always_inline]] inline void Permute(uint64_t* state) {
    uint64_t a[25], e[25];
    std::memcpy(a, state, sizeof a);
    if constexpr (kComplemented) {
        for (int lane : kComplementedLanes) a[lane] = ~a[lane];
    }
    for (int round = 0; round < 24; round += 2) {
        Round<kComplemented>(a, e, kRoundConstants[round]);
        Round<kComplemented>(e, a, kRoundConstants[round + 1]);
    }
    if constexpr (kComplemented) {
        for (int lane : kComplementedLanes) a[lane] = ~a[lane];
    }
    std::memcpy(state, a, sizeof a);
}

void PermutePortable(uint64_t* state) { Permute<true>(state); }

#if defined(__x86_64__) || defined(__i386__)
#define JUV_KECCAK_BMI 1

// ANDN makes chi one instruction per lane and RORX rotates without a copy, so the plain form wins here.
__attribute__((target("bmi,bmi2"))) void PermuteBmi(uint64_t* state) { Permute<false>(state); }
#endif

}  // namespace

void KeccakF1600(uint64_t state[25]) {
#ifdef JUV_KECCAK_BMI
    // ANDN is BMI1: a virtual machine may mask it while offering BMI2.
    if (Cpu().bmi1 && Cpu().bmi2) {
        PermuteBmi(state);
        return;
    }
#endif
    PermutePortable(state);
}

KeccakState::KeccakState(uint32_t rateBytes) : rate_(rateBytes) {}

KeccakState::~KeccakState() { SecureWipe(lanes_, sizeof lanes_); }

void KeccakState::XorByte(uint32_t position, uint8_t value) { reinterpret_cast<uint8_t*>(lanes_)[position] ^= value; }

void KeccakState::Absorb(const uint8_t* data, uint64_t n) {
    // Complete a block begun by an earlier call.
    while (n > 0 && position_ != 0) {
        XorByte(position_, *data++);
        --n;
        if (++position_ == rate_) {
            Permute();
            position_ = 0;
        }
    }
    // Whole blocks straight from the caller's buffer, a lane at a time.
    const uint32_t wholeLanes = rate_ / 8;
    while (n >= rate_) {
        for (uint32_t i = 0; i < wholeLanes; ++i) {
            uint64_t lane;
            std::memcpy(&lane, data + 8 * i, 8);
            lanes_[i] ^= lane;
        }
        for (uint32_t i = 8 * wholeLanes; i < rate_; ++i) XorByte(i, data[i]);
        Permute();
        data += rate_;
        n -= rate_;
    }
    for (; n > 0; --n) XorByte(position_++, *data++);
}

void KeccakState::AbsorbZeros(uint64_t n) {
    static const uint8_t kZeros[200] = {};
    while (n > 0) {
        const uint64_t take = std::min<uint64_t>(n, sizeof kZeros);
        Absorb(kZeros, take);
        n -= take;
    }
}

void KeccakState::Finish(uint8_t suffix) {
    XorByte(position_, suffix);
    // A suffix with its top bit in the last byte would collide with the final bit: it needs a block of its own.
    if ((suffix & 0x80) != 0 && position_ == rate_ - 1) Permute();
    XorByte(rate_ - 1, 0x80);
    Permute();
    position_ = 0;
}

void KeccakState::Squeeze(uint8_t* out, uint64_t n) {
    while (n > 0) {
        if (position_ == rate_) {
            Permute();
            position_ = 0;
        }
        const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(n, rate_ - position_));
        std::memcpy(out, reinterpret_cast<const uint8_t*>(lanes_) + position_, take);
        position_ += take;
        out += take;
        n -= take;
    }
}

void KeccakSponge(uint32_t rate, uint32_t capacity, const uint8_t* in, uint64_t inLen, uint8_t suffix, uint8_t* out,
                  uint64_t outLen) {
    if (uint64_t{rate} + capacity != 1600 || rate == 0 || rate % 8 != 0) return;
    KeccakState sponge(rate / 8);
    sponge.Absorb(in, inLen);
    sponge.Finish(suffix);
    sponge.Squeeze(out, outLen);
}

}  // namespace juv
