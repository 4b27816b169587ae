#include "crypto/BigIntModExp.h"

#include <algorithm>
#include <cstring>

#include "crypto/FixedWindowPower.h"
#include "crypto/MontgomeryLimbs.h"

namespace juv {
namespace {

uint32_t Len(const BigInt& a) { return BigInt_WordLength(a.words, a.count); }

// acc (width words) += src x w, the carry running up to the top of acc.
void MulAddWord(uint16_t* acc, uint32_t width, const uint16_t* src, uint32_t len, uint32_t w) {
    uint32_t carry = 0;
    uint32_t i = 0;
    for (; i < len; ++i) {
        const uint32_t t = src[i] * w + acc[i] + carry;
        acc[i] = static_cast<uint16_t>(t);
        carry = t >> 16;
    }
    for (; i < width && carry != 0; ++i) {
        const uint32_t t = acc[i] + carry;
        acc[i] = static_cast<uint16_t>(t);
        carry = t >> 16;
    }
}

// The modular multiplication behind one exponentiation, on elements of Limbs() 64-bit limbs below m,
// kept in a working form of the subclass's choice.
class ModMultiplier {
public:
    explicit ModMultiplier(const BigInt& m) : m_(m), n_(CeilDiv(Len(m), 4)) {}
    virtual ~ModMultiplier() = default;
    uint32_t Limbs() const { return n_; }
    virtual int Setup() = 0;
    virtual void One(uint64_t* out) = 0;
    virtual int Enter(const BigInt& x, uint64_t* out) = 0;
    virtual int Mul(const uint64_t* a, const uint64_t* b, uint64_t* out) = 0;
    virtual int Sqr(const uint64_t* a, uint64_t* out) { return Mul(a, a, out); }
    virtual void Leave(const uint64_t* a, uint64_t* out) = 0;

protected:
    // out = abs(x) mod m as limbs.
    int Reduce(const BigInt& x, uint64_t* out) const {
        if (BigInt_Compare(x, m_) < 0) {
            WordsToLimbs(x.words, x.count, out, n_);
            return 0;
        }
        BigInt rem;
        const int rc = BigInt_DivModAny(x, m_, nullptr, &rem);
        if (rc == 0) WordsToLimbs(rem.words, rem.count, out, n_);
        return rc;
    }

    const BigInt& m_;
    const uint32_t n_;
};

// Odd moduli: Montgomery form a R mod m with R = 2^(64 n).
class MontgomeryMultiplier final : public ModMultiplier {
public:
    explicit MontgomeryMultiplier(const BigInt& m) : ModMultiplier(m), buffer_(uint64_t{5} * n_ + 2) {}

    int Setup() override {
        if (!buffer_.ok()) return kBigIntAllocFailed;
        modulus_ = buffer_.data();
        rSquared_ = modulus_ + n_;
        unit_ = rSquared_ + n_;
        scratch_ = unit_ + n_;
        WordsToLimbs(m_.words, m_.count, modulus_, n_);
        mInv_ = MontgomeryInverse64(modulus_[0]);
        unit_[0] = 1;
        BigInt power, rem;
        int rc = BigInt_SetBit(&power, 128 * n_);
        if (rc == 0) rc = BigInt_DivModAny(power, m_, nullptr, &rem);
        if (rc == 0) WordsToLimbs(rem.words, rem.count, rSquared_, n_);
        return rc;
    }
    void One(uint64_t* out) override { MontgomeryMulLimbs(out, rSquared_, unit_, modulus_, mInv_, n_, scratch_); }
    int Enter(const BigInt& x, uint64_t* out) override {
        const int rc = Reduce(x, out);
        if (rc == 0) MontgomeryMulLimbs(out, out, rSquared_, modulus_, mInv_, n_, scratch_);
        return rc;
    }
    int Mul(const uint64_t* a, const uint64_t* b, uint64_t* out) override {
        MontgomeryMulLimbs(out, a, b, modulus_, mInv_, n_, scratch_);
        return 0;
    }
    int Sqr(const uint64_t* a, uint64_t* out) override {
        MontgomerySqrLimbs(out, a, modulus_, mInv_, n_, scratch_);
        return 0;
    }
    void Leave(const uint64_t* a, uint64_t* out) override {
        MontgomeryMulLimbs(out, a, unit_, modulus_, mInv_, n_, scratch_);
    }

private:
    LimbBuffer buffer_;
    uint64_t* modulus_ = nullptr;
    uint64_t* rSquared_ = nullptr;
    uint64_t* unit_ = nullptr;
    uint64_t* scratch_ = nullptr;
    uint64_t mInv_ = 0;
};

// Even moduli: plain residues, each product reduced by Barrett with mu computed once.
class BarrettMultiplier final : public ModMultiplier {
public:
    using ModMultiplier::ModMultiplier;

