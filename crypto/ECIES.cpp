/*
 * Implements ECIES once, as templates over a scheme struct that supplies the curve type, the key
 * size, the error codes, the key generator, the seed-to-scalar function and the hash. JUV_ECIES at
 * the end stamps out the exported functions for each curve. Encrypt and Decrypt both call
 * DeriveKeys, which turns one party's seed and the other's public key into K. Each then splits K
 * into an AES half and a CMAC half. The file functions read the whole input into memory through
 * WithWholeFile and hand it to the buffer functions.
 */
#include "crypto/ECIES.h"

#include <cstring>

#include "crypto/AES.h"
#include "crypto/CMAC.h"
#include "crypto/Codecs.h"
#include "crypto/Ed25519.h"
#include "crypto/Ed511187.h"
#include "crypto/EdwardsCurve.h"
#include "crypto/FileIO.h"
#include "crypto/SHA2.h"
#include "crypto/SHA3.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

// A 16-byte tag; with the ephemeral key it makes the overhead: 32 + 16 = 48 bytes for Ed25519, 64
// + 16 = 80 for Ed511187.
constexpr uint32_t kTagBits = 128;

struct ECIES25519Scheme {
    using Curve = Curve25519;
    static constexpr uint32_t kKey = kEd25519KeySize;  // bytes of a key, of the shared point and of K
    static constexpr uint32_t kOverhead = kECIES25519Overhead;
    static constexpr int kShortBlob = kECIES25519ShortBlob;
    static constexpr int kNullPointer = kECIES25519NullPointer;
    static constexpr int kNoMemory = kECIES25519NoMemory;
    static constexpr int kOutputTooSmall = kECIES25519OutputTooSmall;
    static constexpr int kBadPoint = kECIES25519BadPoint;
    static constexpr auto BlobLength = ECIES25519BlobLength;
    static int Generate(uint8_t* publicKey, uint8_t* seed) { return Ed25519_GenerateKeyPair(publicKey, seed); }
    static int SecretScalar(const uint8_t* seed, uint16_t* s) { return Ed25519_SecretScalar(seed, s); }
    // SHA-256 with 256 output bits yields 32 bytes, exactly kKey, so K fills its buffer; SHA3-512
    // below gives 64 for the larger curve.
    static int Hash(const uint8_t* shared, uint8_t* k) { return SHA2Hash(shared, kKey, 256, k); }
};

struct ECIES511187Scheme {
    using Curve = Curve511187;
    static constexpr uint32_t kKey = kEd511187KeySize;
    static constexpr uint32_t kOverhead = kECIES511187Overhead;
    static constexpr int kShortBlob = kECIES511187ShortBlob;
    static constexpr int kNullPointer = kECIES511187NullPointer;
    static constexpr int kNoMemory = kECIES511187NoMemory;
    static constexpr int kOutputTooSmall = kECIES511187OutputTooSmall;
    static constexpr int kBadPoint = kECIES511187BadPoint;
    static constexpr auto BlobLength = ECIES511187BlobLength;
    static int Generate(uint8_t* publicKey, uint8_t* seed) { return Ed511187_GenerateKeyPair(publicKey, seed); }
    static int SecretScalar(const uint8_t* seed, uint16_t* s) { return Ed511187_SecretScalar(seed, s); }
    static int Hash(const uint8_t* shared, uint8_t* k) { return SHA3Hash(shared, kKey, 512, k); }
};

// K splits into the AES key and the CMAC key, each of half its bytes.
template <class S>
constexpr uint32_t kHalfKey = S::kKey / 2;
// Key bits of each half: 16 bytes give 128 for Ed25519, 32 bytes give 256 for Ed511187.
template <class S>
constexpr uint32_t kKeyBits = 8 * kHalfKey<S>;
// The longest plaintext whose blob length fits in 32 bits.
template <class S>
constexpr uint32_t kMaxPlaintext = UINT32_MAX - S::kOverhead - kAESBlockSize;

