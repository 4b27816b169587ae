// Key generation, signing and verification of the library's two Edwards-curve signature schemes,
// written once over scheme traits; crypto/Ed25519.h and crypto/Ed511187.h give them their names.
// Keys and seeds have Curve::kWords bytes, signatures twice that, digests 2 Curve::kWords bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/EdwardsParams.h"

namespace juv::edwards {

struct HashPiece {
    const uint8_t* data;
    uint32_t length;
};

// Ed25519: SHA-512 for the secret expansion, the nonce and the challenge.
struct Ed25519Scheme {
    using Curve = Curve25519;
    static constexpr int kNullPointer = -401;
    static constexpr int kInvalid = -408;
    // A key or R whose y is above p or zero leaves its point zero and fails at the first addition.
    static constexpr bool kUndecodableFailsLate = true;
    static void HashSecret(const HashPiece* pieces, size_t count, uint8_t* out);
    static void HashChallenge(const HashPiece* pieces, size_t count, uint8_t* out);
};

// Ed511187: 128 bytes of SHAKE256 for the secret expansion and the nonce, of SHAKE128 for the challenge.
struct Ed511187Scheme {
    using Curve = Curve511187;
    static constexpr int kNullPointer = -901;
    static constexpr int kInvalid = -908;
    static constexpr bool kUndecodableFailsLate = false;
    static void HashSecret(const HashPiece* pieces, size_t count, uint8_t* out);
    static void HashChallenge(const HashPiece* pieces, size_t count, uint8_t* out);
};

// The byte form of keys, signatures and digests read as numbers.
struct ByteOrder {
    int (*toBytes)(const uint16_t* words, uint32_t wordCount, uint8_t* out);
    int (*toWords)(const uint8_t* bytes, uint32_t byteCount, uint16_t* out);
    bool sFirst;  // a signature holds S before R
};

// The system's own: 16-bit words high byte first, least significant word first, S before R.
extern const ByteOrder kWordOrder;
// RFC 8032: little-endian, R before S.
extern const ByteOrder kLittleEndianOrder;

// The clamped secret scalar (an element, upper half zero) and, when prefix is not null, the nonce prefix
// (kWords bytes) of a seed.
template <class Scheme>
int ExpandSecret(const uint8_t* seed, uint8_t* prefix, uint16_t* scalar);

// A fresh random seed into privateKey and its public key.
template <class Scheme>
int GenerateKeyPair(const ByteOrder& order, uint8_t* publicKey, uint8_t* privateKey);

// The deterministic signature of a message under the seed. The public key entering the challenge is
// derived from the seed, so a key handed in that does not belong to it can never leak the scalar
// through two signatures sharing a nonce; the caller's key is not read.
template <class Scheme>
int Sign(const ByteOrder& order, const uint8_t* message, uint32_t length, const uint8_t* seed, uint8_t* signature);

// 0 when the signature is valid, kInvalid when not, or the code of a failing step.
template <class Scheme>
int Verify(const ByteOrder& order, const uint8_t* message, uint32_t length, const uint8_t* publicKey,
           const uint8_t* signature);

}  // namespace juv::edwards
