/*
 * Runs the SHA-2 compression over consecutive blocks with one template for both word sizes: each
 * block is loaded as 16 big-endian words, taken through 64 or 80 rounds in groups of eight with a
 * rolling 16-word message schedule, and added back into the chaining state. The round constants
 * are declared in the header so other compression forms can share them.
 */
#include "crypto/SHA2Blocks.h"

#include "crypto/SecureMemory.h"

namespace juv {

const uint32_t kSHA256RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const uint64_t kSHA512RoundConstants[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

namespace {

template <class Word>
inline Word LoadBigEndian(const uint8_t* p) {
    Word w = 0;
    for (size_t i = 0; i < sizeof(Word); ++i) w = (w << 8) | p[i];
    return w;
}

// Rounds 0 to 15 take the block's words; from round 16 on, each word of the 16-word window is replaced
// by the next schedule word just before its round.
template <class Word, int Rounds>
void Blocks(Word state[8], const uint8_t* p, size_t n, const Word* k) {
    Word w[16];
    // Each pass consumes 16 words, 64 bytes for SHA-256 and 128 for SHA-512; n of 0 leaves the
    // state untouched.
    for (; n > 0; --n, p += 16 * sizeof(Word)) {
        for (int j = 0; j < 16; ++j) w[j] = LoadBigEndian<Word>(p + j * sizeof(Word));
        Word v[8];
        for (int j = 0; j < 8; ++j) v[j] = state[j];
        // bc starts as b ^ c, which SHA2Round needs for its first Maj.
        Word bc = v[1] ^ v[2];
#pragma GCC unroll 2
        // Rounds 0 to 15 use the loaded words unchanged, in two groups of eight.
        for (int t = 0; t < 16; t += 8) SHA2Rounds8(v, bc, [&](int i) { return k[t + i] + w[t + i]; });
#pragma GCC unroll 8
        // 64 rounds give six more groups for SHA-256, 80 give eight for SHA-512.
        for (int t = 16; t < Rounds; t += 8) {
            SHA2Rounds8(v, bc, [&](int i) {
                Word& x = w[(t + i) & 15];
                // Before the update w[(t+i)&15] still holds W[t-16], and the offsets +14, +9 and
                // +1 modulo 16 reach W[t-2], W[t-7] and W[t-15]: at t 16 and i 0 this is w[0] +=
                // Sigma1(w[14]) + w[9] + Sigma0(w[1]).
                x += SHA2Sigma1(w[(t + i + 14) & 15]) + w[(t + i + 9) & 15] + SHA2Sigma0(w[(t + i + 1) & 15]);
                return k[t + i] + x;
            });
        }
        // Every group of eight ends with the variables back in their roles, so v[j] lines up with
        // state[j] for the feed-forward.
        for (int j = 0; j < 8; ++j) state[j] += v[j];
    }
    SecureWipe(w, sizeof w);  // the window held block words, a padded HMAC key among others
}

}  // namespace

void SHA256BlocksPortable(uint32_t state[8], const uint8_t* blocks, size_t n) {
    Blocks<uint32_t, 64>(state, blocks, n, kSHA256RoundConstants);
}

void SHA512BlocksPortable(uint64_t state[8], const uint8_t* blocks, size_t n) {
    Blocks<uint64_t, 80>(state, blocks, n, kSHA512RoundConstants);
}

}  // namespace juv