    int Setup() override {
        int rc = BigInt_BarrettFactor(m_, Len(m_), &mu_);
        if (rc == 0) rc = BigInt_Init(&a_, 4 * n_);
        if (rc == 0) rc = BigInt_Init(&b_, 4 * n_);
        return rc;
    }
    void One(uint64_t* out) override {
        memset(out, 0, size_t{n_} * sizeof(uint64_t));
        out[0] = 1;
    }
    int Enter(const BigInt& x, uint64_t* out) override { return Reduce(x, out); }
    int Mul(const uint64_t* a, const uint64_t* b, uint64_t* out) override {
        LimbsToWords(a, n_, a_.words, a_.count);
        LimbsToWords(b, n_, b_.words, b_.count);
        int rc = BigInt_Mul(a_, b_, &product_);
        if (rc == 0) rc = BigInt_BarrettReduce(product_, m_, mu_, &product_);
        if (rc == 0) WordsToLimbs(product_.words, product_.count, out, n_);
        return rc;
    }
    void Leave(const uint64_t* a, uint64_t* out) override { memmove(out, a, size_t{n_} * sizeof(uint64_t)); }

private:
    BigInt mu_, a_, b_, product_;
};

// r = the value of n limbs below m, over m's word length (growing r, never shrinking it, the words
// above cleared) without looking at the value: a result's size tells nothing of it.
int StoreLimbs(const uint64_t* limbs, uint32_t n, uint32_t mWords, BigInt* r) {
    const int rc = BigInt_Grow(r, mWords);
    if (rc != 0) return rc;
    LimbsToWords(limbs, n, r->words, r->count);
    r->negative = 0;
    return 0;
}

// x^e mod m over the low `bits` bits of e (see crypto/FixedWindowPower.h).
int WindowedPower(ModMultiplier& f, const BigInt& x, const BigInt& e, uint32_t bits, uint32_t mWords, BigInt* r) {
    const uint32_t n = f.Limbs();
    LimbBuffer buffer(uint64_t{2} * n);
    if (!buffer.ok()) return kBigIntAllocFailed;
    uint64_t* base = buffer.data();
    uint64_t* acc = base + n;
    int rc = f.Enter(x, base);
    // Which word is read depends on the position only.
    if (rc == 0) rc = FixedWindowPower(f, base, [&](uint32_t i) { return BigInt_TestBit(e, i); }, bits, acc);
    if (rc != 0) return rc;
    f.Leave(acc, base);
    return StoreLimbs(base, n, mWords, r);
}

// a b mod m: both enter the working form, one product, back out.
int FixedProduct(ModMultiplier& f, const BigInt& a, const BigInt& b, uint32_t mWords, BigInt* r) {
    const uint32_t n = f.Limbs();
    LimbBuffer buffer(uint64_t{2} * n);
    if (!buffer.ok()) return kBigIntAllocFailed;
    uint64_t* x = buffer.data();
    uint64_t* y = x + n;
    int rc = f.Enter(a, x);
    if (rc == 0) rc = f.Enter(b, y);
    if (rc == 0) rc = f.Mul(x, y, x);
    if (rc != 0) return rc;
    f.Leave(x, y);
    return StoreLimbs(y, n, mWords, r);
}

// Runs job with the multiplier that suits m (Montgomery for odd m, Barrett for even), once set up.
template <class Job>
int WithMultiplier(const BigInt& m, Job job) {
    if (BigInt_IsZero(m) != 0) return kBigIntZeroModulus;
    auto run = [&](ModMultiplier&& f) {
        const int rc = f.Setup();
        return rc != 0 ? rc : job(f);
    };
    return BigInt_TestBit(m, 0) != 0 ? run(MontgomeryMultiplier(m)) : run(BarrettMultiplier(m));
}

int Power(const BigInt& x, const BigInt& e, const BigInt& m, uint32_t bits, BigInt* r) {
    return WithMultiplier(m, [&](ModMultiplier& f) { return WindowedPower(f, x, e, bits, Len(m), r); });
}

}  // namespace

int BigInt_BarrettFactor(const BigInt& m, uint32_t k, BigInt* mu) {
    if (BigInt_IsZero(m) != 0) return kBigIntDivisionByZero;
    BigInt power;
    const int rc = BigInt_SetBit(&power, 32 * k);
    return rc != 0 ? rc : BigInt_DivModAny(power, m, mu, nullptr);
}

int BigInt_BarrettReduce(const BigInt& x, const BigInt& m, const BigInt& mu, BigInt* r) {
    const uint32_t k = Len(m), lx = Len(x);
    if (k == 0 || k < lx / 2) return kBigIntBarrettTooLong;
    // Barrett's quotient is at most two short only for x below 65536^(2k); a longer x is divided.
    if (lx > 2 * k) return BigInt_DivModAny(x, m, nullptr, r);
    BigInt q, r1, r2;
    int rc = BigInt_Copy(x, &q);
    if (rc != 0) return rc;
    BigInt_ShiftWordsRight(&q, k - 1);
    if ((rc = BigInt_Mul(q, mu, &q)) != 0) return rc;
    BigInt_ShiftWordsRight(&q, k + 1);
    if ((rc = BigInt_Mul(q, m, &q)) != 0) return rc;
    if ((rc = BigInt_LowBits(x, 16 * (k + 1), &r1)) != 0 || (rc = BigInt_LowBits(q, 16 * (k + 1), &r2)) != 0) return rc;
    if (BigInt_Compare(r1, r2) < 0 && (rc = BigInt_SetBit(&r1, 16 * (k + 1))) != 0) return rc;
    if ((rc = BigInt_SubMagnitude(r1, r2, &r1)) != 0) return rc;
    for (int i = 0; i < 2 && BigInt_Compare(r1, m) >= 0; ++i) {
        if ((rc = BigInt_SubMagnitude(r1, m, &r1)) != 0) return rc;
    }
    return BigInt_Copy(r1, r);
}

// The low word of the 64-bit factor: -m0^-1 mod 2^64 reduces to -m0^-1 mod 2^16.
uint16_t BigInt_MontgomeryFactor(uint16_t m0) { return static_cast<uint16_t>(MontgomeryInverse64(m0)); }

int BigInt_MontgomeryMul(const BigInt& x, const BigInt& y, const BigInt& m, uint16_t mPrime, BigInt* r) {
    const uint32_t n = Len(m), ly = Len(y);
    BigInt A;
    int rc = BigInt_Init(&A, std::max(n, ly) + 2);
    if (rc != 0) return rc;
    const uint32_t y0 = ly > 0 ? y.words[0] : 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t xi = i < x.count ? x.words[i] : 0;
        const uint32_t u = ((A.words[0] + xi * y0) * mPrime) & 0xFFFF;
        MulAddWord(A.words, A.count, y.words, ly, xi);
        MulAddWord(A.words, A.count, m.words, n, u);
        BigInt_ShiftWordsRight(&A, 1);
    }
    if (BigInt_Compare(A, m) >= 0 && (rc = BigInt_SubMagnitude(A, m, &A)) != 0) return rc;
    return BigInt_Copy(A, r);
}

int BigInt_ModExp(const BigInt& x, const BigInt& e, const BigInt& m, BigInt* r) {
    return Power(x, e, m, BigInt_BitLength(e), r);
}

int BigInt_ModExp2(const BigInt& x, const BigInt& e, const BigInt& m, BigInt* r) {
    return Power(x, e, m, e.count * 16, r);
}

int BigInt_ModMul(const BigInt& a, const BigInt& b, const BigInt& m, BigInt* r) {
    return WithMultiplier(m, [&](ModMultiplier& f) { return FixedProduct(f, a, b, Len(m), r); });
}

}  // namespace juv
