// SHA-512 with AVX2 and BMI2: the message schedule of two blocks is computed side by side in vector
// registers (block A in the low 128-bit lane, block B in the high one), two words per step, and the
// rounds run on scalar registers, where BMI2 gives rotations that keep their source.
#include "crypto/SHA2Blocks.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "crypto/SecureMemory.h"

#define JUV_AVX2_TARGET __attribute__((target("avx2,bmi2")))
#define JUV_AVX2_INLINE __attribute__((target("avx2,bmi2"), always_inline)) inline

namespace juv {
namespace {

template <int N>
JUV_AVX2_INLINE __m256i Rotr(__m256i x) {
    return _mm256_or_si256(_mm256_srli_epi64(x, N), _mm256_slli_epi64(x, 64 - N));
}

JUV_AVX2_INLINE __m256i Sigma0(__m256i x) {
    // A rotation by 8 bits is a byte shuffle.
    const __m256i rotr8 = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8,  //
                                           1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
    return _mm256_xor_si256(_mm256_xor_si256(Rotr<1>(x), _mm256_shuffle_epi8(x, rotr8)), _mm256_srli_epi64(x, 7));
}

JUV_AVX2_INLINE __m256i Sigma1(__m256i x) {
    return _mm256_xor_si256(_mm256_xor_si256(Rotr<19>(x), Rotr<61>(x)), _mm256_srli_epi64(x, 6));
}

// Schedule words t = 2s and 2s + 1 of both blocks plus their round constants, lanes as the words.
using Schedule = uint64_t[40][4];

// Step s of the schedule of blocks a and b into wk; x keeps the last 16 words of each block, two per
// register, and stays in registers across the rounds it is interleaved with.
JUV_AVX2_INLINE void ScheduleStep(int s, __m256i (&x)[8], const uint8_t* a, const uint8_t* b, Schedule& wk) {
    if (s < 8) {
        const __m256i byteSwap = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,  //
                                                  7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * s));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * s));
        x[s] = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), byteSwap);
    } else {
        // W[t] = sigma1(W[t-2]) + W[t-7] + sigma0(W[t-15]) + W[t-16], for t and t + 1 at once.
        const __m256i w7 = _mm256_alignr_epi8(x[(s - 3) % 8], x[(s - 4) % 8], 8);
        const __m256i w15 = _mm256_alignr_epi8(x[(s - 7) % 8], x[(s - 8) % 8], 8);
        x[s % 8] = _mm256_add_epi64(_mm256_add_epi64(x[s % 8], Sigma0(w15)),
                                    _mm256_add_epi64(w7, Sigma1(x[(s - 1) % 8])));
    }
    const __m256i k = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSHA512RoundConstants + 2 * s)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(wk[s]), _mm256_add_epi64(x[s % 8], k));
}

// The 80 rounds of one block from its lane of wk (0 for block A, 2 for block B), with the steps
// firstStep to firstStep + 19 of the next schedule interleaved, so that the vector units work on the
// next blocks while the scalar units run these rounds.
JUV_AVX2_INLINE void RoundsAndSchedule(uint64_t state[8], const Schedule& wk, int lane, int firstStep, __m256i (&x)[8],
                                       const uint8_t* nextA, const uint8_t* nextB, Schedule& next) {
    uint64_t v[8];
    for (int j = 0; j < 8; ++j) v[j] = state[j];
    uint64_t bc = v[1] ^ v[2];
#pragma GCC unroll 10
    for (int t = 0; t < 80; t += 8) {
        SHA2Rounds8(v, bc, [&](int i) { return wk[(t + i) / 2][lane + (t + i) % 2]; });
        ScheduleStep(firstStep + t / 4, x, nextA, nextB, next);
        ScheduleStep(firstStep + t / 4 + 1, x, nextA, nextB, next);
    }
    for (int j = 0; j < 8; ++j) state[j] += v[j];
}

}  // namespace

JUV_AVX2_TARGET void SHA512BlocksAVX2(uint64_t state[8], const uint8_t* blocks, size_t n) {
    if (n == 0) return;
    alignas(32) Schedule wk[2];
    __m256i x[8];
    // A lone block is scheduled in both lanes; only lane A is used.
    const uint8_t* b = n >= 2 ? blocks + 128 : blocks;
#pragma GCC unroll 40
    for (int s = 0; s < 40; ++s) ScheduleStep(s, x, blocks, b, wk[0]);
    for (int cur = 0; n > 0; cur ^= 1) {
        const bool pair = n >= 2;
        n -= pair ? 2 : 1;
        blocks += pair ? 256 : 128;
        // The next blocks' schedule; when none are left, a harmless repeat of the last pair's.
        const uint8_t* nextA = n > 0 ? blocks : blocks - 128;
        const uint8_t* nextB = n >= 2 ? blocks + 128 : nextA;
        RoundsAndSchedule(state, wk[cur], 0, 0, x, nextA, nextB, wk[cur ^ 1]);
        if (pair) {
            RoundsAndSchedule(state, wk[cur], 2, 20, x, nextA, nextB, wk[cur ^ 1]);
        } else {
#pragma GCC unroll 20
            for (int s = 20; s < 40; ++s) ScheduleStep(s, x, nextA, nextB, wk[cur ^ 1]);
        }
    }
    SecureWipe(wk, sizeof wk);  // its first words are the blocks themselves, a padded HMAC key among others
}

}  // namespace juv

#else

namespace juv {

// Never chosen: Cpu().avx2 is false on other processors.
void SHA512BlocksAVX2(uint64_t state[8], const uint8_t* blocks, size_t n) { SHA512BlocksPortable(state, blocks, n); }

}  // namespace juv

#endif
