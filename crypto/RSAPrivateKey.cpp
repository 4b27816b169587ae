#include "crypto/RSAPrivateKey.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "crypto/ConstantTime.h"
#include "crypto/LockedMemory.h"
#include "crypto/MontgomeryLimbs.h"
#include "crypto/MontgomeryModulus.h"
#include "crypto/Random.h"

namespace juv {
namespace {

// e is below 2^256.
constexpr uint32_t kExponentLimbs = 4;
// Each random g splits n with a probability of at least 1/2.
constexpr int kFactorDraws = 64;
// Draws of the blinding factor before giving up on a modulus that shares factors with everything.
constexpr int kBlindingDraws = 16;

void Copy(uint64_t* out, const uint64_t* x, uint32_t n) { memcpy(out, x, size_t{n} * sizeof(uint64_t)); }

// The limbs up to the highest non-zero one, counted without a branch and then made public: the sizes
// of the primes.
uint32_t PublicLimbLength(const uint64_t* x, uint32_t n) {
    uint64_t length = 0;
    for (uint32_t j = 0; j < n; ++j) length = Choose(EqualMask(x[j], 0), length, j + 1);
    return DeclassifyWord(static_cast<uint32_t>(length));
}

uint64_t IsZeroMask(const uint64_t* x, uint32_t n) {
    uint64_t any = 0;
    for (uint32_t j = 0; j < n; ++j) any |= x[j];
    return EqualMask(any, 0);
}

// x -= small over n limbs (the borrow runs up).
uint64_t SubSmall(uint64_t* x, uint64_t small, uint32_t n) {
    for (uint32_t j = 0; j < n; ++j) {
        const uint64_t before = x[j];
        x[j] = before - small;
        small = static_cast<uint64_t>(before < small);
    }
    return small;
}

// x += small over n limbs (the carry runs up).
void AddSmall(uint64_t* x, uint64_t small, uint32_t n) {
    for (uint32_t j = 0; j < n; ++j) {
        x[j] += small;
        small = static_cast<uint64_t>(x[j] < small);
    }
}

uint32_t TrailingZeros(const uint64_t* x, uint32_t n) {
    uint64_t count = 0, seen = 0;
    for (uint32_t i = 0; i < 64 * n; ++i) {
        seen |= (x[i / 64] >> (i % 64)) & 1;
        count += seen ^ 1;
    }
    return static_cast<uint32_t>(count);
}

// x >>= k over n limbs, k public.
void ShiftRight(uint64_t* x, uint32_t n, uint32_t k) {
    const uint32_t limbs = k / 64, bits = k % 64;
    for (uint32_t j = 0; j < n; ++j) {
        const uint64_t lo = j + limbs < n ? x[j + limbs] : 0, hi = j + limbs + 1 < n ? x[j + limbs + 1] : 0;
        x[j] = bits == 0 ? lo : (lo >> bits) | (hi << (64 - bits));
    }
}

int RandomLimbs(uint64_t* out, uint32_t n) { return RandomBytes(8 * n, reinterpret_cast<uint8_t*>(out)); }

// p = gcd(y - 1, n) and q = gcd(y + 1, n) for a square root y of 1 other than +-1.
void Split(const uint64_t* y, const uint64_t* n, uint32_t limbs, uint64_t* p, uint64_t* q, uint64_t* scratch) {
    uint64_t* v = scratch;
    Copy(v, y, limbs);
    SubSmall(v, 1, limbs);
    GcdOddLimbs(p, v, n, limbs, v + limbs);
    Copy(v, y, limbs);
    AddSmall(v, 1, limbs);  // below n, as y is not n - 1
    GcdOddLimbs(q, v, n, limbs, v + limbs);
}

// p and q (limbs each) from e d - 1 = 2^s t: for a random g, the last of g^t, g^(2t), ... before 1
// splits n unless it is -1. 0, a code, or failure.
int RecoverFactors(const MontgomeryModulus& modN, const uint64_t* e, const uint64_t* d, uint64_t* p, uint64_t* q,
                   int failure) {
    const uint32_t n = modN.Limbs(), tLimbs = n + kExponentLimbs;
    LimbBuffer buffer(uint64_t{tLimbs} + 5 * n + std::max(modN.ScratchLimbs(), 4 * n));
    if (!buffer.ok()) return kBigIntAllocFailed;
    uint64_t* t = buffer.data();
    uint64_t* y = t + tLimbs;
    uint64_t* z = y + n;
    uint64_t* one = z + n;
    uint64_t* minusOne = one + n;
    uint64_t* g = minusOne + n;
    uint64_t* scratch = g + n;
    MulLimbs(t, d, n, e, kExponentLimbs);
    if (Declassify(IsZeroMask(t, tLimbs) != 0)) return failure;
    SubSmall(t, 1, tLimbs);
    const uint32_t s = DeclassifyWord(TrailingZeros(t, tLimbs));
    if (s == 64 * tLimbs) return failure;
    ShiftRight(t, tLimbs, s);
    modN.One(one, scratch);
    Copy(minusOne, modN.Modulus(), n);
    SubLimbs(minusOne, one, n);
    for (int draw = 0; draw < kFactorDraws; ++draw) {
        int rc = RandomLimbs(g, n);
        if (rc == 0) {
            modN.Enter(g, n, g, scratch);
            rc = modN.Power(g, t, tLimbs, 64 * tLimbs, y);
        }
        if (rc != 0) return rc;
        uint32_t i = 0;
        for (; i < s; ++i, Copy(y, z, n)) {
            modN.Sqr(y, z, scratch);
            if (Declassify(EqualLimbsMask(z, one, n) != 0)) break;
        }
        // g^(e d - 1) is not 1: d does not invert e.
        if (i == s && !Declassify(EqualLimbsMask(y, one, n) != 0)) return failure;
        if (i < s && !Declassify((EqualLimbsMask(y, one, n) | EqualLimbsMask(y, minusOne, n)) != 0)) {
            modN.Leave(y, z, scratch);
            Split(z, modN.Modulus(), n, p, q, scratch);
            return 0;
        }
    }
    return failure;
}

}  // namespace

// Everything a private operation needs; the blinding pair changes under the key's lock. The record
// and its limbs share one run of locked pages (Make): the record first, the limbs after it.
struct RSAPrivateKey::Prepared {
    const uint32_t limbs, half;
    uint32_t eBits = 0;
    MontgomeryModulus modN, modP, modQ;
    uint64_t* const e;
    uint64_t* const dp;
    uint64_t* const dq;
    uint64_t* const qInv;
    uint64_t* const blind;    // r^e R mod n
    uint64_t* const unblind;  // r^-1 R mod n
    uint64_t* const moduli;   // the constants of modN, modP and modQ

