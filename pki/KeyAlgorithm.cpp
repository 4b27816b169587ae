/*
 * Maps a certificate's algorithm code to key-object codes, byte sizes and error codes, and screens
 * key bytes read from outside before they reach a key object. Only codes 0 and 1 take the Edwards
 * branches; every other value falls to the RSA branch, where KeyObjectCode picks the size.
 */
#include "pki/KeyAlgorithm.h"

#include <array>
#include <climits>

#include "crypto/Codecs.h"
#include "crypto/ECIES.h"
#include "crypto/Ed25519.h"
#include "crypto/Ed511187.h"
#include "crypto/RSA.h"
#include "crypto/SHA2.h"

namespace juv {

namespace {

template <class Point, class Decode, class HasPrimeOrder>
bool DecodesToPrimeOrder(std::span<const uint8_t> key, Decode decode, HasPrimeOrder hasPrimeOrder) {
    // The buffer holds the larger curve's key as 16-bit words read big-endian. Callers pass
    // exactly KeyBytes bytes, so an Ed25519 key fills only the first half and the rest stays zero.
    std::array<uint16_t, kEd511187KeySize / 2> words{};
    BytesToWordsBE(key.data(), static_cast<uint32_t>(key.size()), words.data());
    Point point{};
    // A key passes only when decode returns 0 and the order check returns 1; a point that decodes
    // but has a small-order part is refused.
    return decode(words.data(), point) == 0 && hasPrimeOrder(point) == 1;
}

}  // namespace

bool IsEdwardsAlgorithm(int32_t algorithm) { return algorithm == kAlgoEd25519 || algorithm == kAlgoEd511187; }

uint32_t KeyObjectCode(int32_t algorithm) {
    if (IsEdwardsAlgorithm(algorithm)) return static_cast<uint32_t>(algorithm);
    // Example: 3 (RSA-3072) gives 1, while 4 and any unknown code give 2, so KeyBytes then sizes a
    // 4096-bit modulus.
    return algorithm == kAlgoRsa2048 || algorithm == kAlgoRsa3072 ? static_cast<uint32_t>(algorithm - kAlgoRsa2048) : 2;
}

uint32_t KeyBytes(int32_t algorithm) {
    if (algorithm == kAlgoEd25519) return kEd25519KeySize;
    if (algorithm == kAlgoEd511187) return kEd511187KeySize;
    return RSAModulusBytes(2048 + 1024 * KeyObjectCode(algorithm));
}

uint32_t SignatureBytes(int32_t algorithm) {
    if (algorithm == kAlgoEd25519) return kEd25519SignatureSize;
    if (algorithm == kAlgoEd511187) return kEd511187SignatureSize;
    return KeyBytes(algorithm);
}

int32_t InvalidSignatureCode(int32_t algorithm) {
    if (algorithm == kAlgoEd25519) return kEd25519InvalidSignature;
    if (algorithm == kAlgoEd511187) return kEd511187InvalidSignature;
    return kRSABadSignature;
}

uint64_t WrappedKeyBytes(int32_t algorithm, uint64_t length) {
    if (!IsEdwardsAlgorithm(algorithm)) return KeyBytes(algorithm);
    if (length > UINT32_MAX / 2) return UINT64_MAX;  // beyond any blob of 32-bit length
    const auto m = static_cast<uint32_t>(length);
    return algorithm == kAlgoEd25519 ? ECIES25519BlobLength(m) : ECIES511187BlobLength(m);
}

int SignatureDigest(std::span<const uint8_t> data, uint8_t (&digest)[32]) {
    // Data longer than a 32-bit length is refused before the cast. Empty data is hashed with
    // length 0 through NonNullData's static byte.
    if (data.size() > UINT32_MAX) return kSHA2BadSize;
    return SHA256Hash(NonNullData(data), static_cast<uint32_t>(data.size()), digest);
}

const uint8_t* NonNullData(std::span<const uint8_t> data) {
    static const uint8_t kNothing = 0;
    return data.empty() ? &kNothing : data.data();
}

bool IsValidEdwardsPublicKey(int32_t algorithm, std::span<const uint8_t> key) {
    if (!IsEdwardsAlgorithm(algorithm) || key.size() != KeyBytes(algorithm)) return false;
    if (algorithm == kAlgoEd25519)
        return DecodesToPrimeOrder<Ed25519Point>(key, Ed25519_DecodePoint, Ed25519_HasPrimeOrder);
    return DecodesToPrimeOrder<Ed511187Point>(key, Ed511187_DecodePoint, Ed511187_HasPrimeOrder);
}

bool IsValidRSAModulus(int32_t algorithm, std::span<const uint8_t> modulus) {
    if (IsEdwardsAlgorithm(algorithm) || modulus.size() != KeyBytes(algorithm)) return false;
    // front() is the least significant byte, so its low bit makes the modulus odd. A top byte of
    // at least 0x40 has bit 6 or 7 set; a top byte of 0x3F is refused.
    return (modulus.front() & 1) != 0 && modulus.back() >= 0x40;
}

}  // namespace juv
