// AES-GCM with AES-NI and PCLMULQDQ. Eight counter blocks go through the cipher at a time, and the
// GHASH of eight ciphertext blocks (the group before when encrypting, the same group when
// decrypting) is folded in between their rounds, multiplied by H^8 .. H^1 with one reduction: the
// AES and carry-less units then work side by side rather than in two passes over the data.
#include "crypto/GCMNI.h"

#include "crypto/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)

#include "crypto/AESNIRounds.h"
#include "crypto/GHASHCLMULField.h"

#define JUV_GCMNI __attribute__((target("aes,pclmul,sse4.1")))
#define JUV_GCMNI_INLINE __attribute__((target("aes,pclmul,sse4.1"), always_inline)) inline

namespace juv {
namespace {

using namespace aesni;
using namespace clmul;

static_assert(kLanes == kGHASHPowers, "a group of blocks is hashed with one power of H for each");

// The counter block byte-reversed, so that inc32 is an addition to its lowest 32-bit lane, which
// wraps without carrying into the other twelve bytes.
class Counter32 {
public:
    JUV_GCMNI_INLINE explicit Counter32(const uint8_t* block) : reversed_(LoadReversed(block)) {}
    JUV_GCMNI_INLINE __m128i Next() {
        const __m128i block = Reverse(reversed_);
        reversed_ = _mm_add_epi32(reversed_, _mm_set_epi32(0, 0, 0, 1));
        return block;
    }
    JUV_GCMNI_INLINE void Next8(__m128i* x) {
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) x[j] = Reverse(_mm_add_epi32(reversed_, _mm_set_epi32(0, 0, 0, j)));
        reversed_ = _mm_add_epi32(reversed_, _mm_set_epi32(0, 0, 0, kLanes));
    }
    JUV_GCMNI_INLINE void Save(uint8_t* block) const { StoreReversed(block, reversed_); }

private:
    __m128i reversed_;
};

JUV_GCMNI_INLINE void XorStore8(const uint8_t* in, const __m128i* stream, uint8_t* out) {
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) Store(out + 16 * j, _mm_xor_si128(Load(in + 16 * j), stream[j]));
}

template <int Nr>
JUV_GCMNI_INLINE void CryptGroup(const uint8_t* in, uint8_t* out, const Keys<Nr>& keys, Counter32& counter) {
    __m128i x[kLanes];
    counter.Next8(x);
    Cipher8<Forward>(x, keys);
    XorStore8(in, x, out);
}

// Fewer blocks than a group, one at a time.
template <int Nr>
JUV_GCMNI_INLINE void CryptTail(const uint8_t* in, size_t n, uint8_t* out, const Keys<Nr>& keys, Counter32& counter) {
    for (size_t j = 0; j < n; ++j)
        Store(out + 16 * j, _mm_xor_si128(Load(in + 16 * j), Cipher1<Forward>(counter.Next(), keys)));
}

// EndOfRound, and the product of the hash too, so that each round takes one block of the hash.
JUV_GCMNI_INLINE void EndOfHashedRound(__m128i* x, Wide& w) {
    __asm__(""
            : "+x"(x[0]), "+x"(x[1]), "+x"(x[2]), "+x"(x[3]), "+x"(x[4]), "+x"(x[5]), "+x"(x[6]), "+x"(x[7]),
              "+x"(w.lo), "+x"(w.mid), "+x"(w.hi));
}

// A group of counter blocks through the cipher, the eight blocks at `hashed` folded into acc one
// after each of the first eight rounds; returns the new acc. The blocks at `hashed` are all read
// before the caller writes the group's output, so they may be its input.
template <int Nr>
JUV_GCMNI_INLINE __m128i CipherAndHash8(__m128i* x, const Keys<Nr>& keys, const GHASHPowers& p, __m128i acc,
                                        const uint8_t* hashed) {
    Wide w = Zero();
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) x[j] = _mm_xor_si128(x[j], keys.k[0]);
#pragma GCC unroll 15
    for (int r = 1; r < Nr; ++r) {
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) x[j] = _mm_aesenc_si128(x[j], keys.k[r]);
        if (r <= kLanes) {
            const __m128i block = LoadReversed(hashed + 16 * (r - 1));
            const size_t k = kLanes + 1 - r;
            MultiplyAdd(w, r == 1 ? _mm_xor_si128(block, acc) : block, Power(p, k), FoldedPower(p, k));
            EndOfHashedRound(x, w);
        } else {
            EndOfRound(x);
        }
    }
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) x[j] = _mm_aesenclast_si128(x[j], keys.k[Nr]);
    return Reduce(w);
}

