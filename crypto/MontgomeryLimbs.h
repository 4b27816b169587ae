// The inner loops of modular exponentiation on 64-bit limbs (least significant first): numbers keep
// their 16-bit stored form and pass through these arrays only for the duration of one exponentiation.
// Everything here takes the same time whatever the values (no value-dependent branch or index).
#pragma once

#include <cstdint>

namespace juv {

// A zeroed array of limbs, wiped and freed on every path out; empty when the allocation failed.
class LimbBuffer {
public:
    explicit LimbBuffer(uint64_t n);
    ~LimbBuffer();
    LimbBuffer(const LimbBuffer&) = delete;
    LimbBuffer& operator=(const LimbBuffer&) = delete;
    uint64_t* data() const { return limbs_; }
    bool ok() const { return limbs_ != nullptr || n_ == 0; }

private:
    uint64_t* limbs_;
    uint64_t n_;
};

// out (n limbs) = the value of count 16-bit words, zero-extended or cut to n limbs.
void WordsToLimbs(const uint16_t* words, uint32_t count, uint64_t* out, uint32_t n);
// out (count words) = the low 64 count bits of n limbs.
void LimbsToWords(const uint64_t* limbs, uint32_t n, uint16_t* out, uint32_t count);

// -m0^-1 mod 2^64 for an odd m0.
uint64_t MontgomeryInverse64(uint64_t m0);

// r = a b 2^(-64n) mod m for a, b < m, m odd of n limbs, mInv = MontgomeryInverse64(m[0]).
// scratch holds 2n + 1 limbs; r may be a or b.
void MontgomeryMulLimbs(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* m, uint64_t mInv, uint32_t n,
                        uint64_t* scratch);

// r = a a 2^(-64n) mod m, the same value as MontgomeryMulLimbs(r, a, a, ...) with each cross product
// computed once. scratch holds 2n + 1 limbs; r may be a.
void MontgomerySqrLimbs(uint64_t* r, const uint64_t* a, const uint64_t* m, uint64_t mInv, uint32_t n,
                        uint64_t* scratch);

// r = a^-1 mod m for m odd of n limbs and a < m, by the binary extended Euclidean algorithm; false when
// gcd(a, m) is not 1. Its time depends on the values: callers use it on random numbers or public ones.
// scratch holds 4n limbs.
bool ModInverseOddLimbs(uint64_t* r, const uint64_t* a, const uint64_t* m, uint32_t n, uint64_t* scratch);

// x += y (x -= y) over n limbs; returns the carry (borrow) out.
uint64_t AddLimbs(uint64_t* x, const uint64_t* y, uint32_t n);
uint64_t SubLimbs(uint64_t* x, const uint64_t* y, uint32_t n);

// r (na + nb limbs) = a b; r is neither a nor b.
void MulLimbs(uint64_t* r, const uint64_t* a, uint32_t na, const uint64_t* b, uint32_t nb);

// r (n limbs) = x mod m for x of xLimbs limbs and m of n limbs (m > 0, its top limb may be zero), one
// bit of x at a time with a masked subtraction: for secret moduli, where no division may branch.
// scratch holds 2n + 2 limbs.
void ReduceLimbsBitwise(uint64_t* r, const uint64_t* x, uint32_t xLimbs, const uint64_t* m, uint32_t n,
                        uint64_t* scratch);

// r = gcd(a, m) for an odd m of n limbs and any a of n limbs, by the binary method in a fixed number
// of masked steps (for secret values). scratch holds 3n limbs.
void GcdOddLimbs(uint64_t* r, const uint64_t* a, const uint64_t* m, uint32_t n, uint64_t* scratch);

// x = x + y mod m for x, y < m, with a masked correction. scratch holds n + 1 limbs.
void AddModLimbs(uint64_t* x, const uint64_t* y, const uint64_t* m, uint32_t n, uint64_t* scratch);

// x = x - y mod m for x, y < m, with a masked correction. scratch holds n limbs.
void SubModLimbsMasked(uint64_t* x, const uint64_t* y, const uint64_t* m, uint32_t n, uint64_t* scratch);

// All ones when the n limbs of a and b are equal, else zero, without a branch.
uint64_t EqualLimbsMask(const uint64_t* a, const uint64_t* b, uint32_t n);

// out (n limbs) = entry index of a table of entries x n limbs, every entry read whatever the index.
void SelectLimbs(uint64_t* out, const uint64_t* table, uint32_t entries, uint32_t index, uint32_t n);

}  // namespace juv
