// Ed511187: the twisted Edwards form (a = -1) of the Montgomery curve M-511 over 2^511 - 187, signed like
// Ed25519 with SHAKE256 for the secret expansion and the nonce, SHAKE128 for the challenge, 64-byte seeds
// and public keys and 128-byte signatures S' R', all in the library's word order (16-bit words, high byte
// first, least significant word first). No published standard covers it.
// Beneath them: the field elements (64 words, crypto/EdwardsField.h) and the points and scalars
// (crypto/EdwardsCurve.h) of the curve. Every function returns 0 or a negative code unless it answers
// a query; an output may be one of the inputs.
#pragma once

#include <cstdint>

#include "crypto/EdwardsParams.h"

namespace juv {

constexpr int kEd511187TooLong = -900;
constexpr int kEd511187NullPointer = -901;
constexpr int kEd511187AboveP = -904;
constexpr int kEd511187ZeroZ = -905;
constexpr int kEd511187SamePoints = -906;
constexpr int kEd511187NotSquare = -907;
constexpr int kEd511187InvalidSignature = -908;
constexpr int kEd511187NotOnCurve = -910;

constexpr uint32_t kEd511187KeySize = 64;
constexpr uint32_t kEd511187SignatureSize = 128;

using Ed511187Point = EdwardsPoint<Curve511187>;

// p = 2^511 - 187 as an element.
inline constexpr auto Modulo_Field511187 = edwards::Wide<Curve511187>(Curve511187::kP);

// ---- Field elements: 64 words ----
void Zero_Field511187(uint16_t* e);
void Copy_Field511187(const uint16_t* src, uint16_t* dst);
int IsZero_Field511187(const uint16_t* e);
int IsOne_Field511187(const uint16_t* e);
int Cmp_Field511187(const uint16_t* a, const uint16_t* b);
int Equal_Field511187(const uint16_t* a, const uint16_t* b);
uint32_t BitLength_Field511187(const uint16_t* e);
int TestBit_Field511187(const uint16_t* e, uint32_t i);
int SetBit_Field511187(uint16_t* e, uint32_t i);
int ClearBit_Field511187(uint16_t* e, uint32_t i);
int Increment_Field511187(uint16_t* e);
int AddTwo_Field511187(uint16_t* e);
int Decrement_Field511187(uint16_t* e);
int Add_Field511187(const uint16_t* a, const uint16_t* b, uint16_t* out);
int Sub_Field511187(const uint16_t* a, const uint16_t* b, uint16_t* out);
int Mul_Field511187(const uint16_t* a, const uint16_t* b, uint16_t* out);
int ShiftLeftOne_Field511187(uint16_t* e);
int ShiftLeft_Field511187(uint16_t* e, uint32_t n);
void ShiftRightOne_Field511187(uint16_t* e);
void ShiftRight_Field511187(uint16_t* e, uint32_t n);
void ClearFrom_Field511187(uint16_t* e, uint32_t index);
void Reduce_Field511187(uint16_t* e);
int MontMul_Field511187(const uint16_t* x, const uint16_t* y, const uint16_t* m, uint16_t mPrime, uint16_t* out);
int Inv_Field511187(const uint16_t* x, uint16_t* out);

// ---- Scalars and points ----
int Ed511187_ReduceScalar(uint16_t* s);
// The 128 digits of s, reduced modulo L in place first.
int Ed511187_RecodeScalar(uint16_t* s, int16_t* digits);
int Ed511187_DoublePoint(const Ed511187Point& P, Ed511187Point& out);
int Ed511187_AddPoints(const Ed511187Point& P1, const Ed511187Point& P2, Ed511187Point& out);
int Ed511187_PointsEqual(const Ed511187Point& P1, const Ed511187Point& P2);
// 32 words.
int Ed511187_EncodePoint(const Ed511187Point& P, uint16_t* out);
int Ed511187_DecodePoint(const uint16_t* in, Ed511187Point& out);
int Ed511187_ScalarMultBase(uint16_t* s, Ed511187Point& out);
int Ed511187_ScalarMult(uint16_t* k, const Ed511187Point& P, Ed511187Point& out);
int Ed511187_IsSquare(const uint16_t* a);
// 0 when P satisfies the curve equation, -910 otherwise.
int Ed511187_IsOnCurve(const Ed511187Point& P);
// 1 when P is a curve point of prime order L (not neutral, no small-order part), else 0.
int Ed511187_HasPrimeOrder(const Ed511187Point& P);

// ---- Signatures ----
// A random 64-byte seed (the private key) and its public key; -12 when the random source fails.
int Ed511187_GenerateKeyPair(uint8_t* publicKey, uint8_t* privateKey);
// The 128-byte signature S' R'. The public key is derived from the seed; the one passed is not used.
int Ed511187_Sign(const uint8_t* message, uint32_t length, const uint8_t* privateKey, const uint8_t* publicKey,
                  uint8_t* signature);
// 0 for a valid signature, -908 for an invalid one, or the code of a failing step.
int Ed511187_Verify(const uint8_t* message, uint32_t length, const uint8_t* publicKey, const uint8_t* signature);
// The clamped scalar (64 words, not reduced modulo L) and the 64-byte nonce prefix of a seed.
int Ed511187_ExpandSecret(const uint8_t* seed, uint8_t* prefix, uint16_t* scalar);
int Ed511187_SecretScalar(const uint8_t* seed, uint16_t* scalar);

}  // namespace juv
