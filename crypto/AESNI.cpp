// AES with the AES-NI instructions, on the same expanded key as the portable cipher. Modes whose
// blocks are independent (ECB both ways, CBC decryption, CTR) keep eight blocks in flight.
#include "crypto/AESNI.h"

#include "crypto/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cstring>

#include "crypto/AES.h"
#include "crypto/AESNIRounds.h"

namespace juv {
namespace {

using namespace aesni;

// The equivalent inverse cipher of AES-NI wants InvMixColumns applied to the middle round keys.
template <int Nr>
JUV_AESNI_INLINE Keys<Nr> DecryptKeys(const uint8_t* xk) {
    // The round keys are stored in reverse order: k[0] is the schedule's last round key and k[Nr]
    // its first. Only the middle keys pass through InvMixColumns; with Nr 10, k[1] is
    // InvMixColumns of round key 9.
    Keys<Nr> keys;
    keys.k[0] = Load(xk + 16 * Nr);
#pragma GCC unroll 15
    for (int i = 1; i < Nr; ++i) keys.k[i] = _mm_aesimc_si128(Load(xk + 16 * (Nr - i)));
    keys.k[Nr] = Load(xk);
    return keys;
}

JUV_AESNI_INLINE void LoadLanes(const uint8_t* in, __m128i* x) {
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) x[j] = Load(in + 16 * j);
}

template <class Direction, int Nr>
JUV_AESNI void Ecb(const uint8_t* in, size_t blocks, uint8_t* out, const Keys<Nr>& keys) {
    size_t i = 0;
    // Full groups of kLanes blocks go through Cipher8 and the rest go one at a time. With 20
    // blocks and eight lanes, that is two groups and then four single blocks.
    for (; i + kLanes <= blocks; i += kLanes) {
        __m128i x[kLanes];
        LoadLanes(in + 16 * i, x);
        Cipher8<Direction>(x, keys);
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) Store(out + 16 * (i + j), x[j]);
    }
    for (; i < blocks; ++i) Store(out + 16 * i, Cipher1<Direction>(Load(in + 16 * i), keys));
}

template <int Nr>
JUV_AESNI void CbcEncrypt(const uint8_t* in, size_t blocks, uint8_t* out, const Keys<Nr>& keys, uint8_t* reg) {
    // CBC encryption is serial, because each input needs the previous cipher block. With zero
    // blocks the register is written back unchanged.
    __m128i r = Load(reg);
    for (size_t i = 0; i < blocks; ++i) {
        r = Cipher1<Forward>(_mm_xor_si128(Load(in + 16 * i), r), keys);
        Store(out + 16 * i, r);
    }
    // The register ends as the last cipher block, so a later call, such as the next file chunk,
    // continues the chain.
    Store(reg, r);
}

template <int Nr>
JUV_AESNI void CbcDecrypt(const uint8_t* in, size_t blocks, uint8_t* out, const Keys<Nr>& keys, uint8_t* reg) {
    __m128i previous = Load(reg);
    size_t i = 0;
    for (; i + kLanes <= blocks; i += kLanes) {
        __m128i c[kLanes], x[kLanes];
        // The ciphertext is kept in c because x is overwritten by the cipher, and c[j - 1] is
        // still needed to unchain block j.
        LoadLanes(in + 16 * i, c);  // all read before any write: in may be out
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) x[j] = c[j];
        Cipher8<Inverse>(x, keys);
        // The first block of a group XORs with the register or with the last ciphertext of the
        // previous group.
        Store(out + 16 * i, _mm_xor_si128(x[0], previous));
#pragma GCC unroll 8
        for (int j = 1; j < kLanes; ++j) Store(out + 16 * (i + j), _mm_xor_si128(x[j], c[j - 1]));
        previous = c[kLanes - 1];
    }
    for (; i < blocks; ++i) {
        const __m128i c = Load(in + 16 * i);
        Store(out + 16 * i, _mm_xor_si128(Cipher1<Inverse>(c, keys), previous));
        previous = c;
    }
    // The register becomes the last ciphertext block read.
    Store(reg, previous);
}

template <int Nr>
JUV_AESNI void Ofb(const uint8_t* in, size_t blocks, uint8_t* out, const Keys<Nr>& keys, uint8_t* reg) {
    __m128i r = Load(reg);
    for (size_t i = 0; i < blocks; ++i) {
        // Each keystream block is the cipher of the previous one, so OFB cannot run lanes in
        // parallel. The register ends as the last keystream block.
        r = Cipher1<Forward>(r, keys);
        Store(out + 16 * i, _mm_xor_si128(Load(in + 16 * i), r));
    }
    Store(reg, r);
}

// The register is one 128-bit big-endian counter, kept here as two native halves.
struct Counter {
    uint64_t hi, lo;
    // On x86 the byte swap turns the register's big-endian bytes into native 64-bit numbers.
    explicit Counter(const uint8_t* reg) : hi(Read64(reg)), lo(Read64(reg + 8)) {}
    JUV_AESNI_INLINE __m128i Next() {
        // _mm_set_epi64x takes the high lane first, so the swapped hi lands in bytes 0..7 and lo
        // in bytes 8..15. This rebuilds big-endian byte order.
        const __m128i block = _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(lo)),
                                             static_cast<long long>(__builtin_bswap64(hi)));
        // The carry moves into hi. A lo of all ones wraps to 0 and hi gains 1, and all ones in
        // both halves wraps to zero.
        if (++lo == 0) ++hi;
        return block;
    }
    void Save(uint8_t* reg) const {
        // The saved value is the counter after the last block used, so the next call goes on from
        // there.
        const uint64_t h = __builtin_bswap64(hi), l = __builtin_bswap64(lo);
        std::memcpy(reg, &h, 8);
        std::memcpy(reg + 8, &l, 8);
    }
    static uint64_t Read64(const uint8_t* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return __builtin_bswap64(v);
    }
};