// K = the hash of the encoding of s P, s the secret scalar of the seed and P the point of the peer's key,
// which is refused unless its order is the prime L.
template <class S>
int DeriveKeys(const uint8_t* seed, const uint8_t* peerKey, uint8_t* k) {
    using Curve = typename S::Curve;
    EdwardsPoint<Curve> peer, shared;
    uint16_t scalar[Curve::kWords], encoding[Curve::kHalf];
    uint8_t sharedBytes[S::kKey];
    WipeOnExit wipeShared(shared);
    WipeOnExit wipeScalar(scalar);
    WipeOnExit wipeEncoding(encoding);
    WipeOnExit wipeBytes(sharedBytes);
    // The encoding buffer first holds the peer key as big-endian words and is reused below for the
    // shared point.
    BytesToWordsBE(peerKey, S::kKey, encoding);
    if (const int rc = edwards::DecodePoint<Curve>(encoding, peer); rc != 0) return rc;
    if (const int rc = S::SecretScalar(seed, scalar); rc != 0) return rc;
    // Any result other than 1 becomes kBadPoint, so a peer key that decodes but fails the
    // prime-order multiplication never yields K.
    if (edwards::ScalarMultOfPrimeOrder<Curve>(scalar, peer, shared) != 1) return S::kBadPoint;
    if (const int rc = edwards::EncodePoint<Curve>(shared, encoding); rc != 0) return rc;
    WordsToBytesBE(encoding, Curve::kHalf, sharedBytes);
    // The hash writes K; the locals holding the scalar, the shared point and its encoding are
    // wiped on return.
    return S::Hash(sharedBytes, k);
}

template <class S>
int Encrypt(const uint8_t* plaintext, uint32_t length, const uint8_t* publicKey, uint8_t* out, uint32_t* outLength) {
    if (plaintext == nullptr || publicKey == nullptr || out == nullptr || outLength == nullptr) return S::kNullPointer;
    // Bounds the blob length: the longest plaintext leaves room for the overhead and one block of
    // padding below UINT32_MAX.
    if (length > kMaxPlaintext<S>) return S::kNoMemory;
    uint8_t ephemeral[S::kKey], k[S::kKey];
    WipeOnExit wipeEphemeral(ephemeral);
    WipeOnExit wipeK(k);
    // The ephemeral public key goes straight to the front of the blob.
    if (const int rc = S::Generate(out, ephemeral); rc != 0) return rc;
    // Only the ephemeral seed and the recipient key take part; the seed is wiped on return,
    // leaving just its public key in out.
    if (const int rc = DeriveKeys<S>(ephemeral, publicKey, k); rc != 0) return rc;
    uint8_t* cipher = out + S::kKey;
    uint32_t c = 0;
    // The first kHalfKey bytes of K are the AES key, and c receives the padded length: 20
    // plaintext bytes give 32, and 16 give 32 as well, a full block of padding.
    int rc = AESEncryptBuffer(plaintext, length, cipher, &c, k, kKeyBits<S>, 0, nullptr, 1, kAESModeECB);
    if (rc != 0) return rc;
    // The tag covers the ciphertext only and lands right after it, giving ephemeral key |
    // ciphertext | tag; *outLength is set only after both steps return 0.
    rc = AESCMAC(cipher, c, k + kHalfKey<S>, kKeyBits<S>, cipher + c, kTagBits);
    if (rc != 0) return rc;
    *outLength = c + S::kOverhead;
    return 0;
}

template <class S>
int EncryptAlt(const char* text, const uint8_t* publicKey, uint8_t* out, uint32_t* outLength) {
    if (text == nullptr) return S::kNullPointer;
    // The length is checked as a size_t before the cast to 32 bits, so a longer text is refused
    // rather than cut short; Encrypt checks the other pointers.
    const size_t length = strlen(text);
    if (length > kMaxPlaintext<S>) return S::kNoMemory;
    return Encrypt<S>(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(length), publicKey, out, outLength);
}

