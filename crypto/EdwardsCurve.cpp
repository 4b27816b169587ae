#include "crypto/EdwardsCurve.h"

#include <cstring>
#include <type_traits>

#include "crypto/ConstantTime.h"
#include "crypto/EdwardsField.h"
#include "crypto/EdwardsLimbs.h"
#include "crypto/EdwardsLimbsAdx.h"
#include "crypto/SecureMemory.h"

namespace juv::edwards {
namespace {

// ---- Points in the fast form ----

template <class Curve>
struct Ext {
    Fe<Curve> X, Y, Z, T;
};

// A point ready to be added: Y + X, Y - X, 2Z and 2dT.
template <class Curve>
struct Cached {
    Fe<Curve> sum, diff, z2, t2d;
};

template <class Curve>
constexpr Fe<Curve> Twice(const Fe<Curve>& a) {
    Fe<Curve> r{};
    for (uint32_t i = 0; i < Fe<Curve>::N; ++i) r.v[i] = a.v[i] << 1 | (i > 0 ? a.v[i - 1] >> 63 : 0);
    return r;
}

template <class Curve>
struct Constants {
    static constexpr Fe<Curve> kP = FeConstant<Curve>(Curve::kP);
    static constexpr Fe<Curve> kD = FeConstant<Curve>(Curve::kD);
    static constexpr Fe<Curve> k2D = Twice(kD);  // d < 2^(64N - 1), so 2d needs no fold
    static constexpr Fe<Curve> kOne = FeSmall<Curve>(1);
};

template <class Curve>
Ext<Curve> Neutral() {
    Ext<Curve> p{};
    p.Y = p.Z = Constants<Curve>::kOne;
    return p;
}

template <class Curve>
Ext<Curve> BasePoint() {
    Ext<Curve> p;
    p.X = FeConstant<Curve>(Curve::kBaseX);
    p.Y = FeConstant<Curve>(Curve::kBaseY);
    p.Z = Constants<Curve>::kOne;
    FeMul(p.T, p.X, p.Y);
    return p;
}

// The last step that the doubling and both additions share: X3 = E F, Y3 = G H, T3 = E H, Z3 = F G.
// Without T the point serves only a doubling, which does not read it: one multiplication less.
template <bool kWithT = true, class Curve>
void Finish(Ext<Curve>& r, const Fe<Curve>& e, const Fe<Curve>& f, const Fe<Curve>& g, const Fe<Curve>& h) {
    FeMul(r.X, e, f);
    FeMul(r.Y, g, h);
    if constexpr (kWithT) FeMul(r.T, e, h);
    FeMul(r.Z, f, g);
}

// dbl-2008-hwcd for a = -1: complete, and T of the input is not read. E, F, G and H are formed negated,
// which leaves every product of two of them as it was and saves the negation and three subtractions:
// -E = A + B - (X + Y)^2, -F = 2 Z^2 + A - B, -G = A - B, -H = A + B.
template <bool kWithT = true, class Curve>
void Double(Ext<Curve>& r, const Ext<Curve>& p) {
    Fe<Curve> a, b, c, e, f, g, h;
    FeSqr(a, p.X);
    FeSqr(b, p.Y);
    FeSqr(c, p.Z);
    FeAdd(c, c, c);
    FeAdd(e, p.X, p.Y);
    FeSqr(e, e);
    FeAdd(h, a, b);
    FeSub(e, h, e);
    FeSub(g, a, b);
    FeAdd(f, c, g);
    Finish<kWithT>(r, e, f, g, h);
}

template <class Curve>
Cached<Curve> ToCached(const Ext<Curve>& p) {
    Cached<Curve> c;
    FeAdd(c.sum, p.Y, p.X);
    FeSub(c.diff, p.Y, p.X);
    FeAdd(c.z2, p.Z, p.Z);
    FeMul(c.t2d, p.T, Constants<Curve>::k2D);
    return c;
}

// add-2008-hwcd-3 for a = -1, unified: complete on both curves, since d is not a square modulo p while
// -1 is, so it also doubles and adds the neutral point.
template <class Curve>
void AddCached(Ext<Curve>& r, const Ext<Curve>& p, const Cached<Curve>& q) {
    Fe<Curve> a, b, c, d, e, f, g, h;
    FeSub(a, p.Y, p.X);
    FeMul(a, a, q.diff);
    FeAdd(b, p.Y, p.X);
    FeMul(b, b, q.sum);
    FeMul(c, p.T, q.t2d);
    FeMul(d, p.Z, q.z2);
    FeSub(e, b, a);
    FeSub(f, d, c);
    FeAdd(g, d, c);
    FeAdd(h, b, a);
    Finish(r, e, f, g, h);
}

// add-2008-hwcd-2 for a = -1: the addition that the named AddPoints offers; it does not cover P + P.
// Its result always has X3 Y3 = Z3 T3 (both are E F G H), so no check of that can fail.
template <class Curve>
void AddDistinct(Ext<Curve>& r, const Ext<Curve>& p, const Ext<Curve>& q) {
    Fe<Curve> a, b, c, d, e, f, g, h, t;
    FeSub(a, p.Y, p.X);
    FeAdd(t, q.Y, q.X);
    FeMul(a, a, t);
    FeAdd(b, p.Y, p.X);
    FeSub(t, q.Y, q.X);
    FeMul(b, b, t);
    FeMul(c, p.Z, q.T);
    FeAdd(c, c, c);
    FeMul(d, p.T, q.Z);
    FeAdd(d, d, d);
    FeAdd(e, d, c);
    FeSub(f, b, a);
    FeAdd(g, b, a);
    FeSub(h, d, c);
    Finish(r, e, f, g, h);
}

// A digit as its sign bit and |digit|, without a branch.
inline void SignAndMagnitude(int32_t digit, uint32_t& sign, uint32_t& magnitude) {
    sign = static_cast<uint32_t>(digit) >> 31;
    magnitude = (static_cast<uint32_t>(digit) ^ (0u - sign)) + sign;
}

// q = -q where mask is all ones, unchanged where it is zero: Y + X and Y - X trade places, T changes
// sign. Both are computed either way.
template <class Curve>
void NegateWhere(uint64_t mask, Cached<Curve>& q) {
    const Fe<Curve> sum = q.sum;
    FeSelect(q.sum, q.diff, mask);
    FeSelect(q.diff, sum, mask);
    Fe<Curve> minus;
    FeNeg(minus, q.t2d);
    FeSelect(q.t2d, minus, mask);
}

// out = table[|digit| - 1], negated for a negative digit, or the neutral point for 0; every entry is
// read whatever the digit.
template <class Curve>
void Select(Cached<Curve>& out, const Cached<Curve>* table, int32_t digit) {
    uint32_t sign, magnitude;
    SignAndMagnitude(digit, sign, magnitude);
    out.sum = out.diff = Constants<Curve>::kOne;
    out.z2 = FeSmall<Curve>(2);
    out.t2d = Fe<Curve>{};
    for (uint32_t j = 0; j < 8; ++j) {
        const uint64_t mask = EqualMask(magnitude, j + 1);
        FeSelect(out.sum, table[j].sum, mask);
        FeSelect(out.diff, table[j].diff, mask);
        FeSelect(out.z2, table[j].z2, mask);
        FeSelect(out.t2d, table[j].t2d, mask);
    }
    NegateWhere(MaskFromBit(sign), out);
}

template <class Curve>
bool SamePoint(const Ext<Curve>& p, const Ext<Curve>& q) {
    Fe<Curve> a, b, c, d;
    FeMul(a, p.X, q.Z);
    FeMul(b, q.X, p.Z);
    FeMul(c, p.Y, q.Z);
    FeMul(d, q.Y, p.Z);
    return FeEqual(a, b) && FeEqual(c, d);
}

template <class Curve>
bool IsNeutral(const Ext<Curve>& p) {
    return FeIsZero(p.X) && FeEqual(p.Y, p.Z) && !FeIsZero(p.Z);
}

// The curve equation times Z^4, (Y^2 - X^2) Z^2 = Z^4 + d X^2 Y^2, for a Z that is not zero.
template <class Curve>
bool OnCurve(const Ext<Curve>& p) {
    Fe<Curve> x2, y2, z2, left, right;
    FeSqr(x2, p.X);
    FeSqr(y2, p.Y);
    FeSqr(z2, p.Z);
    FeSub(left, y2, x2);
    FeMul(left, left, z2);
    FeMul(right, x2, y2);
    FeMul(right, right, Constants<Curve>::kD);
    FeSqr(z2, z2);
    FeAdd(right, right, z2);
    return FeEqual(left, right);
}

template <class Curve>
void Encode(const Ext<Curve>& p, uint16_t* out) {
    Fe<Curve> zInverse, x, y;
    FeInvert(zInverse, p.Z);
    FeMul(x, p.X, zInverse);
    FeMul(y, p.Y, zInverse);
    FeCanonical(x);
    FeCanonical(y);
    UnpackWords<Fe<Curve>::N>(y.v, out);
    out[Curve::kHalf - 1] = static_cast<uint16_t>(out[Curve::kHalf - 1] | (x.v[0] & 1) << 15);
}

// Every coordinate is loaded and checked, whatever the others hold. F is the field arithmetic, Curve
// itself or a faster twin of it.
template <class F, class Curve>
bool LoadPoint(const EdwardsPoint<Curve>& P, Ext<F>& out) {
    const bool x = LoadElement(P.X, out.X), y = LoadElement(P.Y, out.Y);
    const bool z = LoadElement(P.Z, out.Z), t = LoadElement(P.T, out.T);
    return x & y & z & t;
}

template <class F, class Curve>
void StorePoint(const Ext<F>& p, EdwardsPoint<Curve>& out) {
    StoreElement(p.X, out.X);
    StoreElement(p.Y, out.Y);
    StoreElement(p.Z, out.Z);
    StoreElement(p.T, out.T);
}

// p = the neutral point in its plain form (0, 1, 1, 0) where mask is all ones, unchanged where it is zero.
template <class Curve>
void NeutralWhere(uint64_t mask, Ext<Curve>& p) {
    const Ext<Curve> neutral = Neutral<Curve>();
    FeSelect(p.X, neutral.X, mask);
    FeSelect(p.Y, neutral.Y, mask);
    FeSelect(p.Z, neutral.Z, mask);
    FeSelect(p.T, neutral.T, mask);
}

// A point of the curve other than the neutral one, with T Z = X Y: the points whose order is worth
// checking.
template <class F, class Curve>
bool LoadCurvePoint(const EdwardsPoint<Curve>& P, Ext<F>& p) {
    if (!LoadPoint(P, p) || FeIsZero(p.Z) || !OnCurve(p) || IsNeutral(p)) return false;
    Fe<F> xy, zt;
    FeMul(xy, p.X, p.Y);
    FeMul(zt, p.Z, p.T);
    return FeEqual(xy, zt);
}

// ---- Scalars ----

// All ones when every word of the scalar is zero, else zero.
template <class Curve>
uint64_t ZeroScalarMask(const uint16_t* s) {
    uint64_t any = 0;
    for (uint32_t i = 0; i < Curve::kWords; ++i) any |= s[i];
    return EqualMask(any, 0);
}

template <class Curve>
struct Order {
    static constexpr uint32_t K = Curve::kLimbs;
    static constexpr Fe<Curve> kL = FeConstant<Curve>(Curve::kL);
    static constexpr auto kMu = [] {
        std::array<uint64_t, K + 1> mu{};
        PackWords<K + 1>(Curve::kMu.data(), Curve::kHalf + 4, mu.data());
        return mu;
    }();
};

// out (n limbs) = the low n limbs of a b; the loops depend on the sizes alone.
void MulLow(const uint64_t* a, uint32_t na, const uint64_t* b, uint32_t nb, uint64_t* out, uint32_t n) {
    memset(out, 0, n * sizeof(uint64_t));
    for (uint32_t i = 0; i < nb && i < n; ++i) {
        uint64_t carry = 0;
        for (uint32_t j = 0; j < na && i + j < n; ++j) {
            const u128 p = static_cast<u128>(a[j]) * b[i] + out[i + j] + carry;
            out[i + j] = static_cast<uint64_t>(p);
            carry = static_cast<uint64_t>(p >> 64);
        }
        if (i + na < n) out[i + na] = carry;
    }
}

// out (K limbs) = x mod L for x of 2K limbs: Barrett's reduction (HAC 14.42) with base 2^64, whose
// mu = floor(2^(128 K) / L) is the curve's, and both final subtractions done under a mask.
template <class Curve>
void ReduceLimbs(const uint64_t* x, uint64_t* out) {
    constexpr uint32_t K = Curve::kLimbs;
    uint64_t q2[2 * K + 2], r2[K + 1], r[K + 1], less[K + 1];
    uint64_t wideL[K + 1] = {};
    memcpy(wideL, Order<Curve>::kL.v, sizeof Order<Curve>::kL.v);
    MulLow(x + K - 1, K + 1, Order<Curve>::kMu.data(), K + 1, q2, 2 * K + 2);
    MulLow(q2 + K + 1, K + 1, wideL, K, r2, K + 1);
    SubLimbs<K + 1>(r, x, r2);  // below 3L, so the wrap modulo 2^(64 (K + 1)) is harmless
    for (int i = 0; i < 2; ++i) {
        const uint64_t keep = MaskFromBit(SubLimbs<K + 1>(less, r, wideL));
        for (uint32_t j = 0; j <= K; ++j) r[j] = Choose(keep, r[j], less[j]);
    }
    memcpy(out, r, K * sizeof(uint64_t));
    SecureWipe(q2, sizeof q2);
    SecureWipe(r2, sizeof r2);
    SecureWipe(r, sizeof r);
    SecureWipe(less, sizeof less);
}

// x = lo + base hi with lo brought into lower .. upper: the truncating quotient and remainder, then at
// most one step either way.
void Split(int32_t x, int32_t base, int32_t upper, int32_t lower, int32_t& lo, int32_t& hi) {
    lo = x % base;
    hi = x / base;
    const int32_t over = (upper - lo) >> 31;   // -1 when lo > upper
    const int32_t under = (lo - lower) >> 31;  // -1 when lo < lower
    lo += (over - under) * base;
    hi += under - over;
}

// Four signed digits per word of a scalar below L (its top word never carries out): a word above
// 0x7777 becomes itself - 65536 with a carry into the next; each word splits into two bytes in
// -136 .. 119 and each byte into two digits in -8 .. 7, the top digit of a word reaching 8.
template <class Curve>
void Recode(const uint16_t* s, int8_t* digits) {
    int32_t carry = 0;
    for (uint32_t i = 0; i < Curve::kHalf; ++i) {
        const int32_t word = s[i];
        const int32_t big = ((0x7777 - word) >> 31) & 1;
        const int32_t t = word - (big << 16) + carry;
        carry = big;
        int32_t b, h, d0, d1, d2, d3;
        Split(t, 256, 119, -136, b, h);
        Split(b, 16, 7, -8, d0, d1);
        Split(h, 16, 7, -8, d2, d3);
        digits[4 * i] = static_cast<int8_t>(d0);
        digits[4 * i + 1] = static_cast<int8_t>(d1);
        digits[4 * i + 2] = static_cast<int8_t>(d2);
        digits[4 * i + 3] = static_cast<int8_t>(d3);
    }
}

// s reduced modulo L in place, then its digits.
template <class Curve>
void ReducedDigits(uint16_t* s, int8_t* digits) {
    ReduceScalar<Curve>(s);
    Recode<Curve>(s, digits);
}

// ---- Scalar multiplications ----

// T[k][j] = (j + 1) 256^k B, built once on first use (thread-safe static initialisation), in static
// storage rather than on the stack.
template <class Curve>
struct BaseTable {
    Cached<Curve> entries[Curve::kRows][8];

