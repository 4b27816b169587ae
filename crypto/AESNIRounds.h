// Internal to the AES-NI code (x86 only): the round keys of one run held as registers and the rounds
// of the cipher, shared by the AES engine and the AES-GCM one.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#define JUV_AESNI __attribute__((target("aes,sse4.1")))
#define JUV_AESNI_INLINE __attribute__((target("aes,sse4.1"), always_inline)) inline

namespace juv::aesni {

// Blocks kept in flight by the modes whose blocks are independent.
constexpr int kLanes = 8;
static_assert(kLanes == 8, "EndOfRound names each lane");

JUV_AESNI_INLINE __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
JUV_AESNI_INLINE void Store(uint8_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

// The round keys of one run. Nr is a compile-time constant so that the rounds unroll and the keys
// stay in registers rather than in a copy of the schedule on the stack.
template <int Nr>
struct Keys {
    __m128i k[Nr + 1];
};

template <int Nr>
JUV_AESNI_INLINE Keys<Nr> EncryptKeys(const uint8_t* xk) {
    Keys<Nr> keys;
#pragma GCC unroll 15
    for (int i = 0; i <= Nr; ++i) keys.k[i] = Load(xk + 16 * i);
    return keys;
}

// The two directions of the cipher, as AES-NI rounds.
struct Forward {
    JUV_AESNI_INLINE static __m128i Round(__m128i x, __m128i k) { return _mm_aesenc_si128(x, k); }
    JUV_AESNI_INLINE static __m128i Last(__m128i x, __m128i k) { return _mm_aesenclast_si128(x, k); }
};
struct Inverse {
    JUV_AESNI_INLINE static __m128i Round(__m128i x, __m128i k) { return _mm_aesdec_si128(x, k); }
    JUV_AESNI_INLINE static __m128i Last(__m128i x, __m128i k) { return _mm_aesdeclast_si128(x, k); }
};

template <class Direction, int Nr>
JUV_AESNI_INLINE __m128i Cipher1(__m128i x, const Keys<Nr>& keys) {
    x = _mm_xor_si128(x, keys.k[0]);
#pragma GCC unroll 15
    for (int r = 1; r < Nr; ++r) x = Direction::Round(x, keys.k[r]);
    return Direction::Last(x, keys.k[Nr]);
}

// Short of registers, the compiler would emit the eight blocks' rounds block after block, and the
// processor would then wait on each block's chain of rounds. An empty statement that takes and
// gives back all eight after each round keeps the rounds interleaved; it emits nothing.
JUV_AESNI_INLINE void EndOfRound(__m128i* x) {
    __asm__("" : "+x"(x[0]), "+x"(x[1]), "+x"(x[2]), "+x"(x[3]), "+x"(x[4]), "+x"(x[5]), "+x"(x[6]), "+x"(x[7]));
}

// Eight independent blocks, round by round, so the AES units never wait on one block's chain.
template <class Direction, int Nr>
JUV_AESNI_INLINE void Cipher8(__m128i* x, const Keys<Nr>& keys) {
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) x[j] = _mm_xor_si128(x[j], keys.k[0]);
#pragma GCC unroll 15
    for (int r = 1; r < Nr; ++r) {
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) x[j] = Direction::Round(x[j], keys.k[r]);
        EndOfRound(x);
    }
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) x[j] = Direction::Last(x[j], keys.k[Nr]);
}

// Calls f with the round count of a key of nk words as a compile-time constant.
template <class F>
void WithRounds(uint32_t nk, F f) {
    switch (nk) {
        case 4:
            return f(std::integral_constant<int, 10>{});
        case 6:
            return f(std::integral_constant<int, 12>{});
        default:
            return f(std::integral_constant<int, 14>{});
    }
}

}  // namespace juv::aesni

#endif
