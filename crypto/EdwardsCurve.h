// Scalars modulo the group order L and points of the two Edwards curves, written once over the curve
// traits of crypto/EdwardsParams.h; crypto/Ed25519.h and crypto/Ed511187.h give them their names.
// A scalar is an element of Curve::kWords words; an encoding has Curve::kHalf words (y, with the
// parity of x in its top bit). Computed points come out with every coordinate below p.
// Work on secret scalars (the multiplications, the recoding, the reduction) takes the same time and
// touches the same memory whatever the scalar; the multiplications use complete addition formulas.
#pragma once

#include <cstdint>

#include "crypto/EdwardsParams.h"

namespace juv::edwards {

// s = s mod L in place, over all kWords words. Cannot fail.
template <class Curve>
int ReduceScalar(uint16_t* s);

// The 4 kHalf signed digits (each in -8 .. 8, sum of digit m times 16^m equal to s) of s below L;
// Ed511187 first reduces s modulo L in place.
template <class Curve>
int RecodeScalar(uint16_t* s, int16_t* digits);

// out = 2P; kAboveP when a coordinate exceeds p.
template <class Curve>
int DoublePoint(const EdwardsPoint<Curve>& P, EdwardsPoint<Curve>& out);

// out = P1 + P2 (a formula that leaves doubling out): kZeroZ when a Z is zero, kSamePoints when the points
// are equal, kAboveP for a coordinate above p.
template <class Curve>
int AddPoints(const EdwardsPoint<Curve>& P1, const EdwardsPoint<Curve>& P2, EdwardsPoint<Curve>& out);

// 1 when X1 Z2 = X2 Z1 and Y1 Z2 = Y2 Z1 modulo p, else 0 (also for a coordinate above p).
template <class Curve>
int PointsEqual(const EdwardsPoint<Curve>& P1, const EdwardsPoint<Curve>& P2);

// The kHalf words of the encoding of P; kAboveP for a coordinate above p.
template <class Curve>
int EncodePoint(const EdwardsPoint<Curve>& P, uint16_t* out);

// The point of a kHalf-word encoding (Z = 1): kAboveP when y exceeds p, -912 when y is zero (and, for
// Ed511187, p), kNoRoot when no x has that y. A sign bit that x = 0 cannot carry gives X = p.
template <class Curve>
int DecodePoint(const uint16_t* in, EdwardsPoint<Curve>& out);

// out = s B; s is reduced modulo L in place first.
template <class Curve>
int ScalarMultBase(uint16_t* s, EdwardsPoint<Curve>& out);

// out = k P; k is reduced modulo L in place first, and a k of zero gives the neutral point.
// kAboveP for a coordinate of P above p, kZeroZ for a Z of zero, whatever k.
template <class Curve>
int ScalarMult(uint16_t* k, const EdwardsPoint<Curve>& P, EdwardsPoint<Curve>& out);

// 1 when the low kHalf words of a are a non-zero square modulo p, else 0.
template <class Curve>
int IsSquare(const uint16_t* a);

// 0 when (X/Z, Y/Z) satisfies the curve equation, else kNotOnCurve (Ed511187 offers it).
template <class Curve>
int IsOnCurve(const EdwardsPoint<Curve>& P);

// 1 when P is a point of the curve (T Z = X Y included) whose order is the prime L: not the neutral
// point, and no component in the small subgroup of order 8. Else 0. Decoded points of keys and
// ephemeral keys must pass it before a secret scalar multiplies them.
template <class Curve>
int HasPrimeOrder(const EdwardsPoint<Curve>& P);

// HasPrimeOrder and ScalarMult in one: out = k P (k reduced modulo L in place first) and 1 when P has
// the order L, else 0 and out is left alone. The check shares the multiplication's doublings.
template <class Curve>
int ScalarMultOfPrimeOrder(uint16_t* k, const EdwardsPoint<Curve>& P, EdwardsPoint<Curve>& out);

// The cofactored signature equation [8 S mod L]B = [8]R + [8][k mod L]A for S of kHalf words and k of
// kWords words: 1 when it holds, 0 when not. kZeroZ when R or A has a Z of zero (an undecodable point
// left zero), kAboveP for a coordinate above p.
template <class Curve>
int CofactoredEquation(const uint16_t* S, const EdwardsPoint<Curve>& R, const uint16_t* k,
                       const EdwardsPoint<Curve>& A);

}  // namespace juv::edwards
