/*
 * Prepares an odd modulus for Montgomery arithmetic with R = 2^(64n) and raises numbers to powers
 * over it. Prepare lays out the modulus, R^2 mod m, R^3 mod m and the plain value 1 in caller
 * storage. Enter brings a number of up to 2n limbs into Montgomery form and Leave takes it back
 * out. Power lets FixedWindowPower drive Mul and Sqr through BoundModulus, and Prepare must run
 * before any other call.
 */
#include "crypto/MontgomeryModulus.h"

#include <cstring>

#include "crypto/BigInt.h"
#include "crypto/FixedWindowPower.h"

namespace juv {
namespace {

// The multiplier that FixedWindowPower drives: a prepared modulus and this call's scratch.
struct BoundModulus {
    const MontgomeryModulus& m;
    uint64_t* scratch;

    uint32_t Limbs() const { return m.Limbs(); }
    void One(uint64_t* out) const { m.One(out, scratch); }
    int Mul(const uint64_t* a, const uint64_t* b, uint64_t* out) const {
        m.Mul(a, b, out, scratch);
        return 0;
    }
    int Sqr(const uint64_t* a, uint64_t* out) const {
        m.Sqr(a, out, scratch);
        return 0;
    }
};

}  // namespace

int MontgomeryModulus::Prepare(const uint64_t* m, uint32_t n, uint64_t* storage) {
    n_ = n;
    // The four n-limb fields point into the caller's storage, which must outlive this object;
    // zeroing it makes unit_ equal to 1 once its low limb is set.
    memset(storage, 0, StorageLimbs(n) * sizeof(uint64_t));
    modulus_ = storage;
    rSquared_ = modulus_ + n;
    rCubed_ = rSquared_ + n;
    unit_ = rCubed_ + n;
    memcpy(modulus_, m, size_t{n} * sizeof(uint64_t));
    mInv_ = MontgomeryInverse64(m[0]);
    unit_[0] = 1;
    LimbBuffer work(uint64_t{2} * n + 1 + ScratchLimbs());
    if (!work.ok()) return kBigIntAllocFailed;
    uint64_t* power = work.data();  // 2^(128 n)
    power[2 * n] = 1;
    // Scratch for the reduction and the multiplication starts past the 2n + 1 limbs of power.
    ReduceLimbsBitwise(rSquared_, power, 2 * n + 1, modulus_, n, power + 2 * n + 1);
    // R^2 R^2 R^-1 = R^3, the factor Enter needs.
    Mul(rSquared_, rSquared_, rCubed_, power + 2 * n + 1);
    return 0;
}

void MontgomeryModulus::Enter(const uint64_t* x, uint32_t xLimbs, uint64_t* out, uint64_t* scratch) const {
    // x = high R + low with high < m: (low R^-1 + high) R^3 R^-1 = x R.
    uint64_t* low = scratch;
    uint64_t* high = low + n_;
    uint64_t* work = high + n_;
    memset(low, 0, size_t{2} * n_ * sizeof(uint64_t));
    memcpy(low, x, size_t{xLimbs} * sizeof(uint64_t));
    Mul(low, unit_, low, work);
    AddModLimbs(low, high, modulus_, n_, work);
    Mul(low, rCubed_, out, work);
}

// Multiplying by the plain 1 strips one factor R, so aR becomes a.
void MontgomeryModulus::Leave(const uint64_t* a, uint64_t* out, uint64_t* scratch) const { Mul(a, unit_, out, scratch); }

// R^2 times 1 times R^-1 gives R, the Montgomery form of 1.
void MontgomeryModulus::One(uint64_t* out, uint64_t* scratch) const { Mul(rSquared_, unit_, out, scratch); }

void MontgomeryModulus::Mul(const uint64_t* a, const uint64_t* b, uint64_t* out, uint64_t* scratch) const {
    MontgomeryMulLimbs(out, a, b, modulus_, mInv_, n_, scratch);
}

void MontgomeryModulus::Sqr(const uint64_t* a, uint64_t* out, uint64_t* scratch) const {
    MontgomerySqrLimbs(out, a, modulus_, mInv_, n_, scratch);
}

int MontgomeryModulus::Power(const uint64_t* base, const uint64_t* e, uint32_t eLimbs, uint32_t bits,
                             uint64_t* out) const {
    LimbBuffer scratch(ScratchLimbs());
    if (!scratch.ok()) return kBigIntAllocFailed;
    BoundModulus f{*this, scratch.data()};
    // Which limb is read depends on the position only.
    const auto bit = [&](uint32_t i) { return i < bits && i / 64 < eLimbs ? (e[i / 64] >> (i % 64)) & 1 : 0; };
    return FixedWindowPower(f, base, bit, bits, out);
}

}  // namespace juv