    BaseTable() {
        Ext<Curve> row = BasePoint<Curve>();
        for (auto& entry : entries) {
            const Cached<Curve> first = ToCached(row);
            Ext<Curve> multiple = row;
            for (auto& cached : entry) {
                cached = ToCached(multiple);
                AddCached(multiple, multiple, first);
            }
            for (int i = 0; i < 8; ++i) Double(row, row);
        }
    }
};

template <class Curve>
const BaseTable<Curve>& Base() {
    static const BaseTable<Curve> table;
    return table;
}

// acc = s B from the digits of s: the odd digits first, four doublings, then the even digits; one
// table addition per digit, whatever its value.
template <class Curve>
void MultiplyBase(const int8_t* digits, Ext<Curve>& acc) {
    const auto& table = Base<Curve>().entries;
    Cached<Curve> q;
    acc = Neutral<Curve>();
    for (uint32_t k = 0; k < Curve::kRows; ++k) {
        Select(q, table[k], digits[2 * k + 1]);
        AddCached(acc, acc, q);
    }
    for (int i = 0; i < 4; ++i) Double(acc, acc);
    for (uint32_t k = 0; k < Curve::kRows; ++k) {
        Select(q, table[k], digits[2 * k]);
        AddCached(acc, acc, q);
    }
    SecureWipe(&q, sizeof q);
}

// acc = s P from the digits of s, in fixed 4-bit windows over a table of P .. 8P.
template <class Curve>
void MultiplyPoint(const int8_t* digits, const Ext<Curve>& p, Ext<Curve>& acc) {
    Cached<Curve> table[8], q;
    Ext<Curve> multiple = p;
    table[0] = ToCached(p);
    for (uint32_t j = 1; j < 8; ++j) {
        AddCached(multiple, multiple, table[0]);
        table[j] = ToCached(multiple);
    }
    acc = Neutral<Curve>();
    for (uint32_t m = Curve::kDigits; m-- > 0;) {
        for (int i = 0; i < 3; ++i) Double<false>(acc, acc);
        Double(acc, acc);
        Select(q, table, digits[m]);
        AddCached(acc, acc, q);
    }
    SecureWipe(table, sizeof table);
    SecureWipe(&q, sizeof q);
    SecureWipe(&multiple, sizeof multiple);
}

// p = the sum of j times buckets[j - 1] for j = 1 .. 8, by running sums: 14 additions.
template <class Curve>
void SumBuckets(const Ext<Curve>* buckets, Ext<Curve>& p) {
    Ext<Curve> running = buckets[7];
    p = running;
    for (uint32_t j = 7; j-- > 0;) {
        AddCached(running, running, ToCached(buckets[j]));
        AddCached(p, p, ToCached(running));
    }
}

// r = p where mask is all ones, unchanged where it is zero; both are read either way.
template <class Curve>
void SelectPoint(Ext<Curve>& r, const Ext<Curve>& p, uint64_t mask) {
    FeSelect(r.X, p.X, mask);
    FeSelect(r.Y, p.Y, mask);
    FeSelect(r.Z, p.Z, mask);
    FeSelect(r.T, p.T, mask);
}

// The buckets of L P, where L and P are public: a digit of L goes straight into the bucket of its
// magnitude, and the first point a bucket receives is copied there rather than added to the neutral
// point.
template <class Curve>
struct OrderBuckets {
    Ext<Curve> buckets[8];
    bool filled[8] = {};