    // The limbs after the record: the values above, then the moduli's.
    static uint64_t StoredLimbs(uint32_t n, uint32_t h) {
        return kExponentLimbs + 3 * uint64_t{h} + 2 * uint64_t{n} + MontgomeryModulus::StorageLimbs(n) +
               2 * MontgomeryModulus::StorageLimbs(h);
    }
    static size_t Bytes(uint32_t n, uint32_t h) { return sizeof(Prepared) + StoredLimbs(n, h) * sizeof(uint64_t); }

    // A key of n limbs with primes of h limbs on locked pages of its own; null when none can be had.
    static Prepared* Make(uint32_t n, uint32_t h) {
        void* pages = LockedAllocate(Bytes(n, h));
        return pages == nullptr ? nullptr : new (pages) Prepared(n, h);
    }

    Prepared(uint32_t n, uint32_t h)
        : limbs(n),
          half(h),
          e(reinterpret_cast<uint64_t*>(this + 1)),
          dp(e + kExponentLimbs),
          dq(dp + h),
          qInv(dq + h),
          blind(qInv + h),
          unblind(blind + n),
          moduli(unblind + n) {}

    int PrepareModuli(const uint64_t* n, const uint64_t* p, const uint64_t* q) {
        uint64_t* const forP = moduli + MontgomeryModulus::StorageLimbs(limbs);
        uint64_t* const forQ = forP + MontgomeryModulus::StorageLimbs(half);
        int rc = modN.Prepare(n, limbs, moduli);
        if (rc == 0) rc = modP.Prepare(p, half, forP);
        if (rc == 0) rc = modQ.Prepare(q, half, forQ);
        return rc;
    }

    // Enough for every step below: three numbers and the work of the largest operation.
    uint32_t Scratch() const { return 3 * limbs + std::max({modN.ScratchLimbs(), modP.ScratchLimbs(), 4 * limbs}); }

    // d mod (prime - 1) into out (half limbs).
    void ReduceExponent(const uint64_t* d, const MontgomeryModulus& prime, uint64_t* out, uint64_t* scratch) const {
        Copy(scratch, prime.Modulus(), half);
        scratch[0] ^= 1;  // the prime is odd
        ReduceLimbsBitwise(out, d, limbs, scratch, half, scratch + half);
    }

