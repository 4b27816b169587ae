// AES with the AES-NI instructions, on the same expanded key as the portable cipher. Modes whose
// blocks are independent (ECB both ways, CBC decryption, CTR) keep eight blocks in flight.
#include "crypto/AESNI.h"

#include "crypto/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#include "crypto/AES.h"
#include "crypto/SecureMemory.h"

#define JUV_AESNI __attribute__((target("aes,sse4.1")))
#define JUV_AESNI_INLINE __attribute__((target("aes,sse4.1"), always_inline)) inline

namespace juv {
namespace {

constexpr int kLanes = 8;

// The round keys of one run, held apart from the caller's schedule and wiped when the run ends.
struct Keys {
    __m128i k[15];
    uint32_t nr;
    Keys() = default;
    ~Keys() { SecureWipe(k, sizeof k); }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;
};

JUV_AESNI_INLINE __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
JUV_AESNI_INLINE void Store(uint8_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

JUV_AESNI_INLINE void LoadEncryptKeys(const uint8_t* xk, uint32_t nk, Keys& keys) {
    keys.nr = nk + 6;
    for (uint32_t i = 0; i <= keys.nr; ++i) keys.k[i] = Load(xk + 16 * i);
}

// The equivalent inverse cipher of AES-NI wants InvMixColumns applied to the middle round keys.
JUV_AESNI_INLINE void LoadDecryptKeys(const uint8_t* xk, uint32_t nk, Keys& keys) {
    keys.nr = nk + 6;
    keys.k[0] = Load(xk + 16 * keys.nr);
    for (uint32_t i = 1; i < keys.nr; ++i) keys.k[i] = _mm_aesimc_si128(Load(xk + 16 * (keys.nr - i)));
    keys.k[keys.nr] = Load(xk);
}

JUV_AESNI_INLINE __m128i Encrypt1(__m128i x, const Keys& keys) {
    x = _mm_xor_si128(x, keys.k[0]);
    for (uint32_t r = 1; r < keys.nr; ++r) x = _mm_aesenc_si128(x, keys.k[r]);
    return _mm_aesenclast_si128(x, keys.k[keys.nr]);
}

JUV_AESNI_INLINE __m128i Decrypt1(__m128i x, const Keys& keys) {
    x = _mm_xor_si128(x, keys.k[0]);
    for (uint32_t r = 1; r < keys.nr; ++r) x = _mm_aesdec_si128(x, keys.k[r]);
    return _mm_aesdeclast_si128(x, keys.k[keys.nr]);
}

JUV_AESNI_INLINE void Encrypt8(__m128i* x, const Keys& keys) {
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) x[j] = _mm_xor_si128(x[j], keys.k[0]);
    for (uint32_t r = 1; r < keys.nr; ++r) {
        const __m128i k = keys.k[r];
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) x[j] = _mm_aesenc_si128(x[j], k);
    }
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) x[j] = _mm_aesenclast_si128(x[j], keys.k[keys.nr]);
}

JUV_AESNI_INLINE void Decrypt8(__m128i* x, const Keys& keys) {
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) x[j] = _mm_xor_si128(x[j], keys.k[0]);
    for (uint32_t r = 1; r < keys.nr; ++r) {
        const __m128i k = keys.k[r];
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) x[j] = _mm_aesdec_si128(x[j], k);
    }
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) x[j] = _mm_aesdeclast_si128(x[j], keys.k[keys.nr]);
}

// Single blocks read the round keys straight from the schedule: no copy of the key is left behind.
JUV_AESNI void EncryptBlock(const uint8_t* in, uint8_t* out, const uint8_t* xk, uint32_t nk) {
    const uint32_t nr = nk + 6;
    __m128i x = _mm_xor_si128(Load(in), Load(xk));
    for (uint32_t r = 1; r < nr; ++r) x = _mm_aesenc_si128(x, Load(xk + 16 * r));
    Store(out, _mm_aesenclast_si128(x, Load(xk + 16 * nr)));
}

JUV_AESNI void DecryptBlock(const uint8_t* in, uint8_t* out, const uint8_t* xk, uint32_t nk) {
    const uint32_t nr = nk + 6;
    __m128i x = _mm_xor_si128(Load(in), Load(xk + 16 * nr));
    for (uint32_t r = nr - 1; r > 0; --r) x = _mm_aesdec_si128(x, _mm_aesimc_si128(Load(xk + 16 * r)));
    Store(out, _mm_aesdeclast_si128(x, Load(xk)));
}

JUV_AESNI void EcbEncrypt(const uint8_t* in, size_t blocks, uint8_t* out, const Keys& keys) {
    size_t i = 0;
    for (; i + kLanes <= blocks; i += kLanes) {
        __m128i x[kLanes];
        for (int j = 0; j < kLanes; ++j) x[j] = Load(in + 16 * (i + j));
        Encrypt8(x, keys);
        for (int j = 0; j < kLanes; ++j) Store(out + 16 * (i + j), x[j]);
    }
    for (; i < blocks; ++i) Store(out + 16 * i, Encrypt1(Load(in + 16 * i), keys));
}