// The c ciphertext bytes straight into out when it can hold them all, else through a wiped buffer,
// so that a plaintext never runs past the capacity.
template <class S>
int DecryptCipher(const uint8_t* cipher, uint32_t c, const uint8_t* aesKey, uint8_t* out, uint32_t capacity,
                  uint32_t* outLength) {
    // With PKCS#7 padding the plaintext is shorter than c, so a capacity of at least c lets out
    // take the decryption directly.
    if (capacity >= c)
        return AESDecryptBuffer(cipher, c, out, outLength, aesKey, kKeyBits<S>, 0, nullptr, 1, kAESModeECB);
    ChunkBuffer plain(c);
    if (plain.p == nullptr) return S::kNoMemory;
    plain.used = c;
    uint32_t m = 0;
    const int rc = AESDecryptBuffer(cipher, c, plain.p, &m, aesKey, kKeyBits<S>, 0, nullptr, 1, kAESModeECB);
    if (rc != 0) return rc;
    // Example: c = 32 and capacity 20: a 20-byte plaintext is copied, while a 24-byte one gives
    // -705 or -805 and out is left untouched.
    if (m > capacity) return S::kOutputTooSmall;
    memcpy(out, plain.p, m);
    *outLength = m;
    return 0;
}

template <class S>
int Decrypt(const uint8_t* blob, uint32_t length, const uint8_t* seed, uint8_t* out, uint32_t capacity,
            uint32_t* outLength) {
    if (blob == nullptr || seed == nullptr || out == nullptr || outLength == nullptr) return S::kNullPointer;
    // Example: for Ed25519 the minimum is 48 + 16 = 64 bytes: the ephemeral key, one block and the
    // tag.
    if (length < S::kOverhead + kAESBlockSize) return S::kShortBlob;
    const uint32_t c = length - S::kOverhead;
    // c excludes the key and the tag, so it must be a whole number of AES blocks.
    if (c % kAESBlockSize != 0) return kAESCipherLength;
    uint8_t k[S::kKey];
    WipeOnExit wipeK(k);
    // The blob begins with the sender's ephemeral public key, so it serves as the peer key here.
    if (const int rc = DeriveKeys<S>(seed, blob, k); rc != 0) return rc;
    const uint8_t* cipher = blob + S::kKey;
    // A wrong tag ends the call before any decryption, and out stays untouched.
    if (const int rc = AESCMACVerify(cipher, c, k + kHalfKey<S>, kKeyBits<S>, cipher + c, kTagBits); rc != 0) return rc;
    return DecryptCipher<S>(cipher, c, k, out, capacity, outLength);
}

// Reads a whole file of at most limit bytes into a heap buffer (wiped afterwards) and hands it to
// use: -203 when the file fails, noMemory when it is longer than limit or cannot be held.
template <class Use>
int WithWholeFile(const char* path, uint32_t limit, int noMemory, Use use) {
    CFile in(path, "rb");
    if (!in) return kAESFileFailed;
    const int64_t size = in.Size();
    if (size < 0) return kAESFileFailed;
    // The uint32_t limit is converted to int64_t for this comparison, so any limit up to
    // UINT32_MAX works.
    if (size > limit) return noMemory;
    const auto n = static_cast<uint32_t>(size);
    // An empty file still asks for a one-byte buffer; n stays 0, and use receives the length 0.
    ChunkBuffer data(n == 0 ? 1 : n);
    if (data.p == nullptr) return noMemory;
    data.used = n;
    if (in.ReadFull(data.p, n) != n) return kAESFileFailed;
    return use(data.p, n);
}