    // qInv = q^(p - 2) mod p; false when q has no inverse that way (p is not a prime).
    bool InvertQ(uint64_t* scratch) const {
        uint64_t* qm = scratch;
        uint64_t* exponent = qm + half;
        uint64_t* check = exponent + half;
        uint64_t* work = check + half;
        modP.Enter(modQ.Modulus(), half, qm, work);
        Copy(exponent, modP.Modulus(), half);
        SubSmall(exponent, 2, half);
        if (modP.Power(qm, exponent, half, 64 * half, check) != 0) return false;
        modP.Leave(check, qInv, work);
        modP.Mul(qm, qInv, check, work);
        memset(exponent, 0, size_t{half} * sizeof(uint64_t));
        exponent[0] = 1;
        return Declassify(EqualLimbsMask(check, exponent, half) != 0);
    }

    // A fresh pair for a random r. 0, a code, or kBigIntNotInvertible.
    int DrawBlinding(uint64_t* scratch) const {
        uint64_t* r = scratch;
        uint64_t* plain = r + limbs;
        uint64_t* inverse = plain + limbs;
        uint64_t* work = inverse + limbs;
        for (int i = 0; i < kBlindingDraws; ++i) {
            int rc = RandomLimbs(r, limbs);
            if (rc != 0) return rc;
            modN.Enter(r, limbs, r, work);
            modN.Leave(r, plain, work);
            if (IsZeroMask(plain, limbs) != 0 || !ModInverseOddLimbs(inverse, plain, modN.Modulus(), limbs, work)) {
                continue;
            }
            if ((rc = modN.Power(r, e, kExponentLimbs, eBits, blind)) != 0) return rc;
            modN.Enter(inverse, limbs, unblind, work);
            return 0;
        }
        return kBigIntNotInvertible;
    }
};

RSAPrivateKey::RSAPrivateKey() = default;

RSAPrivateKey::~RSAPrivateKey() = default;

void RSAPrivateKey::Release::operator()(Prepared* key) const noexcept {
    const size_t bytes = Prepared::Bytes(key->limbs, key->half);
    key->~Prepared();
    LockedFree(key, bytes);
}

void RSAPrivateKey::Clear() { prepared_.reset(); }

int RSAPrivateKey::Load(const BigInt& n, const BigInt& e, const BigInt& d, uint32_t limbs, int failure) {
    Clear();
    if (BigInt_TestBit(n, 0) == 0) return failure;
    MontgomeryModulus modN;
    LimbBuffer buffer(uint64_t{5} * limbs + kExponentLimbs + MontgomeryModulus::StorageLimbs(limbs));
    if (!buffer.ok()) return kBigIntAllocFailed;
    uint64_t* nv = buffer.data();
    uint64_t* dv = nv + limbs;
    uint64_t* p = dv + limbs;
    uint64_t* q = p + limbs;
    uint64_t* ev = q + limbs;
    uint64_t* modNStorage = ev + kExponentLimbs;
    WordsToLimbs(n.words, n.count, nv, limbs);
    WordsToLimbs(d.words, d.count, dv, limbs);
    WordsToLimbs(e.words, e.count, ev, kExponentLimbs);
    int rc = modN.Prepare(nv, limbs, modNStorage);
    if (rc == 0) rc = RecoverFactors(modN, ev, dv, p, q, failure);
    BigInt bp, bq;
    if (rc == 0) rc = BigInt_Init(&bp, 4 * limbs);
    if (rc == 0) rc = BigInt_Init(&bq, 4 * limbs);
    if (rc != 0) return rc;
    LimbsToWords(p, limbs, bp.words, bp.count);
    LimbsToWords(q, limbs, bq.words, bq.count);
    return LoadFactors(n, e, d, bp, bq, limbs, failure);
}

int RSAPrivateKey::LoadFactors(const BigInt& n, const BigInt& e, const BigInt& d, const BigInt& p, const BigInt& q,
                               uint32_t limbs, int failure) {
    Clear();
    if (BigInt_TestBit(n, 0) == 0 || BigInt_TestBit(e, 0) == 0 || BigInt_BitLength(e) > 64 * kExponentLimbs)
        return failure;
    LimbBuffer buffer(uint64_t{6} * limbs);
    if (!buffer.ok()) return kBigIntAllocFailed;
    uint64_t* nv = buffer.data();
    uint64_t* dv = nv + limbs;
    uint64_t* pv = dv + limbs;
    uint64_t* qv = pv + limbs;
    uint64_t* product = qv + limbs;
    WordsToLimbs(n.words, n.count, nv, limbs);
    WordsToLimbs(d.words, d.count, dv, limbs);
    WordsToLimbs(p.words, p.count, pv, limbs);
    WordsToLimbs(q.words, q.count, qv, limbs);
    // n = p q with neither factor 1.
    MulLimbs(product, pv, limbs, qv, limbs);
    const uint64_t sound = EqualLimbsMask(product, nv, limbs) & IsZeroMask(product + limbs, limbs) &
                           ~EqualLimbsMask(pv, nv, limbs) & ~EqualLimbsMask(qv, nv, limbs);
    if (!Declassify(sound != 0)) return failure;
    const uint32_t half = std::max(PublicLimbLength(pv, limbs), PublicLimbLength(qv, limbs));
    std::unique_ptr<Prepared, Release> key(Prepared::Make(limbs, half));
    if (!key) return kBigIntAllocFailed;
    WordsToLimbs(e.words, e.count, key->e, kExponentLimbs);
    key->eBits = BigInt_BitLength(e);
    int rc = key->PrepareModuli(nv, pv, qv);
    LimbBuffer scratch(rc == 0 ? key->Scratch() : 0);
    if (rc == 0 && !scratch.ok()) rc = kBigIntAllocFailed;
    if (rc != 0) return rc;
    key->ReduceExponent(dv, key->modP, key->dp, scratch.data());
    key->ReduceExponent(dv, key->modQ, key->dq, scratch.data());
    if (!key->InvertQ(scratch.data())) return failure;
    if ((rc = key->DrawBlinding(scratch.data())) != 0) return rc;
    prepared_ = std::move(key);
    return 0;
}

int RSAPrivateKey::Power(const BigInt& x, BigInt* y, int failure) const {
    const Prepared& key = *prepared_;
    const uint32_t n = key.limbs, h = key.half, wide = std::max(n, 2 * h);
    LimbBuffer buffer(uint64_t{5} * n + wide + 4 * uint64_t{h} + key.Scratch());
    if (!buffer.ok()) return kBigIntAllocFailed;
    uint64_t* xv = buffer.data();
    uint64_t* blind = xv + n;
    uint64_t* unblind = blind + n;
    uint64_t* sm = unblind + n;
    uint64_t* check = sm + n;
    uint64_t* joined = check + n;  // wide limbs
    uint64_t* xp = joined + wide;
    uint64_t* xq = xp + h;
    uint64_t* xqp = xq + h;
    uint64_t* diff = xqp + h;
    uint64_t* scratch = diff + h;
    WordsToLimbs(x.words, x.count, xv, n);
    {
        // Take the pair and leave its square for the next operation.
        const std::lock_guard<std::mutex> lock(blindingLock_);
        Copy(blind, key.blind, n);
        Copy(unblind, key.unblind, n);
        key.modN.Sqr(key.blind, key.blind, scratch);
        key.modN.Sqr(key.unblind, key.unblind, scratch);
    }
    // joined = x r^e mod n; its halves' powers; y = xq + q ((xp - xq) q^-1 mod p).
    key.modN.Mul(xv, blind, joined, scratch);
    key.modP.Enter(joined, 2 * h, xp, scratch);
    key.modQ.Enter(joined, 2 * h, xq, scratch);
    int rc = key.modP.Power(xp, key.dp, h, 64 * h, diff);
    if (rc == 0) rc = key.modQ.Power(xq, key.dq, h, 64 * h, xp);
    if (rc != 0) return rc;
    key.modQ.Leave(xp, xq, scratch);
    key.modP.Enter(xq, h, xqp, scratch);
    SubModLimbsMasked(diff, xqp, key.modP.Modulus(), h, scratch);
    key.modP.Mul(diff, key.qInv, xp, scratch);
    memset(joined, 0, size_t{wide} * sizeof(uint64_t));
    MulLimbs(joined, xp, h, key.modQ.Modulus(), h);
    const uint64_t carry = AddLimbs(joined, xq, h);
    AddSmall(joined + h, carry, h);  // the sum is below n: no carry leaves the top
    // Unblind, then check that y^e = x before y leaves.
    key.modN.Mul(joined, unblind, joined, scratch);
    key.modN.Enter(joined, n, sm, scratch);
    if ((rc = key.modN.Power(sm, key.e, kExponentLimbs, key.eBits, check)) != 0) return rc;
    key.modN.Enter(xv, n, sm, scratch);
    if (!Declassify(EqualLimbsMask(check, sm, n) != 0)) return failure;
    if ((rc = BigInt_Grow(y, 4 * n)) != 0) return rc;
    LimbsToWords(joined, n, y->words, y->count);
    y->negative = 0;
    return 0;
}

}  // namespace juv
