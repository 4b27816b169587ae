// The number theory of RSA key generation: random numbers of an exact size, the random public
// exponent, division by small primes, Miller-Rabin, and Maurer's provable primes.
#pragma once

#include <cstdint>
#include <functional>

#include "crypto/BigInt.h"
#include "crypto/RSA.h"

namespace juv {

// r = a random number of exactly k bits: bit k - 1 set, each lower bit the low bit of one random
// byte. -302, -12.
int RandomBits(BigInt* r, uint32_t k);

// r = a random odd number of exactly k bits (k >= 1). -2, -12.
int RandomOddBits(uint32_t k, BigInt* r);

// e (a zero record) = a random odd number with 2^16 < e < 2^256: bit v set for every value v of
// random bytes drawn six at a time until e >= 2^16. -301 for a null record, -2, -12.
int RSARandomPublicExponent(BigInt* e);

// 1 when no odd prime among the first min(count, 5999) of SmallPrimes divides n, or n is itself a
// small prime (or 1); 0 when n is even or such a prime divides it.
int DivideBySmallPrimes(const BigInt& n, uint32_t count);

// 1 when the odd n passes t Miller-Rabin rounds with random bases, 0 when it is composite; a
// negative code on failure. 3 is prime; 1 and other numbers below 3 are not.
int MillerRabin(const BigInt& n, uint32_t t);

// DivideBySmallPrimes with a count chosen by bits (1500 for 2048, 3000 for 3072, 700, 800 and 900 for
// 140, 170 and 200, all otherwise), then MillerRabin(n, t) for a survivor.
int IsProbablePrime(const BigInt& n, uint32_t t, uint32_t bits);

// Miller-Rabin rounds for a key size: 5 for 1024 and 2048 bits, 4 for 3072 and 4096, -300 otherwise.
int RSAMillerRabinRounds(uint32_t bits);

// One level of Maurer's proof, passed on as it succeeds (deepest level first): n = 2 R q + 1 with q
// proven one level down, a^(n-1) = 1 mod n and gcd(a^(2R) - 1, n) = 1.
using MaurerStepObserver = std::function<void(const BigInt& n, const BigInt& q, const BigInt& R, const BigInt& a)>;

// n = a provable prime of k bits by Maurer's method (above 20 bits, one bit shorter in the rare draw
// where R falls at the very bottom of its range); observer, when given, sees every level's proof.
// -300 for k < 2; the codes of the random source and the arithmetic.
int MaurerProvablePrime(uint32_t k, BigInt* n, const MaurerStepObserver& observer = {});

// True when p q has exactly `bits` bits and p and q lie more than 2^(bits/2 - 100) apart.
bool RSAPrimesFit(const BigInt& p, const BigInt& q, uint32_t bits);

// p and q = two provable primes of bits / 2 bits that fit (RSAPrimesFit), drawn in pairs by `draw`
// until the two largest drawn fit. -300 for a size other than 1024, 2048, 3072, 4096.
int RSAGeneratePrimePair(uint32_t bits, BigInt* p, BigInt* q, RSAPrimeDraw draw);

// Two provable primes of k bits, both built on the calling thread (an RSAPrimeDraw).
int RSADrawPrimePair(uint32_t k, BigInt* a, BigInt* b);

// RSAGeneratePrimePair with RSADrawPrimePair.
int RSAGeneratePrimes(uint32_t bits, BigInt* p, BigInt* q);

}  // namespace juv