// The ciphertext is hashed one group behind, once it has been written.
template <int Nr>
JUV_GCMNI void EncryptNr(const uint8_t* in, size_t blocks, uint8_t* out, const uint8_t* xk, const GHASHPowers& p,
                         uint8_t* counterBlock, uint8_t* y) {
    const Keys<Nr> keys = EncryptKeys<Nr>(xk);
    Counter32 counter(counterBlock);
    __m128i acc = LoadReversed(y);
    const size_t whole = blocks - blocks % kLanes;
    if (whole > 0) CryptGroup(in, out, keys, counter);
    for (size_t i = kLanes; i < whole; i += kLanes) {
        __m128i x[kLanes];
        counter.Next8(x);
        acc = CipherAndHash8(x, keys, p, acc, out + 16 * (i - kLanes));
        XorStore8(in + 16 * i, x, out + 16 * i);
    }
    if (whole > 0) acc = HashBlocks(p, acc, out + 16 * (whole - kLanes), kLanes);
    CryptTail(in + 16 * whole, blocks - whole, out + 16 * whole, keys, counter);
    if (blocks > whole) acc = HashBlocks(p, acc, out + 16 * whole, blocks - whole);
    counter.Save(counterBlock);
    StoreReversed(y, acc);
}

template <int Nr>
JUV_GCMNI void DecryptNr(const uint8_t* in, size_t blocks, uint8_t* out, const uint8_t* xk, const GHASHPowers& p,
                         uint8_t* counterBlock, uint8_t* y) {
    const Keys<Nr> keys = EncryptKeys<Nr>(xk);
    Counter32 counter(counterBlock);
    __m128i acc = LoadReversed(y);
    const size_t whole = blocks - blocks % kLanes;
    for (size_t i = 0; i < whole; i += kLanes) {
        __m128i x[kLanes];
        counter.Next8(x);
        acc = CipherAndHash8(x, keys, p, acc, in + 16 * i);
        XorStore8(in + 16 * i, x, out + 16 * i);
    }
    if (blocks > whole) acc = HashBlocks(p, acc, in + 16 * whole, blocks - whole);
    CryptTail(in + 16 * whole, blocks - whole, out + 16 * whole, keys, counter);
    counter.Save(counterBlock);
    StoreReversed(y, acc);
}

template <int Nr>
JUV_GCMNI void CryptNr(const uint8_t* in, size_t blocks, uint8_t* out, const uint8_t* xk, uint8_t* counterBlock) {
    const Keys<Nr> keys = EncryptKeys<Nr>(xk);
    Counter32 counter(counterBlock);
    const size_t whole = blocks - blocks % kLanes;
    for (size_t i = 0; i < whole; i += kLanes) CryptGroup(in + 16 * i, out + 16 * i, keys, counter);
    CryptTail(in + 16 * whole, blocks - whole, out + 16 * whole, keys, counter);
    counter.Save(counterBlock);
}

void Encrypt(const uint8_t* in, size_t blocks, uint8_t* out, const uint8_t* xk, uint32_t nk, const GHASHPowers& p,
             uint8_t counter[16], uint8_t y[16]) {
    WithRounds(nk, [&](auto nr) { EncryptNr<decltype(nr)::value>(in, blocks, out, xk, p, counter, y); });
}

void Decrypt(const uint8_t* in, size_t blocks, uint8_t* out, const uint8_t* xk, uint32_t nk, const GHASHPowers& p,
             uint8_t counter[16], uint8_t y[16]) {
    WithRounds(nk, [&](auto nr) { DecryptNr<decltype(nr)::value>(in, blocks, out, xk, p, counter, y); });
}

void Crypt(const uint8_t* in, size_t blocks, uint8_t* out, const uint8_t* xk, uint32_t nk, uint8_t counter[16]) {
    WithRounds(nk, [&](auto nr) { CryptNr<decltype(nr)::value>(in, blocks, out, xk, counter); });
}

constexpr GCMNIEngine kGCMNI{Encrypt, Decrypt, Crypt};

}  // namespace

const GCMNIEngine* GCMNIEngineIfAvailable() { return Cpu().aesni && Cpu().pclmul ? &kGCMNI : nullptr; }

}  // namespace juv

#else

namespace juv {

const GCMNIEngine* GCMNIEngineIfAvailable() { return nullptr; }

}  // namespace juv

#endif
