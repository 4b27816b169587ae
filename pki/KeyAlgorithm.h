// What the algorithm code of a certificate (0 Ed25519, 1 Ed511187, 2 to 4 RSA of 2048, 3072 and 4096
// bits) decides: which key object, the sizes of keys, signatures and wrapped keys, and whether key
// bytes read from outside can be a key of that algorithm at all.
#pragma once

#include <cstdint>
#include <span>

#include "pki/InfoCert.h"

namespace juv {

// Any other code counts as RSA-4096, the certificate's rule for lengths and key operations.
bool IsEdwardsAlgorithm(int32_t algorithm);
// The curve number (0, 1) of an Edwards code, or the RSA size code (0, 1, 2) of the others.
uint32_t KeyObjectCode(int32_t algorithm);

// 32 or 64 bytes of an Edwards key; the modulus (and private exponent) bytes of an RSA key.
uint32_t KeyBytes(int32_t algorithm);
// 64, 128, 256, 384 or 512; any other code gives 512.
uint32_t SignatureBytes(int32_t algorithm);
// The key object's code for a signature that does not hold: -408, -908 or -316.
int32_t InvalidSignatureCode(int32_t algorithm);
// The key wrap of `length` bytes: the ephemeral key, the padded ciphertext and the tag for the
// Edwards curves, one modulus for RSA.
uint64_t WrappedKeyBytes(int32_t algorithm, uint64_t length);

// SHA-256 of the data, the digest every certificate signature covers: 0 or the hash's code.
int SignatureDigest(std::span<const uint8_t> data, uint8_t (&digest)[32]);
// data() of a buffer, or of a byte never read when it is empty: the library refuses null pointers.
const uint8_t* NonNullData(std::span<const uint8_t> data);

// The algorithm of the key an Edwards and an RSA key object hold, the one the recorded code names:
// what sizes every buffer they read or fill.
template <class EdwardsKey, class RSAKey>
int32_t HeldKeyAlgorithm(int32_t recorded, const EdwardsKey& edwards, const RSAKey& rsa) {
    if (IsEdwardsAlgorithm(recorded)) return edwards.GetCurve() == 0 ? kAlgoEd25519 : kAlgoEd511187;
    return kAlgoRsa2048 + static_cast<int32_t>(rsa.GetSizeCode());
}

// An encoding of a point of the curve whose order is the prime group order (no small-order part).
bool IsValidEdwardsPublicKey(int32_t algorithm, std::span<const uint8_t> key);
// An odd modulus of the algorithm's size or one bit shorter, as two primes of half the size give
// (least significant byte first).
bool IsValidRSAModulus(int32_t algorithm, std::span<const uint8_t> modulus);

}  // namespace juv
