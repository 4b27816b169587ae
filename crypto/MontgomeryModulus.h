// An odd modulus prepared once for many products in Montgomery form (a R mod m, R = 2^(64 n)). Its
// constants are computed without a branch on its value, so the modulus may be a secret (an RSA
// prime); its owner places the object and the storage of the constants, so that those of a secret one
// can lie in locked memory.
// Read-only once prepared: threads share it, each passing scratch of its own.
#pragma once

#include <cstdint>

#include "crypto/MontgomeryLimbs.h"

namespace juv {

class MontgomeryModulus {
public:
    // The storage limbs a modulus of n limbs keeps.
    static uint64_t StorageLimbs(uint32_t n) { return 4 * uint64_t{n}; }
    // m odd, of n limbs (the top ones may be zero), its constants written to storage (StorageLimbs(n)
    // limbs that outlive the modulus). 0 or kBigIntAllocFailed.
    int Prepare(const uint64_t* m, uint32_t n, uint64_t* storage);

    uint32_t Limbs() const { return n_; }
    const uint64_t* Modulus() const { return modulus_; }
    // The scratch limbs each operation below takes.
    uint32_t ScratchLimbs() const { return 4 * n_ + 2; }

    // out = x R mod m for x of xLimbs <= 2n limbs below m R.
    void Enter(const uint64_t* x, uint32_t xLimbs, uint64_t* out, uint64_t* scratch) const;
    // out = a R^-1 mod m: a plain residue again.
    void Leave(const uint64_t* a, uint64_t* out, uint64_t* scratch) const;
    // out = R mod m, the working form of 1.
    void One(uint64_t* out, uint64_t* scratch) const;
    // out = a b R^-1 mod m for a < R and b < m (out may be a or b).
    void Mul(const uint64_t* a, const uint64_t* b, uint64_t* out, uint64_t* scratch) const;
    void Sqr(const uint64_t* a, uint64_t* out, uint64_t* scratch) const;
    // out = base^e in working form over the low `bits` bits of e (eLimbs limbs), the same operations
    // whatever e holds. 0 or kBigIntAllocFailed.
    int Power(const uint64_t* base, const uint64_t* e, uint32_t eLimbs, uint32_t bits, uint64_t* out) const;

private:
    uint64_t* modulus_ = nullptr;
    uint64_t* rSquared_ = nullptr;
    uint64_t* rCubed_ = nullptr;
    uint64_t* unit_ = nullptr;
    uint64_t mInv_ = 0;
    uint32_t n_ = 0;
};

}  // namespace juv