template <int Nr>
JUV_AESNI void Ctr(const uint8_t* in, size_t blocks, uint8_t* out, const Keys<Nr>& keys, uint8_t* reg) {
    Counter counter(reg);
    size_t i = 0;
    for (; i + kLanes <= blocks; i += kLanes) {
        __m128i x[kLanes];
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) x[j] = counter.Next();
        Cipher8<Forward>(x, keys);
#pragma GCC unroll 8
        // Each block is read and then written at the same offset, which allows in and out to be
        // the same memory.
        for (int j = 0; j < kLanes; ++j) Store(out + 16 * (i + j), _mm_xor_si128(Load(in + 16 * (i + j)), x[j]));
    }
    for (; i < blocks; ++i)
        Store(out + 16 * i, _mm_xor_si128(Load(in + 16 * i), Cipher1<Forward>(counter.Next(), keys)));
    counter.Save(reg);
}

template <int Nr>
JUV_AESNI void EncryptRunNr(const uint8_t* in, size_t n, uint8_t* out, const uint8_t* xk, uint8_t* reg, uint32_t mode) {
    const Keys<Nr> keys = EncryptKeys<Nr>(xk);
    // Only whole blocks are counted, and bytes past the last multiple of 16 are not touched.
    const size_t blocks = n / 16;
    switch (mode) {
        case kAESModeECB:
            return Ecb<Forward>(in, blocks, out, keys);
        case kAESModeCBC:
            return CbcEncrypt(in, blocks, out, keys, reg);
        case kAESModeOFB:
            return Ofb(in, blocks, out, keys, reg);
        default:
            // Any mode other than 0, 1 or 2 takes the CTR path here.
            return Ctr(in, blocks, out, keys, reg);
    }
}

template <int Nr>
JUV_AESNI void DecryptRunNr(const uint8_t* in, size_t n, uint8_t* out, const uint8_t* xk, uint8_t* reg, uint32_t mode) {
    // OFB and CTR decryption XOR the same keystream as encryption, so they reuse the forward keys.
    if (mode == kAESModeOFB || mode == kAESModeCTR) return EncryptRunNr<Nr>(in, n, out, xk, reg, mode);
    // Only ECB and CBC decryption need the inverse-cipher round keys.
    const Keys<Nr> keys = DecryptKeys<Nr>(xk);
    if (mode == kAESModeECB) return Ecb<Inverse>(in, n / 16, out, keys);
    CbcDecrypt(in, n / 16, out, keys, reg);
}

// Single blocks read the round keys straight from the schedule.
template <int Nr>
JUV_AESNI void EncryptBlockNr(const uint8_t* in, uint8_t* out, const uint8_t* xk) {
    Store(out, Cipher1<Forward>(Load(in), EncryptKeys<Nr>(xk)));
}

template <int Nr>
JUV_AESNI void DecryptBlockNr(const uint8_t* in, uint8_t* out, const uint8_t* xk) {
    Store(out, Cipher1<Inverse>(Load(in), DecryptKeys<Nr>(xk)));
}

void EncryptBlock(const uint8_t* in, uint8_t* out, const uint8_t* xk, uint32_t nk) {
    // WithRounds gives the lambda a type whose value, the round count for nk, becomes the template
    // argument.
    WithRounds(nk, [&](auto nr) { EncryptBlockNr<decltype(nr)::value>(in, out, xk); });
}

void DecryptBlock(const uint8_t* in, uint8_t* out, const uint8_t* xk, uint32_t nk) {
    WithRounds(nk, [&](auto nr) { DecryptBlockNr<decltype(nr)::value>(in, out, xk); });
}

void EncryptRun(const uint8_t* in, size_t n, uint8_t* out, const uint8_t* xk, uint32_t nk, uint8_t* reg,
                uint32_t mode) {
    WithRounds(nk, [&](auto nr) { EncryptRunNr<decltype(nr)::value>(in, n, out, xk, reg, mode); });
}

void DecryptRun(const uint8_t* in, size_t n, uint8_t* out, const uint8_t* xk, uint32_t nk, uint8_t* reg,
                uint32_t mode) {
    WithRounds(nk, [&](auto nr) { DecryptRunNr<decltype(nr)::value>(in, n, out, xk, reg, mode); });
}

// The key-generation instruction substitutes every byte of words 1 and 3 of its operand and returns
// SubWord(word 1) as its word 0.
JUV_AESNI uint32_t SubWord(uint32_t word) {
    // _mm_set1_epi32 copies the word into all four lanes, so word 1 of the operand is the input
    // word. The round constant is 0, so nothing is XORed into the result.
    const __m128i x = _mm_set1_epi32(static_cast<int>(word));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_aeskeygenassist_si128(x, 0)));
}

// The four cipher entry points and SubWord are listed in the order the AESEngine initializer takes
// them.
constexpr AESEngine kAESNI{EncryptBlock, DecryptBlock, EncryptRun, DecryptRun, SubWord};

}  // namespace

// This is null when the CPU reports no AES-NI.
const AESEngine* AESNIEngine() { return Cpu().aesni ? &kAESNI : nullptr; }

}  // namespace juv

#else

namespace juv {

// Builds for other processors never offer this engine.
const AESEngine* AESNIEngine() { return nullptr; }

}  // namespace juv

#endif
