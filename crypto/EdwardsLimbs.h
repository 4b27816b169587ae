// The fast internal form of the curve fields: N 64-bit limbs holding any value below 2^(64N) that is
// congruent to the element modulo p = 2^(64N - 1) - c, where 2^(64N) = 2c = kFold (mod p).
// Products and sums fold their overflow back with kFold, so no step needs a full reduction; only
// Canonical() brings a value below p. Every function takes the same time whatever the values.
// Used by the element and point code only; the stored and encoded forms stay the 16-bit words.
#pragma once

#include <array>
#include <cstdint>

#include "crypto/ConstantTime.h"
#include "crypto/EdwardsParams.h"
#include "crypto/SecureMemory.h"

namespace juv::edwards {

__extension__ using u128 = unsigned __int128;  // an extension of GCC and clang, used on purpose

template <class Curve>
struct Fe {
    static constexpr uint32_t N = Curve::kLimbs;
    uint64_t v[N];
};

// The value of count 16-bit words (count <= 4 N) as N limbs, at compile time or at run time.
template <uint32_t N>
constexpr void PackWords(const uint16_t* words, uint32_t count, uint64_t* out) {
    for (uint32_t i = 0; i < N; ++i) out[i] = 0;
    for (uint32_t i = 0; i < count; ++i) out[i / 4] |= uint64_t{words[i]} << (16 * (i % 4));
}

template <uint32_t N>
void UnpackWords(const uint64_t* limbs, uint16_t* out) {
    for (uint32_t i = 0; i < 4 * N; ++i) out[i] = static_cast<uint16_t>(limbs[i / 4] >> (16 * (i % 4)));
}

template <class Curve, size_t Count>
constexpr Fe<Curve> FeConstant(const std::array<uint16_t, Count>& words) {
    Fe<Curve> out{};
    PackWords<Fe<Curve>::N>(words.data(), static_cast<uint32_t>(Count), out.v);
    return out;
}

template <class Curve>
constexpr Fe<Curve> FeSmall(uint64_t value) {
    Fe<Curve> out{};
    out.v[0] = value;
    return out;
}

// r = r + carry 2^(64N), folded: a second overflow leaves r below kFold^2, so the last addition holds.
template <class Curve>
inline void FoldCarry(Fe<Curve>& r, uint64_t carry) {
    u128 s = static_cast<u128>(carry) * Curve::kFold + r.v[0];
    r.v[0] = static_cast<uint64_t>(s);
    uint64_t c = static_cast<uint64_t>(s >> 64);
    for (uint32_t i = 1; i < Fe<Curve>::N; ++i) {
        s = static_cast<u128>(r.v[i]) + c;
        r.v[i] = static_cast<uint64_t>(s);
        c = static_cast<uint64_t>(s >> 64);
    }
    r.v[0] += c * Curve::kFold;
}

template <class Curve>
inline void FeAdd(Fe<Curve>& r, const Fe<Curve>& a, const Fe<Curve>& b) {
    uint64_t carry = 0;
    for (uint32_t i = 0; i < Fe<Curve>::N; ++i) {
        const u128 s = static_cast<u128>(a.v[i]) + b.v[i] + carry;
        r.v[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    FoldCarry(r, carry);
}

// r = a - b as plain limbs; returns the borrow out of the top limb.
template <uint32_t N>
inline uint64_t SubLimbs(uint64_t* r, const uint64_t* a, const uint64_t* b) {
    uint64_t borrow = 0;
    for (uint32_t i = 0; i < N; ++i) {
        const u128 d = static_cast<u128>(a[i]) - b[i] - borrow;
        r[i] = static_cast<uint64_t>(d);
        borrow = static_cast<uint64_t>(d >> 64) & 1;
    }
    return borrow;
}

// A borrow means 2^(64N) was added, that is kFold too much; a second borrow leaves r at least
// 2^(64N) - kFold, so the last subtraction holds.
template <class Curve>
inline void FeSub(Fe<Curve>& r, const Fe<Curve>& a, const Fe<Curve>& b) {
    constexpr uint32_t N = Fe<Curve>::N;
    const uint64_t borrow = SubLimbs<N>(r.v, a.v, b.v);
    uint64_t fold[N] = {borrow * Curve::kFold};
    r.v[0] -= SubLimbs<N>(r.v, r.v, fold) * Curve::kFold;
}

template <class Curve>
inline void FeNeg(Fe<Curve>& r, const Fe<Curve>& a) {
    FeSub(r, Fe<Curve>{}, a);
}

// r = t mod p for a 2N-limb t: the high half times kFold goes onto the low half.
template <class Curve>
inline void FoldWide(Fe<Curve>& r, const uint64_t* t) {
    uint64_t carry = 0;
    for (uint32_t i = 0; i < Fe<Curve>::N; ++i) {
        const u128 s = static_cast<u128>(t[Fe<Curve>::N + i]) * Curve::kFold + t[i] + carry;
        r.v[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    FoldCarry(r, carry);
}

template <class Curve>
inline void FeMul(Fe<Curve>& r, const Fe<Curve>& a, const Fe<Curve>& b) {
    constexpr uint32_t N = Fe<Curve>::N;
    uint64_t t[2 * N] = {};
    for (uint32_t i = 0; i < N; ++i) {
        uint64_t carry = 0;
        for (uint32_t j = 0; j < N; ++j) {
            const u128 p = static_cast<u128>(a.v[j]) * b.v[i] + t[i + j] + carry;
            t[i + j] = static_cast<uint64_t>(p);
            carry = static_cast<uint64_t>(p >> 64);
        }
        t[i + N] = carry;
    }
    FoldWide(r, t);
}

// The cross products once, doubled, then the squares on the diagonal.
template <class Curve>
inline void FeSqr(Fe<Curve>& r, const Fe<Curve>& a) {
    constexpr uint32_t N = Fe<Curve>::N;
    uint64_t t[2 * N] = {};
    for (uint32_t i = 0; i + 1 < N; ++i) {
        uint64_t carry = 0;
        for (uint32_t j = i + 1; j < N; ++j) {
            const u128 p = static_cast<u128>(a.v[i]) * a.v[j] + t[i + j] + carry;
            t[i + j] = static_cast<uint64_t>(p);
            carry = static_cast<uint64_t>(p >> 64);
        }
        t[i + N] = carry;
    }
    for (uint32_t i = 2 * N - 1; i > 0; --i) t[i] = t[i] << 1 | t[i - 1] >> 63;
    t[0] <<= 1;
    uint64_t carry = 0;
    for (uint32_t i = 0; i < N; ++i) {
        const u128 sq = static_cast<u128>(a.v[i]) * a.v[i];
        u128 s = static_cast<u128>(t[2 * i]) + static_cast<uint64_t>(sq) + carry;
        t[2 * i] = static_cast<uint64_t>(s);
        s = static_cast<u128>(t[2 * i + 1]) + static_cast<uint64_t>(sq >> 64) + static_cast<uint64_t>(s >> 64);
        t[2 * i + 1] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    FoldWide(r, t);
}

// r = r + small, with any carry out of the top limb returned.
template <uint32_t N>
inline uint64_t AddSmall(uint64_t* r, uint64_t small) {
    uint64_t carry = small;
    for (uint32_t i = 0; i < N; ++i) {
        const u128 s = static_cast<u128>(r[i]) + carry;
        r[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return carry;
}

// The value below p: the top bit folds in as c, then p = 2^(64N - 1) - c goes once when r + c reaches
// the top bit.
template <class Curve>
inline void FeCanonical(Fe<Curve>& r) {
    constexpr uint32_t N = Fe<Curve>::N;
    constexpr uint64_t c = Curve::kFold / 2;
    constexpr uint64_t low63 = ~uint64_t{0} >> 1;
    const uint64_t top = r.v[N - 1] >> 63;
    r.v[N - 1] &= low63;
    AddSmall<N>(r.v, top * c);
    Fe<Curve> s = r;
    AddSmall<N>(s.v, c);
    const uint64_t take = MaskFromBit(s.v[N - 1] >> 63);
    s.v[N - 1] &= low63;
    for (uint32_t i = 0; i < N; ++i) r.v[i] = Choose(take, s.v[i], r.v[i]);
}

template <class Curve>
inline bool FeIsZero(Fe<Curve> a) {
    FeCanonical(a);
    uint64_t any = 0;
    for (uint32_t i = 0; i < Fe<Curve>::N; ++i) any |= a.v[i];
    return any == 0;
}

template <class Curve>
inline bool FeEqual(const Fe<Curve>& a, const Fe<Curve>& b) {
    Fe<Curve> d;
    FeSub(d, a, b);
    return FeIsZero(d);
}

// Bit 0 of the value below p.
template <class Curve>
inline uint64_t FeParity(Fe<Curve> a) {
    FeCanonical(a);
    return a.v[0] & 1;
}

// r = a when mask is all ones, unchanged when it is zero; both are read either way.
template <class Curve>
inline void FeSelect(Fe<Curve>& r, const Fe<Curve>& a, uint64_t mask) {
    const uint64_t opaque = ValueBarrier(mask);
    for (uint32_t i = 0; i < Fe<Curve>::N; ++i) r.v[i] = Choose(opaque, a.v[i], r.v[i]);
}

// r = a^(2^n), n squarings.
template <class Curve>
void FeSqrTimes(Fe<Curve>& r, const Fe<Curve>& a, uint32_t n) {
    r = a;
    for (uint32_t i = 0; i < n; ++i) FeSqr(r, r);
}

// A public exponent of the form 2^bits - below, 0 < below <= 256, as the field's exponents all are.
struct RunExponent {
    uint32_t bits;
    uint32_t below;
};

// x^e: the run of ones above the low eight bits as x^(2^k - 1), its length k doubled (k squarings and
// a product) or stepped (a squaring and a product) bit by bit, then the low eight bits one at a time.
// Ed25519's inversion takes 254 squarings and 19 products, where 4-bit windows took 78 products. The
// sequence of operations depends on e alone.
template <class Curve>
void FePow(Fe<Curve>& r, const Fe<Curve>& x, RunExponent e) {
    const uint32_t ones = e.bits - 8, low = 256 - e.below;
    Fe<Curve> acc = x, shifted;
    uint32_t top = 31;
    while ((ones >> top) == 0) --top;
    uint32_t length = 1;
    for (uint32_t bit = top; bit-- > 0;) {
        FeSqrTimes(shifted, acc, length);
        FeMul(acc, shifted, acc);
        length *= 2;
        if ((ones >> bit & 1) != 0) {
            FeSqr(acc, acc);
            FeMul(acc, acc, x);
            ++length;
        }
    }
    for (uint32_t bit = 8; bit-- > 0;) {
        FeSqr(acc, acc);
        if ((low >> bit & 1) != 0) FeMul(acc, acc, x);
    }
    SecureWipe(&shifted, sizeof shifted);
    r = acc;
}

// The exponents of the field, all public, for p = 2^(64N - 1) - c: p - 2 (inversion), (p - 5) / 8
// (square roots of RFC 8032, p being 5 mod 8) and (p - 1) / 2 (Euler's criterion).
template <class Curve>
struct FieldExponents {
    static constexpr uint32_t kBits = 64 * Fe<Curve>::N - 1;
    static constexpr uint32_t kC = static_cast<uint32_t>(Curve::kFold / 2);
    static_assert(kC % 8 == 3 && kC + 2 <= 256, "p is 5 mod 8, and each exponent is a run of ones above 8 bits");
    static constexpr RunExponent kInverse{kBits, kC + 2};
    static constexpr RunExponent kRoot{kBits - 3, (kC + 5) / 8};
    static constexpr RunExponent kEuler{kBits - 1, (kC + 1) / 2};
};

template <class Curve>
inline void FeInvert(Fe<Curve>& r, const Fe<Curve>& x) {
    FePow(r, x, FieldExponents<Curve>::kInverse);
}

// x with v x^2 = u when such an x exists (RFC 8032, section 5.1.3, for p = 5 mod 8); false otherwise.
template <class Curve>
bool FeSqrtRatio(Fe<Curve>& x, const Fe<Curve>& u, const Fe<Curve>& v) {
    static constexpr Fe<Curve> kSqrtMinusOne = FeConstant<Curve>(Curve::kSqrtMinusOne);
    Fe<Curve> v3, w, check, negU;
    FeSqr(v3, v);
    FeMul(v3, v3, v);  // v^3
    FeSqr(w, v3);
    FeMul(w, w, v);
    FeMul(w, w, u);  // u v^7
    FePow(w, w, FieldExponents<Curve>::kRoot);
    FeMul(x, w, v3);
    FeMul(x, x, u);
    FeSqr(check, x);
    FeMul(check, check, v);
    FeNeg(negU, u);
    const bool flip = FeEqual(check, negU);
    Fe<Curve> rotated;
    FeMul(rotated, x, kSqrtMinusOne);
    FeSelect(x, rotated, 0 - static_cast<uint64_t>(flip));
    return flip || FeEqual(check, u);
}

// out = the element's value when it is at most p (every one of its kWords words counted); false above p.
// The comparison runs over every word whatever the value.
template <class Curve>
bool LoadElement(const uint16_t* e, Fe<Curve>& out) {
    uint32_t borrow = 0;
    for (uint32_t i = 0; i < Curve::kWords; ++i) {
        const uint32_t pWord = i < Curve::kHalf ? Curve::kP[i] : 0;
        borrow = ((pWord - e[i] - borrow) >> 31) & 1;
    }
    PackWords<Fe<Curve>::N>(e, Curve::kHalf, out.v);
    return borrow == 0;
}

// The limbs as they stand into the low kHalf words, the upper half zero.
template <class Curve>
void StoreRaw(const Fe<Curve>& a, uint16_t* out) {
    UnpackWords<Fe<Curve>::N>(a.v, out);
    for (uint32_t i = Curve::kHalf; i < Curve::kWords; ++i) out[i] = 0;
}

// The value below p, stored as above.
template <class Curve>
void StoreElement(Fe<Curve> a, uint16_t* out) {
    FeCanonical(a);
    StoreRaw(a, out);
}

}  // namespace juv::edwards
