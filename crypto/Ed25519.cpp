/*
 * Exposes the Ed25519 curve as plain functions. Each forwards to a template in
 * crypto/EdwardsCurve.h, crypto/EdwardsField.h or crypto/EdwardsSignature.h, with the curve fixed
 * to Curve25519 or the scheme to Ed25519Scheme. No function keeps state of its own: field elements
 * are uint16_t word arrays and points are Ed25519Point objects. Except for the null check in
 * Ed25519_ExpandSecret, each code comes back unchanged from the template. Key generation, signing
 * and verification come in two byte orders, kWordOrder and kLittleEndianOrder, the second marked
 * by the LE suffix.
 */
#include "crypto/Ed25519.h"

#include "crypto/EdwardsCurve.h"
#include "crypto/EdwardsField.h"
#include "crypto/EdwardsSignature.h"

namespace juv {

using edwards::Ed25519Scheme;
using C = Curve25519;

// Field helpers sized by C's word count; the void ones return nothing, and the int ones pass the
// template's result straight through.
void Zero_Field25519(uint16_t* e) { edwards::FieldZero<C>(e); }
void Copy_Field25519(const uint16_t* src, uint16_t* dst) { edwards::FieldCopy<C>(src, dst); }
int IsZero_Field25519(const uint16_t* e) { return edwards::FieldIsZero<C>(e); }
int IsOne_Field25519(const uint16_t* e) { return edwards::FieldIsOne<C>(e); }
int Cmp_Field25519(const uint16_t* a, const uint16_t* b) { return edwards::FieldCmp<C>(a, b); }
int Equal_Field25519(const uint16_t* a, const uint16_t* b) { return edwards::FieldEqual<C>(a, b); }
uint32_t BitLength_Field25519(const uint16_t* e) { return edwards::FieldBitLength<C>(e); }
int TestBit_Field25519(const uint16_t* e, uint32_t i) { return edwards::FieldTestBit<C>(e, i); }
int SetBit_Field25519(uint16_t* e, uint32_t i) { return edwards::FieldSetBit<C>(e, i); }
int ClearBit_Field25519(uint16_t* e, uint32_t i) { return edwards::FieldClearBit<C>(e, i); }
int Increment_Field25519(uint16_t* e) { return edwards::FieldIncrement<C>(e); }
int AddTwo_Field25519(uint16_t* e) { return edwards::FieldAddTwo<C>(e); }
int Decrement_Field25519(uint16_t* e) { return edwards::FieldDecrement<C>(e); }
int Add_Field25519(const uint16_t* a, const uint16_t* b, uint16_t* out) { return edwards::FieldAdd<C>(a, b, out); }
int Sub_Field25519(const uint16_t* a, const uint16_t* b, uint16_t* out) { return edwards::FieldSub<C>(a, b, out); }
int Mul_Field25519(const uint16_t* a, const uint16_t* b, uint16_t* out) { return edwards::FieldMul<C>(a, b, out); }
int ShiftLeftOne_Field25519(uint16_t* e) { return edwards::FieldShiftLeftOne<C>(e); }
int ShiftLeft_Field25519(uint16_t* e, uint32_t n) { return edwards::FieldShiftLeft<C>(e, n); }
void ShiftRightOne_Field25519(uint16_t* e) { edwards::FieldShiftRightOne<C>(e); }
void ShiftRight_Field25519(uint16_t* e, uint32_t n) { edwards::FieldShiftRight<C>(e, n); }
void ClearFrom_Field25519(uint16_t* e, uint32_t index) { edwards::FieldClearFrom<C>(e, index); }
void Reduce_Field25519(uint16_t* e) { edwards::FieldReduce<C>(e); }
// The modulus m and the constant mPrime are the caller's, not fixed by C here.
int MontMul_Field25519(const uint16_t* x, const uint16_t* y, const uint16_t* m, uint16_t mPrime, uint16_t* out) {
    return edwards::FieldMontMul<C>(x, y, m, mPrime, out);
}
int Inv_Field25519(const uint16_t* x, uint16_t* out) { return edwards::FieldInv<C>(x, out); }

// Scalar reduction and recoding act on the scalar in place; RecodeScalar writes its signed digits
// to digits.
int Ed25519_ReduceScalar(uint16_t* s) { return edwards::ReduceScalar<C>(s); }
int Ed25519_RecodeScalar(uint16_t* s, int16_t* digits) { return edwards::RecodeScalar<C>(s, digits); }
int Ed25519_DoublePoint(const Ed25519Point& P, Ed25519Point& out) { return edwards::DoublePoint<C>(P, out); }
int Ed25519_AddPoints(const Ed25519Point& P1, const Ed25519Point& P2, Ed25519Point& out) {
    return edwards::AddPoints<C>(P1, P2, out);
}
int Ed25519_PointsEqual(const Ed25519Point& P1, const Ed25519Point& P2) { return edwards::PointsEqual<C>(P1, P2); }
int Ed25519_EncodePoint(const Ed25519Point& P, uint16_t* out) { return edwards::EncodePoint<C>(P, out); }
int Ed25519_DecodePoint(const uint16_t* in, Ed25519Point& out) { return edwards::DecodePoint<C>(in, out); }
int Ed25519_ScalarMultBase(uint16_t* s, Ed25519Point& out) { return edwards::ScalarMultBase<C>(s, out); }
int Ed25519_ScalarMult(uint16_t* k, const Ed25519Point& P, Ed25519Point& out) {
    return edwards::ScalarMult<C>(k, P, out);
}
int Ed25519_IsSquare(const uint16_t* a) { return edwards::IsSquare<C>(a); }
int Ed25519_HasPrimeOrder(const Ed25519Point& P) { return edwards::HasPrimeOrder<C>(P); }

// The word-order form, which ECIES25519Scheme::Generate calls for each ephemeral key.
int Ed25519_GenerateKeyPair(uint8_t* publicKey, uint8_t* privateKey) {
    return edwards::GenerateKeyPair<Ed25519Scheme>(edwards::kWordOrder, publicKey, privateKey);
}

// The fourth parameter, a public key, is unnamed and not passed on: the signature is made from the
// seed alone, while the parameter list keeps the shape of ECCCurve::sign.
int Ed25519_Sign(const uint8_t* message, uint32_t length, const uint8_t* privateKey, const uint8_t*,
                 uint8_t* signature) {
    return edwards::Sign<Ed25519Scheme>(edwards::kWordOrder, message, length, privateKey, signature);
}

int Ed25519_Verify(const uint8_t* message, uint32_t length, const uint8_t* publicKey, const uint8_t* signature) {
    return edwards::Verify<Ed25519Scheme>(edwards::kWordOrder, message, length, publicKey, signature);
}

// A null prefix is refused here, while Ed25519_SecretScalar below passes null to the same template
// to get only the scalar.
int Ed25519_ExpandSecret(const uint8_t* seed, uint8_t* prefix, uint16_t* scalar) {
    if (prefix == nullptr) return kEd25519NullPointer;
    return edwards::ExpandSecret<Ed25519Scheme>(seed, prefix, scalar);
}

// The scalar by which DeriveKeys in crypto/ECIES.cpp multiplies the peer point, reached through
// ECIES25519Scheme::SecretScalar.
int Ed25519_SecretScalar(const uint8_t* seed, uint16_t* scalar) {
    return edwards::ExpandSecret<Ed25519Scheme>(seed, nullptr, scalar);
}

// The same three calls as above, with kLittleEndianOrder in place of kWordOrder.
int Ed25519_GenerateKeyPairLE(uint8_t* publicKey, uint8_t* privateKey) {
    return edwards::GenerateKeyPair<Ed25519Scheme>(edwards::kLittleEndianOrder, publicKey, privateKey);
}

int Ed25519_SignLE(const uint8_t* message, uint32_t length, const uint8_t* privateKey, const uint8_t*,
                   uint8_t* signature) {
    return edwards::Sign<Ed25519Scheme>(edwards::kLittleEndianOrder, message, length, privateKey, signature);
}

int Ed25519_VerifyLE(const uint8_t* message, uint32_t length, const uint8_t* publicKey, const uint8_t* signature) {
    return edwards::Verify<Ed25519Scheme>(edwards::kLittleEndianOrder, message, length, publicKey, signature);
}

}  // namespace juv