    OrderBuckets() {
        for (auto& bucket : buckets) bucket = Neutral<Curve>();
    }

    // power is 16^m P and q its cached form, for digit m of L.
    void Add(int32_t digit, const Ext<Curve>& power, Cached<Curve> q) {
        if (digit == 0) return;
        const int32_t j = (digit < 0 ? -digit : digit) - 1;
        Ext<Curve>& bucket = buckets[j];
        if (filled[j]) {
            if (digit < 0) NegateWhere(~uint64_t{0}, q);
            AddCached(bucket, bucket, q);
            return;
        }
        bucket = power;
        if (digit < 0) {
            FeNeg(bucket.X, power.X);
            FeNeg(bucket.T, power.T);
        }
        filled[j] = true;
    }
};

// acc = k P from the digits of k, and whether L P is the neutral point, over one chain of doublings
// P, 16 P, 16^2 P ...: digit m of k adds its sign times 16^m P into the bucket of its magnitude, and
// acc is the sum of j times bucket j. Every bucket is read and written whatever the digit; a zero digit
// matches none, so its addition starts from the neutral point and is dropped.
template <class Curve>
bool MultiplyCheckingOrder(const int8_t* digits, const Ext<Curve>& p, Ext<Curve>& acc) {
    Ext<Curve> secret[8], power = p, bucket;
    for (auto& b : secret) b = Neutral<Curve>();
    OrderBuckets<Curve> order;
    // L itself recodes like any scalar below it: its top word is far below 0x7777.
    int8_t orderDigits[Curve::kDigits];
    Recode<Curve>(Curve::kL.data(), orderDigits);
    Cached<Curve> q, signedQ;
    for (uint32_t m = 0; m < Curve::kDigits; ++m) {
        if (m > 0) {
            for (int i = 0; i < 3; ++i) Double<false>(power, power);
            Double(power, power);
        }
        q = ToCached(power);
        uint32_t sign, magnitude;
        SignAndMagnitude(digits[m], sign, magnitude);
        signedQ = q;
        NegateWhere(MaskFromBit(sign), signedQ);
        bucket = Neutral<Curve>();
        for (uint32_t j = 0; j < 8; ++j) SelectPoint(bucket, secret[j], EqualMask(magnitude, j + 1));
        AddCached(bucket, bucket, signedQ);
        for (uint32_t j = 0; j < 8; ++j) SelectPoint(secret[j], bucket, EqualMask(magnitude, j + 1));
        order.Add(orderDigits[m], power, q);
    }
    SumBuckets(secret, acc);
    Ext<Curve> multiple;
    SumBuckets(order.buckets, multiple);
    SecureWipe(secret, sizeof secret);
    SecureWipe(&bucket, sizeof bucket);
    SecureWipe(&q, sizeof q);
    SecureWipe(&signedQ, sizeof signedQ);
    SecureWipe(&power, sizeof power);
    return IsNeutral(multiple);
}

// body.template operator()<F>() for the field arithmetic F that this processor runs fastest for Curve:
// Ed25519's products on MULX/ADX where it has them, else the portable limbs. Both give the same limbs.
template <class Curve, class Body>
int OnFastestField(Body&& body) {
#ifdef JUV_EDWARDS_ADX
    if constexpr (std::is_same_v<Curve, Curve25519>) {
        if (AdxAvailable()) return body.template operator()<Curve25519Adx>();
    }
#endif
    return body.template operator()<Curve>();
}

}  // namespace

template <class Curve>
int ReduceScalar(uint16_t* s) {
    constexpr uint32_t K = Curve::kLimbs;
    uint64_t x[2 * K], r[K];
    PackWords<2 * K>(s, Curve::kWords, x);
    ReduceLimbs<Curve>(x, r);
    Fe<Curve> reduced;
    memcpy(reduced.v, r, sizeof r);
    StoreRaw(reduced, s);
    SecureWipe(x, sizeof x);
    SecureWipe(r, sizeof r);
    SecureWipe(&reduced, sizeof reduced);
    return 0;
}

template <class Curve>
int RecodeScalar(uint16_t* s, int16_t* digits) {
    if (Curve::kRecodingReducesScalar) ReduceScalar<Curve>(s);
    int8_t small[Curve::kDigits];
    WipeOnExit wipeSmall(small);
    Recode<Curve>(s, small);
    for (uint32_t m = 0; m < Curve::kDigits; ++m) digits[m] = small[m];
    return 0;
}

template <class Curve>
int DoublePoint(const EdwardsPoint<Curve>& P, EdwardsPoint<Curve>& out) {
    Ext<Curve> p;
    if (!LoadPoint(P, p)) return Curve::kAboveP;
    Double(p, p);
    StorePoint(p, out);
    return 0;
}

template <class Curve>
int AddPoints(const EdwardsPoint<Curve>& P1, const EdwardsPoint<Curve>& P2, EdwardsPoint<Curve>& out) {
    Ext<Curve> p, q;
    if (!LoadPoint(P1, p) || !LoadPoint(P2, q)) return Curve::kAboveP;
    if (FeIsZero(p.Z) || FeIsZero(q.Z)) return Curve::kZeroZ;
    if (SamePoint(p, q)) return Curve::kSamePoints;
    AddDistinct(p, p, q);
    StorePoint(p, out);
    return 0;
}

template <class Curve>
int PointsEqual(const EdwardsPoint<Curve>& P1, const EdwardsPoint<Curve>& P2) {
    Ext<Curve> p, q;
    if (!LoadPoint(P1, p) || !LoadPoint(P2, q)) return 0;
    return SamePoint(p, q) ? 1 : 0;
}

template <class Curve>
int EncodePoint(const EdwardsPoint<Curve>& P, uint16_t* out) {
    return OnFastestField<Curve>([&]<class F>() {
        Ext<F> p;
        // A computed point, however secret, always passes: only a damaged input fails.
        if (!Declassify(LoadPoint(P, p))) return Curve::kAboveP;
        Encode(p, out);
        return 0;
    });
}

template <class Curve>
int DecodePoint(const uint16_t* in, EdwardsPoint<Curve>& out) {
    constexpr uint32_t half = Curve::kHalf;
    const uint64_t sign = in[half - 1] >> 15;
    uint16_t y[Curve::kWords] = {};
    memcpy(y, in, half * sizeof(uint16_t));
    y[half - 1] &= 0x7fff;
    return OnFastestField<Curve>([&]<class F>() {
        Fe<F> fy, y2, u, v, x;
        if (!LoadElement(y, fy)) return Curve::kAboveP;
        // y^2 - 1 is formed by decrementing y^2 as reduced: zero for y = 0, and for y = p on Ed511187 only.
        if (FieldIsZero<Curve>(y) != 0 || (!Curve::kPStaysReduced && FeIsZero(fy))) return kEdwardsDecrementZero;
        FeSqr(y2, fy);
        FeSub(u, y2, Constants<F>::kOne);
        FeMul(v, y2, Constants<F>::kD);
        FeAdd(v, v, Constants<F>::kOne);
        if (!FeSqrtRatio(x, u, v)) return Curve::kNoRoot;
        FeCanonical(x);
        // The other root is p - x, formed as it stands: x = 0 with the sign bit set gives X = p.
        if ((x.v[0] & 1) != sign) SubLimbs<Fe<F>::N>(x.v, Constants<F>::kP.v, x.v);
        StoreRaw(x, out.X);
        memcpy(out.Y, y, sizeof y);
        FieldZero<Curve>(out.Z);
        out.Z[0] = 1;
        Fe<F> t;
        FeMul(t, x, fy);
        StoreElement(t, out.T);
        return 0;
    });
}

template <class Curve>
int ScalarMultBase(uint16_t* s, EdwardsPoint<Curve>& out) {
    return OnFastestField<Curve>([&]<class F>() {
        int8_t digits[Curve::kDigits];
        Ext<F> acc;
        WipeOnExit wipeDigits(digits);
        WipeOnExit wipeAcc(acc);
        ReducedDigits<Curve>(s, digits);
        MultiplyBase(digits, acc);
        // A zero scalar gives the neutral point in its plain form (0, 1, 1, 0), as no addition had happened.
        NeutralWhere(ZeroScalarMask<Curve>(s), acc);
        StorePoint(acc, out);
        return 0;
    });
}

template <class Curve>
int ScalarMult(uint16_t* k, const EdwardsPoint<Curve>& P, EdwardsPoint<Curve>& out) {
    return OnFastestField<Curve>([&]<class F>() {
        int8_t digits[Curve::kDigits];
        Ext<F> p, acc;
        WipeOnExit wipeDigits(digits);
        WipeOnExit wipeAcc(acc);
        ReducedDigits<Curve>(k, digits);
        if (!LoadPoint(P, p)) return Curve::kAboveP;
        if (FeIsZero(p.Z)) return Curve::kZeroZ;
        MultiplyPoint(digits, p, acc);
        NeutralWhere(ZeroScalarMask<Curve>(k), acc);
        StorePoint(acc, out);
        return 0;
    });
}

template <class Curve>
int IsSquare(const uint16_t* a) {
    Fe<Curve> value, power;
    PackWords<Fe<Curve>::N>(a, Curve::kHalf, value.v);
    FePow(power, value, FieldExponents<Curve>::kEuler);
    return FeEqual(power, Constants<Curve>::kOne) ? 1 : 0;
}

template <class Curve>
int IsOnCurve(const EdwardsPoint<Curve>& P) {
    Ext<Curve> p;
    return LoadPoint(P, p) && !FeIsZero(p.Z) && OnCurve(p) ? 0 : Curve::kNotOnCurve;
}

template <class Curve>
int HasPrimeOrder(const EdwardsPoint<Curve>& P) {
    return OnFastestField<Curve>([&]<class F>() {
        Ext<F> p, unused;
        const int8_t noDigits[Curve::kDigits] = {};
        return LoadCurvePoint(P, p) && MultiplyCheckingOrder(noDigits, p, unused) ? 1 : 0;
    });
}

template <class Curve>
int ScalarMultOfPrimeOrder(uint16_t* k, const EdwardsPoint<Curve>& P, EdwardsPoint<Curve>& out) {
    return OnFastestField<Curve>([&]<class F>() {
        int8_t digits[Curve::kDigits];
        Ext<F> p, acc;
        WipeOnExit wipeDigits(digits);
        WipeOnExit wipeAcc(acc);
        ReducedDigits<Curve>(k, digits);
        if (!LoadCurvePoint(P, p) || !MultiplyCheckingOrder(digits, p, acc)) return 0;
        NeutralWhere(ZeroScalarMask<Curve>(k), acc);
        StorePoint(acc, out);
        return 1;
    });
}

template <class Curve>
int CofactoredEquation(const uint16_t* S, const EdwardsPoint<Curve>& R, const uint16_t* k,
                       const EdwardsPoint<Curve>& A) {
    return OnFastestField<Curve>([&]<class F>() {
        Ext<F> r, a, left, right;
        if (!LoadPoint(R, r) || !LoadPoint(A, a)) return Curve::kAboveP;
        if (FeIsZero(r.Z) || FeIsZero(a.Z)) return Curve::kZeroZ;
        uint16_t scalar[Curve::kWords] = {};
        int8_t digits[Curve::kDigits];
        memcpy(scalar, S, Curve::kHalf * sizeof(uint16_t));
        FieldShiftLeft<Curve>(scalar, 3);
        ReducedDigits<Curve>(scalar, digits);
        MultiplyBase(digits, left);
        memcpy(scalar, k, sizeof scalar);
        ReducedDigits<Curve>(scalar, digits);
        MultiplyPoint(digits, a, right);
        AddCached(right, right, ToCached(r));
        for (int i = 0; i < 3; ++i) Double(right, right);
        return SamePoint(left, right) ? 1 : 0;
    });
}

#define JUV_EDWARDS_CURVE(Curve)                                                                                 \
    template int ReduceScalar<Curve>(uint16_t*);                                                                 \
    template int RecodeScalar<Curve>(uint16_t*, int16_t*);                                                       \
    template int DoublePoint<Curve>(const EdwardsPoint<Curve>&, EdwardsPoint<Curve>&);                           \
    template int AddPoints<Curve>(const EdwardsPoint<Curve>&, const EdwardsPoint<Curve>&, EdwardsPoint<Curve>&); \
    template int PointsEqual<Curve>(const EdwardsPoint<Curve>&, const EdwardsPoint<Curve>&);                     \
    template int EncodePoint<Curve>(const EdwardsPoint<Curve>&, uint16_t*);                                      \
    template int DecodePoint<Curve>(const uint16_t*, EdwardsPoint<Curve>&);                                      \
    template int ScalarMultBase<Curve>(uint16_t*, EdwardsPoint<Curve>&);                                         \
    template int ScalarMult<Curve>(uint16_t*, const EdwardsPoint<Curve>&, EdwardsPoint<Curve>&);                 \
    template int IsSquare<Curve>(const uint16_t*);                                                               \
    template int HasPrimeOrder<Curve>(const EdwardsPoint<Curve>&);                                               \
    template int ScalarMultOfPrimeOrder<Curve>(uint16_t*, const EdwardsPoint<Curve>&, EdwardsPoint<Curve>&);     \
    template int CofactoredEquation<Curve>(const uint16_t*, const EdwardsPoint<Curve>&, const uint16_t*,         \
                                           const EdwardsPoint<Curve>&);

JUV_EDWARDS_CURVE(Curve25519)
JUV_EDWARDS_CURVE(Curve511187)
template int IsOnCurve<Curve511187>(const EdwardsPoint<Curve511187>&);

}  // namespace juv::edwards
