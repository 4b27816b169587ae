/*
 * Exposes the Ed511187 field, point, scalar and signature operations as flat functions, each
 * forwarding to the edwards templates instantiated for Curve511187, so they share no state and
 * need no call order. Key generation, signing and verification all pass kWordOrder, the library's
 * word order. The scalar multiplications reduce their scalar modulo L in place, so a caller that
 * still needs the original value must copy it first.
 */
#include "crypto/Ed511187.h"

#include "crypto/EdwardsCurve.h"
#include "crypto/EdwardsField.h"
#include "crypto/EdwardsSignature.h"

namespace juv {

using edwards::Ed511187Scheme;
using C = Curve511187;

void Zero_Field511187(uint16_t* e) { edwards::FieldZero<C>(e); }
void Copy_Field511187(const uint16_t* src, uint16_t* dst) { edwards::FieldCopy<C>(src, dst); }
int IsZero_Field511187(const uint16_t* e) { return edwards::FieldIsZero<C>(e); }
int IsOne_Field511187(const uint16_t* e) { return edwards::FieldIsOne<C>(e); }
int Cmp_Field511187(const uint16_t* a, const uint16_t* b) { return edwards::FieldCmp<C>(a, b); }
int Equal_Field511187(const uint16_t* a, const uint16_t* b) { return edwards::FieldEqual<C>(a, b); }
uint32_t BitLength_Field511187(const uint16_t* e) { return edwards::FieldBitLength<C>(e); }
int TestBit_Field511187(const uint16_t* e, uint32_t i) { return edwards::FieldTestBit<C>(e, i); }
int SetBit_Field511187(uint16_t* e, uint32_t i) { return edwards::FieldSetBit<C>(e, i); }
int ClearBit_Field511187(uint16_t* e, uint32_t i) { return edwards::FieldClearBit<C>(e, i); }
int Increment_Field511187(uint16_t* e) { return edwards::FieldIncrement<C>(e); }
int AddTwo_Field511187(uint16_t* e) { return edwards::FieldAddTwo<C>(e); }
int Decrement_Field511187(uint16_t* e) { return edwards::FieldDecrement<C>(e); }
int Add_Field511187(const uint16_t* a, const uint16_t* b, uint16_t* out) { return edwards::FieldAdd<C>(a, b, out); }
int Sub_Field511187(const uint16_t* a, const uint16_t* b, uint16_t* out) { return edwards::FieldSub<C>(a, b, out); }
int Mul_Field511187(const uint16_t* a, const uint16_t* b, uint16_t* out) { return edwards::FieldMul<C>(a, b, out); }
int ShiftLeftOne_Field511187(uint16_t* e) { return edwards::FieldShiftLeftOne<C>(e); }
int ShiftLeft_Field511187(uint16_t* e, uint32_t n) { return edwards::FieldShiftLeft<C>(e, n); }
void ShiftRightOne_Field511187(uint16_t* e) { edwards::FieldShiftRightOne<C>(e); }
void ShiftRight_Field511187(uint16_t* e, uint32_t n) { edwards::FieldShiftRight<C>(e, n); }
void ClearFrom_Field511187(uint16_t* e, uint32_t index) { edwards::FieldClearFrom<C>(e, index); }
void Reduce_Field511187(uint16_t* e) { edwards::FieldReduce<C>(e); }
int MontMul_Field511187(const uint16_t* x, const uint16_t* y, const uint16_t* m, uint16_t mPrime, uint16_t* out) {
    return edwards::FieldMontMul<C>(x, y, m, mPrime, out);
}
int Inv_Field511187(const uint16_t* x, uint16_t* out) { return edwards::FieldInv<C>(x, out); }

// The reduced value is written back over s, and the temporaries are wiped.
int Ed511187_ReduceScalar(uint16_t* s) { return edwards::ReduceScalar<C>(s); }
// When the curve's kRecodingReducesScalar flag is set, s is first overwritten by its reduction
// modulo L; then its signed digits are widened into digits.
int Ed511187_RecodeScalar(uint16_t* s, int16_t* digits) { return edwards::RecodeScalar<C>(s, digits); }
int Ed511187_DoublePoint(const Ed511187Point& P, Ed511187Point& out) { return edwards::DoublePoint<C>(P, out); }
// Equal inputs return the curve's same-points code, because the formula does not cover P + P; use
// DoublePoint for them. A zero Z returns the zero-Z code.
int Ed511187_AddPoints(const Ed511187Point& P1, const Ed511187Point& P2, Ed511187Point& out) {
    return edwards::AddPoints<C>(P1, P2, out);
}
int Ed511187_PointsEqual(const Ed511187Point& P1, const Ed511187Point& P2) { return edwards::PointsEqual<C>(P1, P2); }
int Ed511187_EncodePoint(const Ed511187Point& P, uint16_t* out) { return edwards::EncodePoint<C>(P, out); }
// The sign of x comes from the top bit of the last of the 32 input words. A y of zero, or a y
// whose x has no root, returns an error code.
int Ed511187_DecodePoint(const uint16_t* in, Ed511187Point& out) { return edwards::DecodePoint<C>(in, out); }
// A zero scalar gives the neutral point (0, 1, 1, 0).
int Ed511187_ScalarMultBase(uint16_t* s, Ed511187Point& out) { return edwards::ScalarMultBase<C>(s, out); }
// k is reduced before P is checked, so it is overwritten even when P is rejected as out of range
// or with a zero Z.
int Ed511187_ScalarMult(uint16_t* k, const Ed511187Point& P, Ed511187Point& out) {
    return edwards::ScalarMult<C>(k, P, out);
}
int Ed511187_IsSquare(const uint16_t* a) { return edwards::IsSquare<C>(a); }
// This is the only curve for which IsOnCurve is instantiated.
int Ed511187_IsOnCurve(const Ed511187Point& P) { return edwards::IsOnCurve<C>(P); }
// Returns 1 only for a point that is on the curve, is not neutral, has T Z = X Y, and gives the
// neutral point when multiplied by L.
int Ed511187_HasPrimeOrder(const Ed511187Point& P) { return edwards::HasPrimeOrder<C>(P); }

int Ed511187_GenerateKeyPair(uint8_t* publicKey, uint8_t* privateKey) {
    return edwards::GenerateKeyPair<Ed511187Scheme>(edwards::kWordOrder, publicKey, privateKey);
}

// The public key parameter is unnamed and not forwarded; the signature depends on privateKey
// alone.
int Ed511187_Sign(const uint8_t* message, uint32_t length, const uint8_t* privateKey, const uint8_t*,
                  uint8_t* signature) {
    return edwards::Sign<Ed511187Scheme>(edwards::kWordOrder, message, length, privateKey, signature);
}

int Ed511187_Verify(const uint8_t* message, uint32_t length, const uint8_t* publicKey, const uint8_t* signature) {
    return edwards::Verify<Ed511187Scheme>(edwards::kWordOrder, message, length, publicKey, signature);
}

int Ed511187_ExpandSecret(const uint8_t* seed, uint8_t* prefix, uint16_t* scalar) {
    // Only SecretScalar reaches the template with no prefix; here a null prefix is refused.
    if (prefix == nullptr) return kEd511187NullPointer;
    return edwards::ExpandSecret<Ed511187Scheme>(seed, prefix, scalar);
}

int Ed511187_SecretScalar(const uint8_t* seed, uint16_t* scalar) {
    return edwards::ExpandSecret<Ed511187Scheme>(seed, nullptr, scalar);
}

}  // namespace juv