// The output is opened only once the blob is made, so a failure leaves an existing file alone.
template <class S>
int EncryptFile(const char* inPath, const uint8_t* publicKey, const char* outPath) {
    if (inPath == nullptr || publicKey == nullptr || outPath == nullptr) return S::kNullPointer;
    return WithWholeFile(inPath, kMaxPlaintext<S>, S::kNoMemory, [&](const uint8_t* plain, uint32_t n) {
        // Sized by the blob formula: an empty file gives a 64-byte Ed25519 blob, 16 bytes of it
        // padding.
        ChunkBuffer blob(S::BlobLength(n));
        if (blob.p == nullptr) return S::kNoMemory;
        uint32_t written = 0;
        if (const int rc = Encrypt<S>(plain, n, publicKey, blob.p, &written); rc != 0) return rc;
        CFile out(outPath, "wb+");
        // Opening, writing and closing must each succeed; any failure is -203.
        return out && out.WriteAll(blob.p, written) && out.Close() ? 0 : kAESFileFailed;
    });
}

template <class S>
int DecryptFile(const char* inPath, const uint8_t* seed, const char* outPath) {
    if (inPath == nullptr || seed == nullptr || outPath == nullptr) return S::kNullPointer;
    return WithWholeFile(inPath, UINT32_MAX, S::kNoMemory, [&](const uint8_t* blob, uint32_t n) {
        // The plaintext is shorter than its blob, so n bytes of capacity let Decrypt write
        // straight into this buffer.
        ChunkBuffer plain(n == 0 ? 1 : n);
        if (plain.p == nullptr) return S::kNoMemory;
        plain.used = n;
        uint32_t m = 0;
        if (const int rc = Decrypt<S>(blob, n, seed, plain.p, n, &m); rc != 0) return rc;
        // Reached only after every check in Decrypt has passed; the output is written through
        // TempOutputFile and counts as done only when Commit succeeds.
        TempOutputFile out(outPath, kCopyOutput);
        return out && out.file().WriteAll(plain.p, m) && out.Commit() ? 0 : kAESFileFailed;
    });
}

}  // namespace

// Defines seven functions for one prefix, each forwarding to the templates above; DecryptAlt
// decrypts into a local length that it discards.
#define JUV_ECIES(Name, Scheme)                                                                            \
    int Name##_GenerateEphemeralKey(uint8_t* publicKey, uint8_t* privateKey) {                             \
        return Scheme::Generate(publicKey, privateKey);                                                    \
    }                                                                                                      \
    int Name##_Encrypt(const uint8_t* plaintext, uint32_t length, const uint8_t* publicKey, uint8_t* out,  \
                       uint32_t* outLength) {                                                              \
        return Encrypt<Scheme>(plaintext, length, publicKey, out, outLength);                              \
    }                                                                                                      \
    int Name##_EncryptAlt(const char* text, const uint8_t* publicKey, uint8_t* out, uint32_t* outLength) { \
        return EncryptAlt<Scheme>(text, publicKey, out, outLength);                                        \
    }                                                                                                      \
    int Name##_Decrypt(const uint8_t* blob, uint32_t length, const uint8_t* privateKey, uint8_t* out,      \
                       uint32_t capacity, uint32_t* outLength) {                                           \
        return Decrypt<Scheme>(blob, length, privateKey, out, capacity, outLength);                        \
    }                                                                                                      \
    int Name##_DecryptAlt(const uint8_t* blob, uint32_t length, const uint8_t* privateKey, uint8_t* out,   \
                          uint32_t capacity) {                                                             \
        uint32_t ignored = 0;                                                                              \
        return Decrypt<Scheme>(blob, length, privateKey, out, capacity, &ignored);                         \
    }                                                                                                      \
    int Name##_EncryptFile(const char* inPath, const uint8_t* publicKey, const char* outPath) {            \
        return EncryptFile<Scheme>(inPath, publicKey, outPath);                                            \
    }                                                                                                      \
    int Name##_DecryptFile(const char* inPath, const uint8_t* privateKey, const char* outPath) {           \
        return DecryptFile<Scheme>(inPath, privateKey, outPath);                                           \
    }

// One expansion per curve, giving the ECIES25519_ and ECIES511187_ functions declared in
// crypto/ECIES.h.
JUV_ECIES(ECIES25519, ECIES25519Scheme)
JUV_ECIES(ECIES511187, ECIES511187Scheme)

}  // namespace juv
