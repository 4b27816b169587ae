// GHASH with PCLMULQDQ. Blocks are byte-reversed so that the standard's bit order becomes the
// reflected polynomial the instruction multiplies; the 256-bit product is shifted left by one bit
// and reduced modulo x^128 + x^7 + x^2 + x + 1 (the method of Gueron and Kounavis). Eight blocks are
// multiplied by H^8 .. H^1 and summed before one reduction, since both steps are linear.
#include "crypto/GHASHCLMUL.h"

#include "crypto/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define JUV_CLMUL __attribute__((target("pclmul,sse4.1")))
#define JUV_CLMUL_INLINE __attribute__((target("pclmul,sse4.1"), always_inline)) inline

namespace juv {
namespace {

constexpr size_t kLanes = 8;

JUV_CLMUL_INLINE __m128i Reverse(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

JUV_CLMUL_INLINE __m128i LoadReversed(const uint8_t* p) {
    return Reverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

JUV_CLMUL_INLINE void StoreReversed(uint8_t* p, __m128i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), Reverse(x));
}

// A 256-bit carry-less product not yet reduced: low, middle (the two cross terms) and high parts.
struct Wide {
    __m128i lo, mid, hi;
};

JUV_CLMUL_INLINE Wide Zero() { return {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()}; }

JUV_CLMUL_INLINE void MultiplyAdd(Wide& w, __m128i a, __m128i b) {
    w.lo = _mm_xor_si128(w.lo, _mm_clmulepi64_si128(a, b, 0x00));
    w.hi = _mm_xor_si128(w.hi, _mm_clmulepi64_si128(a, b, 0x11));
    w.mid = _mm_xor_si128(w.mid, _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x01), _mm_clmulepi64_si128(a, b, 0x10)));
}

JUV_CLMUL_INLINE __m128i Reduce(const Wide& w) {
    __m128i lo = _mm_xor_si128(w.lo, _mm_slli_si128(w.mid, 8));
    __m128i hi = _mm_xor_si128(w.hi, _mm_srli_si128(w.mid, 8));
    // [hi:lo] one bit left: the reflected operands leave the product one bit short.
    __m128i carryLo = _mm_srli_epi32(lo, 31);
    __m128i carryHi = _mm_srli_epi32(hi, 31);
    lo = _mm_slli_epi32(lo, 1);
    hi = _mm_slli_epi32(hi, 1);
    const __m128i across = _mm_srli_si128(carryLo, 12);
    carryHi = _mm_slli_si128(carryHi, 4);
    carryLo = _mm_slli_si128(carryLo, 4);
    lo = _mm_or_si128(lo, carryLo);
    hi = _mm_or_si128(_mm_or_si128(hi, carryHi), across);
    // Reduction of the low half into the high one.
    __m128i a = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi32(lo, 31), _mm_slli_epi32(lo, 30)), _mm_slli_epi32(lo, 25));
    const __m128i b = _mm_srli_si128(a, 4);
    a = _mm_slli_si128(a, 12);
    lo = _mm_xor_si128(lo, a);
    __m128i c = _mm_xor_si128(_mm_xor_si128(_mm_srli_epi32(lo, 1), _mm_srli_epi32(lo, 2)), _mm_srli_epi32(lo, 7));
    c = _mm_xor_si128(c, b);
    lo = _mm_xor_si128(lo, c);
    return _mm_xor_si128(hi, lo);
}

JUV_CLMUL void Init(const uint8_t h[16], GHASHPowers* powers) {
    const __m128i h1 = LoadReversed(h);
    __m128i power = h1;
    _mm_store_si128(reinterpret_cast<__m128i*>(powers->h[0]), power);
    for (size_t k = 1; k < kLanes; ++k) {
        Wide w = Zero();
        MultiplyAdd(w, power, h1);
        power = Reduce(w);
        _mm_store_si128(reinterpret_cast<__m128i*>(powers->h[k]), power);
    }
}

JUV_CLMUL void Blocks(const GHASHPowers& powers, uint8_t y[16], const uint8_t* data, size_t n) {
    __m128i p[kLanes];
#pragma GCC unroll 8
    for (size_t k = 0; k < kLanes; ++k) p[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(powers.h[k]));
    __m128i acc = LoadReversed(y);
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes, data += 16 * kLanes) {
        Wide w = Zero();
        MultiplyAdd(w, _mm_xor_si128(acc, LoadReversed(data)), p[kLanes - 1]);
#pragma GCC unroll 8
        for (size_t j = 1; j < kLanes; ++j) MultiplyAdd(w, LoadReversed(data + 16 * j), p[kLanes - 1 - j]);
        acc = Reduce(w);
    }
    for (; i < n; ++i, data += 16) {
        Wide w = Zero();
        MultiplyAdd(w, _mm_xor_si128(acc, LoadReversed(data)), p[0]);
        acc = Reduce(w);
    }
    StoreReversed(y, acc);
}

constexpr GHASHCLMULEngine kCLMUL{Init, Blocks};

}  // namespace

const GHASHCLMULEngine* GHASHCLMULEngineIfAvailable() { return Cpu().pclmul ? &kCLMUL : nullptr; }

}  // namespace juv

#else

namespace juv {

const GHASHCLMULEngine* GHASHCLMULEngineIfAvailable() { return nullptr; }

}  // namespace juv

#endif
