// Internal to the carry-less GHASH code (x86 only): the field arithmetic shared by GHASH and the
// AES-GCM engine. Blocks are byte-reversed so that the standard's bit order becomes the reflected
// polynomial the instruction multiplies. Such a product comes out one bit short, so the powers of H
// are kept "primed", times x^-1, and the 256-bit products need no shift before their reduction
// modulo x^128 + x^7 + x^2 + x + 1, which takes two more carry-less multiplications. Several
// products are summed before one reduction, since the reduction is linear.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "crypto/GHASHCLMUL.h"

#define JUV_CLMUL __attribute__((target("pclmul,sse4.1")))
#define JUV_CLMUL_INLINE __attribute__((target("pclmul,sse4.1"), always_inline)) inline

namespace juv::clmul {

JUV_CLMUL_INLINE __m128i Reverse(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

JUV_CLMUL_INLINE __m128i LoadReversed(const uint8_t* p) {
    return Reverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

JUV_CLMUL_INLINE void StoreReversed(uint8_t* p, __m128i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), Reverse(x));
}

// The XOR of the two halves of x, in its low half: the third factor of Karatsuba's method.
JUV_CLMUL_INLINE __m128i Fold(__m128i x) { return _mm_xor_si128(x, _mm_shuffle_epi32(x, 0x4E)); }

// A 256-bit carry-less product not yet reduced: the low and high parts, and Karatsuba's middle
// product (a0 + a1)(b0 + b1), which gives the cross terms once the other two are added to it.
struct Wide {
    __m128i lo, mid, hi;
};

JUV_CLMUL_INLINE Wide Zero() { return {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()}; }

// w += a times b, given foldedB = Fold(b): three multiplications rather than four.
JUV_CLMUL_INLINE void MultiplyAdd(Wide& w, __m128i a, __m128i b, __m128i foldedB) {
    w.lo = _mm_xor_si128(w.lo, _mm_clmulepi64_si128(a, b, 0x00));
    w.hi = _mm_xor_si128(w.hi, _mm_clmulepi64_si128(a, b, 0x11));
    w.mid = _mm_xor_si128(w.mid, _mm_clmulepi64_si128(Fold(a), foldedB, 0x00));
}

// The 256-bit product of two blocks of which one is primed (see Prime), reduced: the product of the
// two unprimed blocks. The high 64 bits of the low half, then the rest of it, are folded into the
// high half by multiplying them by x^128 = x^7 + x^2 + x + 1 (the constant holds x^7 + x^2 + x in
// reversed order; the term 1 is the exchange of the halves).
JUV_CLMUL_INLINE __m128i Reduce(const Wide& w) {
    const __m128i poly = _mm_set_epi64x(0, static_cast<long long>(0xC200000000000000ull));
    const __m128i cross = _mm_xor_si128(w.mid, _mm_xor_si128(w.lo, w.hi));
    const __m128i lo = _mm_xor_si128(w.lo, _mm_slli_si128(cross, 8));
    const __m128i hi = _mm_xor_si128(w.hi, _mm_srli_si128(cross, 8));
    const __m128i once = _mm_xor_si128(_mm_shuffle_epi32(lo, 0x4E), _mm_clmulepi64_si128(lo, poly, 0x00));
    const __m128i twice = _mm_xor_si128(_mm_shuffle_epi32(once, 0x4E), _mm_clmulepi64_si128(once, poly, 0x00));
    return _mm_xor_si128(hi, twice);
}

// A block times x^-1, which its products with reversed operands are a bit short of. In reversed
// order that is one bit left, the bit shifted out (x^0) coming back as x^-1 = x^127 + x^6 + x + 1.
JUV_CLMUL_INLINE __m128i Prime(__m128i x) {
    const __m128i carries = _mm_srli_epi64(x, 63);
    const __m128i shifted = _mm_or_si128(_mm_slli_epi64(x, 1), _mm_slli_si128(carries, 8));
    const __m128i top = _mm_shuffle_epi32(_mm_srai_epi32(x, 31), 0xFF);  // all ones when x^0 was set
    const __m128i inverseX = _mm_set_epi64x(static_cast<long long>(0xC200000000000000ull), 1);
    return _mm_xor_si128(shifted, _mm_and_si128(top, inverseX));
}

// H^k primed, 1 <= k <= kGHASHPowers, and its fold.
JUV_CLMUL_INLINE __m128i Power(const GHASHPowers& p, size_t k) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p.h[k - 1]));
}
JUV_CLMUL_INLINE __m128i FoldedPower(const GHASHPowers& p, size_t k) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p.folded[k - 1]));
}

// The hash acc (byte-reversed) over the n blocks X1 .. Xn of data, 1 <= n <= kGHASHPowers:
// (acc + X1) H^n + X2 H^(n-1) + ... + Xn H, with one reduction.
JUV_CLMUL_INLINE __m128i HashBlocks(const GHASHPowers& p, __m128i acc, const uint8_t* data, size_t n) {
    Wide w = Zero();
    MultiplyAdd(w, _mm_xor_si128(acc, LoadReversed(data)), Power(p, n), FoldedPower(p, n));
#pragma GCC unroll 8
    for (size_t j = 1; j < n; ++j) MultiplyAdd(w, LoadReversed(data + 16 * j), Power(p, n - j), FoldedPower(p, n - j));
    return Reduce(w);
}

}  // namespace juv::clmul

#endif
