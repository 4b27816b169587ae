// The private half of an RSA key, prepared for the Chinese remainder theorem: the key holds n, e and d
// only, so p and q are recovered from them once (from e d - 1 = 2^s t and a random g whose g^(2^i t)
// is a square root of 1 other than +-1), then d mod (p - 1), d mod (q - 1) and q^-1 mod p are kept,
// with the primes' constants and the blinding pair, on locked pages of their own left out of core
// dumps (p or q alone factors n) and wiped when the key is cleared. Each private operation is blinded
// by a kept pair (r^e, r^-1) that is squared for the next use, and its result is checked with the
// public exponent before it leaves: a fault in one half would otherwise give the factors away. Power
// may run on several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "crypto/BigInt.h"

namespace juv {

class RSAPrivateKey {
public:
    RSAPrivateKey();
    ~RSAPrivateKey();
    RSAPrivateKey(const RSAPrivateKey&) = delete;
    RSAPrivateKey& operator=(const RSAPrivateKey&) = delete;

    bool Loaded() const { return prepared_ != nullptr; }
    // Recovers p and q from n (odd, at most 64 limbs 64-bit limbs), e (odd, below 2^256) and d, and
    // prepares the key. 0, the codes of the arithmetic and the random source, or `failure` when the
    // three numbers are not an RSA key of two distinct primes.
    int Load(const BigInt& n, const BigInt& e, const BigInt& d, uint32_t limbs, int failure);
    // The same from known factors (n = p q).
    int LoadFactors(const BigInt& n, const BigInt& e, const BigInt& d, const BigInt& p, const BigInt& q, uint32_t limbs,
                    int failure);
    // y = x^d mod n for x below 2^(64 limbs); `failure` when the result does not pass the check.
    int Power(const BigInt& x, BigInt* y, int failure) const;
    // Forgets the key (wiping it).
    void Clear();

private:
    struct Prepared;
    // Destroys a prepared key and hands its locked pages back.
    struct Release {
        void operator()(Prepared* key) const noexcept;
    };
    std::unique_ptr<Prepared, Release> prepared_;
    mutable std::mutex blindingLock_;
};

}  // namespace juv