JUV_AESNI void EcbDecrypt(const uint8_t* in, size_t blocks, uint8_t* out, const Keys& keys) {
    size_t i = 0;
    for (; i + kLanes <= blocks; i += kLanes) {
        __m128i x[kLanes];
        for (int j = 0; j < kLanes; ++j) x[j] = Load(in + 16 * (i + j));
        Decrypt8(x, keys);
        for (int j = 0; j < kLanes; ++j) Store(out + 16 * (i + j), x[j]);
    }
    for (; i < blocks; ++i) Store(out + 16 * i, Decrypt1(Load(in + 16 * i), keys));
}

JUV_AESNI void CbcEncrypt(const uint8_t* in, size_t blocks, uint8_t* out, const Keys& keys, uint8_t* reg) {
    __m128i r = Load(reg);
    for (size_t i = 0; i < blocks; ++i) {
        r = Encrypt1(_mm_xor_si128(Load(in + 16 * i), r), keys);
        Store(out + 16 * i, r);
    }
    Store(reg, r);
}

JUV_AESNI void CbcDecrypt(const uint8_t* in, size_t blocks, uint8_t* out, const Keys& keys, uint8_t* reg) {
    __m128i previous = Load(reg);
    size_t i = 0;
    for (; i + kLanes <= blocks; i += kLanes) {
        __m128i c[kLanes], x[kLanes];
        for (int j = 0; j < kLanes; ++j) x[j] = c[j] = Load(in + 16 * (i + j));  // all read before any write
        Decrypt8(x, keys);
        Store(out + 16 * i, _mm_xor_si128(x[0], previous));
        for (int j = 1; j < kLanes; ++j) Store(out + 16 * (i + j), _mm_xor_si128(x[j], c[j - 1]));
        previous = c[kLanes - 1];
    }
    for (; i < blocks; ++i) {
        const __m128i c = Load(in + 16 * i);
        Store(out + 16 * i, _mm_xor_si128(Decrypt1(c, keys), previous));
        previous = c;
    }
    Store(reg, previous);
}

JUV_AESNI void Ofb(const uint8_t* in, size_t blocks, uint8_t* out, const Keys& keys, uint8_t* reg) {
    __m128i r = Load(reg);
    for (size_t i = 0; i < blocks; ++i) {
        r = Encrypt1(r, keys);
        Store(out + 16 * i, _mm_xor_si128(Load(in + 16 * i), r));
    }
    Store(reg, r);
}

// The register is one 128-bit big-endian counter, kept here as two native halves.
struct Counter {
    uint64_t hi, lo;
    explicit Counter(const uint8_t* reg) : hi(__builtin_bswap64(Read64(reg))), lo(__builtin_bswap64(Read64(reg + 8))) {}
    JUV_AESNI_INLINE __m128i Next() {
        const __m128i block = _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(lo)),
                                             static_cast<long long>(__builtin_bswap64(hi)));
        if (++lo == 0) ++hi;
        return block;
    }
    void Save(uint8_t* reg) const {
        const uint64_t h = __builtin_bswap64(hi), l = __builtin_bswap64(lo);
        std::memcpy(reg, &h, 8);
        std::memcpy(reg + 8, &l, 8);
    }
    static uint64_t Read64(const uint8_t* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
};

JUV_AESNI void Ctr(const uint8_t* in, size_t blocks, uint8_t* out, const Keys& keys, uint8_t* reg) {
    Counter counter(reg);
    size_t i = 0;
    for (; i + kLanes <= blocks; i += kLanes) {
        __m128i x[kLanes];
        for (int j = 0; j < kLanes; ++j) x[j] = counter.Next();
        Encrypt8(x, keys);
        for (int j = 0; j < kLanes; ++j)
            Store(out + 16 * (i + j), _mm_xor_si128(Load(in + 16 * (i + j)), x[j]));
    }
    for (; i < blocks; ++i) Store(out + 16 * i, _mm_xor_si128(Load(in + 16 * i), Encrypt1(counter.Next(), keys)));
    counter.Save(reg);
}

JUV_AESNI void EncryptRun(const uint8_t* in, size_t n, uint8_t* out, const uint8_t* xk, uint32_t nk, uint8_t* reg,
                          uint32_t mode) {
    Keys keys;
    LoadEncryptKeys(xk, nk, keys);
    const size_t blocks = n / 16;
    switch (mode) {
        case kAESModeECB: EcbEncrypt(in, blocks, out, keys); break;
        case kAESModeCBC: CbcEncrypt(in, blocks, out, keys, reg); break;
        case kAESModeOFB: Ofb(in, blocks, out, keys, reg); break;
        default: Ctr(in, blocks, out, keys, reg); break;
    }
}

JUV_AESNI void DecryptRun(const uint8_t* in, size_t n, uint8_t* out, const uint8_t* xk, uint32_t nk, uint8_t* reg,
                          uint32_t mode) {
    if (mode == kAESModeOFB || mode == kAESModeCTR) return EncryptRun(in, n, out, xk, nk, reg, mode);
    Keys keys;
    LoadDecryptKeys(xk, nk, keys);
    if (mode == kAESModeECB)
        EcbDecrypt(in, n / 16, out, keys);
    else
        CbcDecrypt(in, n / 16, out, keys, reg);
}

constexpr AESEngine kAESNI{EncryptBlock, DecryptBlock, EncryptRun, DecryptRun};

}  // namespace

const AESEngine* AESNIEngine() { return Cpu().aesni ? &kAESNI : nullptr; }

}  // namespace juv

#else

namespace juv {

const AESEngine* AESNIEngine() { return nullptr; }

}  // namespace juv

#endif
