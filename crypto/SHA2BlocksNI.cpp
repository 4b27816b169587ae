// SHA-256 with the SHA extensions: SHA256RNDS2 runs two rounds on the state held as the pair ABEF, CDGH;
// SHA256MSG1 and SHA256MSG2 extend the message schedule four words at a time.
#include "crypto/SHA2Blocks.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <utility>

#define JUV_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))
#define JUV_SHA_INLINE __attribute__((target("sha,ssse3,sse4.1"), always_inline)) inline

namespace juv {
namespace {

// Four rounds (group G of sixteen) on the schedule words m[G % 4], preparing later groups on the way:
// the final step of group G + 1 and the first step of group G + 3.
template <int G>
JUV_SHA_INLINE void Group(__m128i (&m)[4], __m128i& abef, __m128i& cdgh, const uint8_t* block) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i& cur = m[G % 4];
    if constexpr (G < 4)
        cur = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * G)), byteSwap);
    __m128i msg = _mm_add_epi32(cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSHA256RoundConstants + 4 * G)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
    if constexpr (G >= 3 && G <= 14) {
        __m128i& next = m[(G + 1) % 4];
        next = _mm_add_epi32(next, _mm_alignr_epi8(cur, m[(G + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, cur);
    }
    msg = _mm_shuffle_epi32(msg, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
    if constexpr (G >= 1 && G <= 12) m[(G + 3) % 4] = _mm_sha256msg1_epu32(m[(G + 3) % 4], cur);
}

template <int... G>
JUV_SHA_INLINE void AllGroups(std::integer_sequence<int, G...>, __m128i (&m)[4], __m128i& abef, __m128i& cdgh,
                              const uint8_t* block) {
    (Group<G>(m, abef, cdgh, block), ...);
}

}  // namespace

JUV_SHA_TARGET void SHA256BlocksNI(uint32_t state[8], const uint8_t* blocks, size_t n) {
    // From the words A..H in memory order to the ABEF and CDGH pairs the instructions use.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; n > 0; --n, blocks += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i m[4];
        AllGroups(std::make_integer_sequence<int, 16>{}, m, abef, cdgh, blocks);
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

}  // namespace juv

#else

namespace juv {

// Never chosen: Cpu().sha is false on other processors.
void SHA256BlocksNI(uint32_t state[8], const uint8_t* blocks, size_t n) { SHA256BlocksPortable(state, blocks, n); }

}  // namespace juv

#endif
