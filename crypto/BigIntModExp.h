// Barrett and Montgomery reduction and modular exponentiation of BigInt values (crypto/BigInt.h).
#pragma once

#include "crypto/BigInt.h"

namespace juv {

// mu = floor(65536^(2k) / m); -7 for m zero.
int BigInt_BarrettFactor(const BigInt& m, uint32_t k, BigInt* mu);

// r = x mod m for mu = BigInt_BarrettFactor(m, k), k the word length of m; magnitudes.
// -11 for m zero or x longer than 2k + 1 words.
int BigInt_BarrettReduce(const BigInt& x, const BigInt& m, const BigInt& mu, BigInt* r);

// -m0^-1 mod 65536 for an odd m0.
uint16_t BigInt_MontgomeryFactor(uint16_t m0);

// r = x y 65536^-n mod m, n the word length of the odd m, mPrime = BigInt_MontgomeryFactor(m[0]).
// Operands below m give a result below m.
int BigInt_MontgomeryMul(const BigInt& x, const BigInt& y, const BigInt& m, uint16_t mPrime, BigInt* r);

// r = x^e mod m (magnitudes; r in 0 .. m - 1, its record at least as wide as m's word length),
// in fixed windows over e's significant bits: for public exponents. -8 for m zero.
int BigInt_ModExp(const BigInt& x, const BigInt& e, const BigInt& m, BigInt* r);

// The same value with the same sequence of operations for every exponent of e's allocated size
// (16 x count bits), and a table lookup that reads every entry: for private exponents. -8 for m zero.
int BigInt_ModExp2(const BigInt& x, const BigInt& e, const BigInt& m, BigInt* r);

// r = a b mod m (magnitudes; r as wide as m's word length), through the exponentiations' modular
// product: values below m all take the same sequence of operations (RSA unblinds its results with
// it). -8 for m zero.
int BigInt_ModMul(const BigInt& a, const BigInt& b, const BigInt& m, BigInt* r);

}  // namespace juv
