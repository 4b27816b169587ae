// Elements of the two curve fields as arrays of Curve::kWords 16-bit words, least significant first:
// the operations behind the named _Field25519 and _Field511187 functions, written once over the curve
// traits of crypto/EdwardsParams.h. Each returns 0 or the curve's negative code (or the answer of a
// query); an output may be one of the inputs.
#pragma once

#include <cstdint>

#include "crypto/EdwardsParams.h"

namespace juv::edwards {

template <class Curve>
void FieldZero(uint16_t* e);
template <class Curve>
void FieldCopy(const uint16_t* src, uint16_t* dst);
template <class Curve>
int FieldIsZero(const uint16_t* e);
template <class Curve>
int FieldIsOne(const uint16_t* e);
// 1, 0 or -1 as a is above, equal to or below b; every word is read whatever the values.
template <class Curve>
int FieldCmp(const uint16_t* a, const uint16_t* b);
template <class Curve>
int FieldEqual(const uint16_t* a, const uint16_t* b);
template <class Curve>
uint32_t FieldBitLength(const uint16_t* e);
// Bit i, 0 beyond the element.
template <class Curve>
int FieldTestBit(const uint16_t* e, uint32_t i);
// kTooLong when i lies outside the element.
template <class Curve>
int FieldSetBit(uint16_t* e, uint32_t i);
template <class Curve>
int FieldClearBit(uint16_t* e, uint32_t i);
// kTooLong (e unchanged) when the carry would leave the element.
template <class Curve>
int FieldIncrement(uint16_t* e);
template <class Curve>
int FieldAddTwo(uint16_t* e);
// -912 when e is zero.
template <class Curve>
int FieldDecrement(uint16_t* e);
// out = a + b over all words, a carry out of the top word dropped.
template <class Curve>
int FieldAdd(const uint16_t* a, const uint16_t* b, uint16_t* out);
// out = a - b; -911 when a < b.
template <class Curve>
int FieldSub(const uint16_t* a, const uint16_t* b, uint16_t* out);
// out = a b, the whole product, not reduced; kAboveP (out unchanged) when a or b exceeds p (p itself is
// accepted). The same work and memory whatever the values, the check included.
template <class Curve>
int FieldMul(const uint16_t* a, const uint16_t* b, uint16_t* out);
// kTooLong (e unchanged) when a set bit would leave the element.
template <class Curve>
int FieldShiftLeftOne(uint16_t* e);
template <class Curve>
int FieldShiftLeft(uint16_t* e, uint32_t n);
template <class Curve>
void FieldShiftRightOne(uint16_t* e);
template <class Curve>
void FieldShiftRight(uint16_t* e, uint32_t n);
// Zeroes the words from index upward.
template <class Curve>
void FieldClearFrom(uint16_t* e, uint32_t index);
// e modulo p by folding the high half with 2^(16 kHalf) mod p; Ed25519 leaves p itself as p,
// Ed511187 always ends below p.
template <class Curve>
void FieldReduce(uint16_t* e);
// out = x y 2^(-16 n) mod m, n the word length of the odd m (word-serial Montgomery product);
// -913 when mPrime is not -m^(-1) mod 2^16.
template <class Curve>
int FieldMontMul(const uint16_t* x, const uint16_t* y, const uint16_t* m, uint16_t mPrime, uint16_t* out);
// out = x^(-1) mod p below p (x taken modulo p); 0 for x = 0.
template <class Curve>
int FieldInv(const uint16_t* x, uint16_t* out);

}  // namespace juv::edwards
