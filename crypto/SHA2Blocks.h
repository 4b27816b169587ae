// The SHA-256 and SHA-512 compression functions (FIPS 180-4) over whole blocks: a portable form of each,
// SHA-NI for SHA-256 and AVX2 with BMI2 for SHA-512. SHA2.cpp picks the path through Cpu(); every path
// gives the same results. The round templates below are shared by the portable and AVX2 forms.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace juv {

extern const uint32_t kSHA256RoundConstants[64];
extern const uint64_t kSHA512RoundConstants[80];

// Each folds n consecutive blocks (64 bytes for SHA-256, 128 for SHA-512) into the eight state words.
void SHA256BlocksPortable(uint32_t state[8], const uint8_t* blocks, size_t n);
void SHA512BlocksPortable(uint64_t state[8], const uint8_t* blocks, size_t n);
// Needs SHA, SSSE3 and SSE4.1 (Cpu().sha).
void SHA256BlocksNI(uint32_t state[8], const uint8_t* blocks, size_t n);
// Needs AVX2 and BMI2 (Cpu().avx2 and Cpu().bmi2).
void SHA512BlocksAVX2(uint64_t state[8], const uint8_t* blocks, size_t n);

// The functions of the two word sizes.
inline uint32_t SHA2Sum0(uint32_t x) { return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22); }
inline uint32_t SHA2Sum1(uint32_t x) { return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25); }
inline uint32_t SHA2Sigma0(uint32_t x) { return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3); }
inline uint32_t SHA2Sigma1(uint32_t x) { return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10); }
inline uint64_t SHA2Sum0(uint64_t x) { return std::rotr(x, 28) ^ std::rotr(x, 34) ^ std::rotr(x, 39); }
inline uint64_t SHA2Sum1(uint64_t x) { return std::rotr(x, 14) ^ std::rotr(x, 18) ^ std::rotr(x, 41); }
inline uint64_t SHA2Sigma0(uint64_t x) { return std::rotr(x, 1) ^ std::rotr(x, 8) ^ (x >> 7); }
inline uint64_t SHA2Sigma1(uint64_t x) { return std::rotr(x, 19) ^ std::rotr(x, 61) ^ (x >> 6); }

// One round with kw = K[t] + W[t]. The caller rotates the roles of the working variables instead of
// moving them; bc carries b ^ c from round to round (it is the next round's a ^ b), so Maj needs no c.
template <class Word>
[[gnu::always_inline]] inline void SHA2Round(Word a, Word b, Word& d, Word e, Word f, Word g, Word& h, Word& bc,
                                             Word kw) {
    const Word t1 = h + SHA2Sum1(e) + (g ^ (e & (f ^ g))) + kw;
    const Word ab = a ^ b;
    d += t1;
    h = t1 + SHA2Sum0(a) + (b ^ (ab & bc));
    bc = ab;
}

// Eight rounds, after which every variable is back in its role; kw(i) gives K + W of the i-th of them.
template <class Word, class KW>
[[gnu::always_inline]] inline void SHA2Rounds8(Word (&v)[8], Word& bc, KW kw) {
    Word &a = v[0], &b = v[1], &c = v[2], &d = v[3], &e = v[4], &f = v[5], &g = v[6], &h = v[7];
    SHA2Round(a, b, d, e, f, g, h, bc, kw(0));
    SHA2Round(h, a, c, d, e, f, g, bc, kw(1));
    SHA2Round(g, h, b, c, d, e, f, bc, kw(2));
    SHA2Round(f, g, a, b, c, d, e, bc, kw(3));
    SHA2Round(e, f, h, a, b, c, d, bc, kw(4));
    SHA2Round(d, e, g, h, a, b, c, bc, kw(5));
    SHA2Round(c, d, f, g, h, a, b, bc, kw(6));
    SHA2Round(b, c, e, f, g, h, a, bc, kw(7));
}

}  // namespace juv
