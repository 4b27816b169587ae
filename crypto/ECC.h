// The Edwards curves of the key objects by number: 0 Ed25519 with ECIES 255-19, 1 Ed511187 with
// ECIES 511-187. TECCKeyPair and TECCPublicKey dispatch through this table; a number without an entry
// has no key length and every operation on it fails with -914.
#pragma once

#include <cstdint>

namespace juv {

constexpr int32_t kECCCurveEd25519 = 0;
constexpr int32_t kECCCurveEd511187 = 1;
// Room for the key of either curve.
constexpr uint32_t kECCMaxKeyLength = 64;

// Codes the two curves share with -911 to -913.
constexpr int kECCUnknownCurve = -914;
constexpr int kECCNoPrivateKey = -915;  // a key pair whose seed was never generated or set

// The functions of one curve and its key length.
struct ECCCurve {
    uint32_t keyLength;  // bytes of a seed and of a public key
    int (*generate)(uint8_t* publicKey, uint8_t* privateKey);
    int (*sign)(const uint8_t* message, uint32_t length, const uint8_t* privateKey, const uint8_t* publicKey,
                uint8_t* signature);
    int (*verify)(const uint8_t* message, uint32_t length, const uint8_t* publicKey, const uint8_t* signature);
    int (*encrypt)(const uint8_t* plaintext, uint32_t length, const uint8_t* publicKey, uint8_t* out,
                   uint32_t* outLength);
    int (*decrypt)(const uint8_t* blob, uint32_t length, const uint8_t* privateKey, uint8_t* out, uint32_t capacity,
                   uint32_t* outLength);
};

// The entry of curve 0 or 1; null for any other number.
const ECCCurve* ECCCurveOf(int32_t curve);

// The key length of a curve; 0 for a number without an entry.
uint32_t ECCKeyLength(int32_t curve);

// The start of a key object's operation: the error reset and the curve's entry, or null with -914 in
// the error.
const ECCCurve* ECCStartOperation(int32_t curve, int32_t& error);

}  // namespace juv
