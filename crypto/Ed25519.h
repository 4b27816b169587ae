// Ed25519 (edwards25519 of RFC 8032, field 2^255 - 19, SHA-512) with the library's own byte order:
// every 32-byte key, R and S is written as 16-bit words, high byte first, least significant word first
// (each byte pair exchanged against RFC 8032), digests are read the same way, and a signature holds S
// before R. The ...LE operations use the byte order of RFC 8032 and interoperate with it.
// Beneath them: the field elements (32 words, crypto/EdwardsField.h) and the points and scalars
// (crypto/EdwardsCurve.h) of the curve. Every function returns 0 or a negative code unless it answers
// a query; an output may be one of the inputs.
#pragma once

#include <cstdint>

#include "crypto/EdwardsParams.h"

namespace juv {

constexpr int kEd25519TooLong = -400;
constexpr int kEd25519NullPointer = -401;
constexpr int kEd25519AboveP = -404;
constexpr int kEd25519ZeroZ = -405;
constexpr int kEd25519SamePoints = -406;
constexpr int kEd25519NotSquare = -407;
constexpr int kEd25519InvalidSignature = -408;

constexpr uint32_t kEd25519KeySize = 32;
constexpr uint32_t kEd25519SignatureSize = 64;

using Ed25519Point = EdwardsPoint<Curve25519>;

// p = 2^255 - 19 as an element.
inline constexpr auto Modulo_Field25519 = edwards::Wide<Curve25519>(Curve25519::kP);

// ---- Field elements: 32 words ----
void Zero_Field25519(uint16_t* e);
void Copy_Field25519(const uint16_t* src, uint16_t* dst);
int IsZero_Field25519(const uint16_t* e);
int IsOne_Field25519(const uint16_t* e);
int Cmp_Field25519(const uint16_t* a, const uint16_t* b);
int Equal_Field25519(const uint16_t* a, const uint16_t* b);
uint32_t BitLength_Field25519(const uint16_t* e);
int TestBit_Field25519(const uint16_t* e, uint32_t i);
int SetBit_Field25519(uint16_t* e, uint32_t i);
int ClearBit_Field25519(uint16_t* e, uint32_t i);
int Increment_Field25519(uint16_t* e);
int AddTwo_Field25519(uint16_t* e);
int Decrement_Field25519(uint16_t* e);
int Add_Field25519(const uint16_t* a, const uint16_t* b, uint16_t* out);
int Sub_Field25519(const uint16_t* a, const uint16_t* b, uint16_t* out);
int Mul_Field25519(const uint16_t* a, const uint16_t* b, uint16_t* out);
int ShiftLeftOne_Field25519(uint16_t* e);
int ShiftLeft_Field25519(uint16_t* e, uint32_t n);
void ShiftRightOne_Field25519(uint16_t* e);
void ShiftRight_Field25519(uint16_t* e, uint32_t n);
void ClearFrom_Field25519(uint16_t* e, uint32_t index);
void Reduce_Field25519(uint16_t* e);
int MontMul_Field25519(const uint16_t* x, const uint16_t* y, const uint16_t* m, uint16_t mPrime, uint16_t* out);
int Inv_Field25519(const uint16_t* x, uint16_t* out);

// ---- Scalars and points ----
int Ed25519_ReduceScalar(uint16_t* s);
// 64 digits of a scalar below L.
int Ed25519_RecodeScalar(uint16_t* s, int16_t* digits);
int Ed25519_DoublePoint(const Ed25519Point& P, Ed25519Point& out);
int Ed25519_AddPoints(const Ed25519Point& P1, const Ed25519Point& P2, Ed25519Point& out);
int Ed25519_PointsEqual(const Ed25519Point& P1, const Ed25519Point& P2);
// 16 words.
int Ed25519_EncodePoint(const Ed25519Point& P, uint16_t* out);
int Ed25519_DecodePoint(const uint16_t* in, Ed25519Point& out);
int Ed25519_ScalarMultBase(uint16_t* s, Ed25519Point& out);
int Ed25519_ScalarMult(uint16_t* k, const Ed25519Point& P, Ed25519Point& out);
int Ed25519_IsSquare(const uint16_t* a);
// 1 when P is a curve point of prime order L (not neutral, no small-order part), else 0.
int Ed25519_HasPrimeOrder(const Ed25519Point& P);

// ---- Signatures ----
// A random 32-byte seed (the private key) and its public key; -12 when the random source fails.
int Ed25519_GenerateKeyPair(uint8_t* publicKey, uint8_t* privateKey);
// The 64-byte signature S' R'. The public key is derived from the seed; the one passed is not used.
int Ed25519_Sign(const uint8_t* message, uint32_t length, const uint8_t* privateKey, const uint8_t* publicKey,
                 uint8_t* signature);
// 0 for a valid signature, -408 for an invalid one, or the code of a failing step.
int Ed25519_Verify(const uint8_t* message, uint32_t length, const uint8_t* publicKey, const uint8_t* signature);
// The clamped scalar (32 words, not reduced modulo L) and the 32-byte nonce prefix of a seed.
int Ed25519_ExpandSecret(const uint8_t* seed, uint8_t* prefix, uint16_t* scalar);
int Ed25519_SecretScalar(const uint8_t* seed, uint16_t* scalar);

int Ed25519_GenerateKeyPairLE(uint8_t* publicKey, uint8_t* privateKey);
// The signature R || S of RFC 8032.
int Ed25519_SignLE(const uint8_t* message, uint32_t length, const uint8_t* privateKey, const uint8_t* publicKey,
                   uint8_t* signature);
int Ed25519_VerifyLE(const uint8_t* message, uint32_t length, const uint8_t* publicKey, const uint8_t* signature);

}  // namespace juv
