#include "crypto/MontgomeryLimbs.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "crypto/ConstantTime.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

__extension__ using u128 = unsigned __int128;  // an extension of GCC and clang, used on purpose

// t (n + 1 limbs, t[n] at most 1) minus m into r when t >= m, else t into r, without a branch.
void FinalSubtract(uint64_t* r, const uint64_t* t, const uint64_t* m, uint32_t n) {
    memcpy(r, t, size_t{n} * sizeof(uint64_t));
    // Keep t when the subtraction went below zero: a borrow that t's top limb does not cover.
    const uint64_t keep = MaskFromBit(SubLimbs(r, m, n) & (t[n] ^ 1));
    for (uint32_t j = 0; j < n; ++j) r[j] = Choose(keep, t[j], r[j]);
}

// x = (x + top 2^(64n)) / 2 for a top bit of 0 or 1.
void HalveLimbs(uint64_t* x, uint64_t top, uint32_t n) {
    for (uint32_t j = 0; j < n; ++j) {
        const uint64_t upper = j + 1 < n ? x[j + 1] : top;
        x[j] = (x[j] >> 1) | (upper << 63);
    }
}

// x = 2 x + bit over n limbs, the top bit dropped.
void DoubleLimbs(uint64_t* x, uint64_t bit, uint32_t n) {
    for (uint32_t j = n; j-- > 0;) x[j] = (x[j] << 1) | (j > 0 ? x[j - 1] >> 63 : bit);
}

// x = -x mod 2^(64n) where mask is all ones, x unchanged where it is zero.
void NegateLimbs(uint64_t* x, uint64_t mask, uint32_t n) {
    uint64_t carry = mask & 1;
    for (uint32_t j = 0; j < n; ++j) {
        const u128 t = static_cast<u128>(x[j] ^ mask) + carry;
        x[j] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
}

// x = x / 2 mod m for x < m, m odd.
void HalveModLimbs(uint64_t* x, const uint64_t* m, uint32_t n) {
    const uint64_t top = (x[0] & 1) != 0 ? AddLimbs(x, m, n) : 0;
    HalveLimbs(x, top, n);
}

// x = x - y mod m for x, y < m.
void SubModLimbs(uint64_t* x, const uint64_t* y, const uint64_t* m, uint32_t n) {
    if (SubLimbs(x, y, n) != 0) AddLimbs(x, m, n);
}

bool IsZeroLimbs(const uint64_t* x, uint32_t n) {
    uint64_t any = 0;
    for (uint32_t j = 0; j < n; ++j) any |= x[j];
    return any == 0;
}

int CompareLimbs(const uint64_t* x, const uint64_t* y, uint32_t n) {
    for (uint32_t j = n; j-- > 0;) {
        if (x[j] != y[j]) return x[j] > y[j] ? 1 : -1;
    }
    return 0;
}

}  // namespace

uint64_t AddLimbs(uint64_t* x, const uint64_t* y, uint32_t n) {
    uint64_t carry = 0;
    for (uint32_t j = 0; j < n; ++j) {
        const u128 s = static_cast<u128>(x[j]) + y[j] + carry;
        x[j] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return carry;
}

uint64_t SubLimbs(uint64_t* x, const uint64_t* y, uint32_t n) {
    uint64_t borrow = 0;
    for (uint32_t j = 0; j < n; ++j) {
        const u128 d = static_cast<u128>(x[j]) - y[j] - borrow;
        x[j] = static_cast<uint64_t>(d);
        borrow = static_cast<uint64_t>(d >> 64) & 1;
    }
    return borrow;
}

LimbBuffer::LimbBuffer(uint64_t n)
    : limbs_(n == 0 || n > SIZE_MAX / sizeof(uint64_t) ? nullptr : static_cast<uint64_t*>(calloc(n, sizeof(uint64_t)))),
      n_(n) {}

LimbBuffer::~LimbBuffer() {
    if (limbs_ != nullptr) SecureWipe(limbs_, n_ * sizeof(uint64_t));
    free(limbs_);
}

void WordsToLimbs(const uint16_t* words, uint32_t count, uint64_t* out, uint32_t n) {
    memset(out, 0, size_t{n} * sizeof(uint64_t));
    for (uint32_t i = 0; i < count && i / 4 < n; ++i) out[i / 4] |= uint64_t{words[i]} << (16 * (i % 4));
}

void LimbsToWords(const uint64_t* limbs, uint32_t n, uint16_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) out[i] = i / 4 < n ? static_cast<uint16_t>(limbs[i / 4] >> (16 * (i % 4))) : 0;
}

uint64_t MontgomeryInverse64(uint64_t m0) {
    // Newton's iteration doubles the correct low bits each time, from 3 bits (m0 m0 = 1 mod 8).
    uint64_t inv = m0;
    for (int i = 0; i < 5; ++i) inv *= 2 - m0 * inv;
    return 0 - inv;
}

namespace {

// A three-limb column sum of 128-bit products: the carries stay in registers, without a branch.
struct Column {
    uint64_t c0 = 0, c1 = 0, c2 = 0;

    void Add(uint64_t x, uint64_t y) {
        const u128 p = static_cast<u128>(x) * y;
        const u128 s = ((static_cast<u128>(c1) << 64) | c0) + p;
        c2 += static_cast<uint64_t>(s < p);
        c0 = static_cast<uint64_t>(s);
        c1 = static_cast<uint64_t>(s >> 64);
    }
    // This sum plus twice other.
    void AddTwice(const Column& other) {
        const uint64_t d0 = other.c0 << 1, d1 = (other.c1 << 1) | (other.c0 >> 63);
        const uint64_t d2 = (other.c2 << 1) | (other.c1 >> 63);
        const u128 low = ((static_cast<u128>(c1) << 64) | c0) + ((static_cast<u128>(d1) << 64) | d0);
        c2 += d2 + static_cast<uint64_t>(low < ((static_cast<u128>(d1) << 64) | d0));
        c0 = static_cast<uint64_t>(low);
        c1 = static_cast<uint64_t>(low >> 64);
    }
    // Takes the finished low limb out and moves the sum down one limb.
    uint64_t Shift() {
        const uint64_t low = c0;
        c0 = c1;
        c1 = c2;
        c2 = 0;
        return low;
    }
};

// Column k of a square with its share of the reduction: the cross products a[j] a[k - j] (j < k - j)
// once, side by side with q[j] m[k - j], then doubled, then the middle square. Inlined by force: the
// column sums must stay in registers, which a call through a reference would undo.
__attribute__((always_inline)) inline void SquareColumn(Column& col, const uint64_t* a, const uint64_t* q,
                                                        const uint64_t* m, uint32_t k, uint32_t n) {
    Column cross;
    uint32_t j = k < n ? 0 : k - n + 1;
    for (; 2 * j < k; ++j) {
        cross.Add(a[j], a[k - j]);
        col.Add(q[j], m[k - j]);
    }
    for (; j < k && j < n; ++j) col.Add(q[j], m[k - j]);
    col.AddTwice(cross);
    if (k % 2 == 0 && k / 2 < n) col.Add(a[k / 2], a[k / 2]);
}

// Product scanning with the reduction woven in (each column gathers its products and q[j] m[k - j]
// side by side, two independent multiplications per step); t gets the result below 2m in n + 1 limbs.
template <class Count>
__attribute__((always_inline)) inline void MulLimbsOf(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* m,
                                                      uint64_t mInv, Count n, uint64_t* scratch) {
    uint64_t* q = scratch;
    uint64_t* t = q + n;
    Column col;
    for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t j = 0; j < k; ++j) {
            col.Add(a[j], b[k - j]);
            col.Add(q[j], m[k - j]);
        }
        col.Add(a[k], b[0]);
        q[k] = col.c0 * mInv;
        col.Add(q[k], m[0]);
        col.Shift();
    }
    for (uint32_t k = n; k < 2 * n; ++k) {
        for (uint32_t j = k - n + 1; j < n; ++j) {
            col.Add(a[j], b[k - j]);
            col.Add(q[j], m[k - j]);
        }
        t[k - n] = col.Shift();
    }
    t[n] = col.c0;
    FinalSubtract(r, t, m, n);
}

template <class Count>
__attribute__((always_inline)) inline void SqrLimbsOf(uint64_t* r, const uint64_t* a, const uint64_t* m, uint64_t mInv,
                                                      Count n, uint64_t* scratch) {
    uint64_t* q = scratch;
    uint64_t* t = q + n;
    Column col;
    for (uint32_t k = 0; k < n; ++k) {
        SquareColumn(col, a, q, m, k, n);
        q[k] = col.c0 * mInv;
        col.Add(q[k], m[0]);
        col.Shift();
    }
    for (uint32_t k = n; k < 2 * n; ++k) {
        SquareColumn(col, a, q, m, k, n);
        t[k - n] = col.Shift();
    }
    t[n] = col.c0;
    FinalSubtract(r, t, m, n);
}

// The limb counts of RSA-2048 (its primes and its modulus) get loops the compiler lays out in full.
template <uint32_t N>
using Fixed = std::integral_constant<uint32_t, N>;

}  // namespace

void MontgomeryMulLimbs(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* m, uint64_t mInv, uint32_t n,
                        uint64_t* scratch) {
    if (n == 16) return MulLimbsOf(r, a, b, m, mInv, Fixed<16>{}, scratch);
    if (n == 32) return MulLimbsOf(r, a, b, m, mInv, Fixed<32>{}, scratch);
    MulLimbsOf(r, a, b, m, mInv, n, scratch);
}

void MontgomerySqrLimbs(uint64_t* r, const uint64_t* a, const uint64_t* m, uint64_t mInv, uint32_t n,
                        uint64_t* scratch) {
    if (n == 16) return SqrLimbsOf(r, a, m, mInv, Fixed<16>{}, scratch);
    if (n == 32) return SqrLimbsOf(r, a, m, mInv, Fixed<32>{}, scratch);
    SqrLimbsOf(r, a, m, mInv, n, scratch);
}

bool ModInverseOddLimbs(uint64_t* r, const uint64_t* a, const uint64_t* m, uint32_t n, uint64_t* scratch) {
    // Invariants: x1 a = u and x2 a = v (mod m); gcd(u, v) = gcd(a, m) throughout.
    uint64_t* u = scratch;
    uint64_t* v = u + n;
    uint64_t* x1 = v + n;
    uint64_t* x2 = x1 + n;
    memcpy(u, a, size_t{n} * sizeof(uint64_t));
    memcpy(v, m, size_t{n} * sizeof(uint64_t));
    memset(x1, 0, size_t{n} * sizeof(uint64_t));
    memset(x2, 0, size_t{n} * sizeof(uint64_t));
    x1[0] = 1;
    while (!IsZeroLimbs(u, n)) {
        for (; (u[0] & 1) == 0; HalveModLimbs(x1, m, n)) HalveLimbs(u, 0, n);
        for (; (v[0] & 1) == 0; HalveModLimbs(x2, m, n)) HalveLimbs(v, 0, n);
        if (CompareLimbs(u, v, n) >= 0) {
            SubLimbs(u, v, n);
            SubModLimbs(x1, x2, m, n);
        } else {
            SubLimbs(v, u, n);
            SubModLimbs(x2, x1, m, n);
        }
    }
    // v is now the gcd.
    const bool one = v[0] == 1 && IsZeroLimbs(v + 1, n - 1);
    memcpy(r, x2, size_t{n} * sizeof(uint64_t));
    return one;
}

void MulLimbs(uint64_t* r, const uint64_t* a, uint32_t na, const uint64_t* b, uint32_t nb) {
    memset(r, 0, (size_t{na} + nb) * sizeof(uint64_t));
    for (uint32_t i = 0; i < na; ++i) {
        uint64_t carry = 0;
        for (uint32_t j = 0; j < nb; ++j) {
            const u128 t = static_cast<u128>(a[i]) * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        r[i + nb] = carry;
    }
}

void ReduceLimbsBitwise(uint64_t* r, const uint64_t* x, uint32_t xLimbs, const uint64_t* m, uint32_t n,
                        uint64_t* scratch) {
    // acc < m throughout, so 2 acc + 1 < 2m: one limb more than m and at most one subtraction.
    uint64_t* acc = scratch;
    uint64_t* diff = acc + n + 1;
    memset(acc, 0, (size_t{n} + 1) * sizeof(uint64_t));
    for (uint32_t i = 64 * xLimbs; i-- > 0;) {
        DoubleLimbs(acc, (x[i / 64] >> (i % 64)) & 1, n + 1);
        memcpy(diff, acc, (size_t{n} + 1) * sizeof(uint64_t));
        const uint64_t borrow = SubLimbs(diff, m, n);
        const uint64_t below = static_cast<uint64_t>(diff[n] < borrow);
        diff[n] -= borrow;
        const uint64_t keep = MaskFromBit(below);
        for (uint32_t j = 0; j <= n; ++j) acc[j] = Choose(keep, acc[j], diff[j]);
    }
    memcpy(r, acc, size_t{n} * sizeof(uint64_t));
}

void GcdOddLimbs(uint64_t* r, const uint64_t* a, const uint64_t* m, uint32_t n, uint64_t* scratch) {
    // u stays odd; each step at least halves u v until v is zero, so 128 n + 1 steps always suffice.
    uint64_t* u = scratch;
    uint64_t* v = u + n;
    uint64_t* d = v + n;
    memcpy(u, m, size_t{n} * sizeof(uint64_t));
    memcpy(v, a, size_t{n} * sizeof(uint64_t));
    for (uint32_t step = 0; step < 128 * n + 1; ++step) {
        const uint64_t odd = MaskFromBit(v[0] & 1);
        memcpy(d, v, size_t{n} * sizeof(uint64_t));
        const uint64_t below = MaskFromBit(SubLimbs(d, u, n));
        // v odd and below u: u takes v, v takes u - v; v odd otherwise: v - u; v even: v.
        NegateLimbs(d, below, n);
        const uint64_t swap = odd & below;
        for (uint32_t j = 0; j < n; ++j) {
            const uint64_t nu = Choose(swap, v[j], u[j]);
            v[j] = Choose(odd, d[j], v[j]);
            u[j] = nu;
        }
        HalveLimbs(v, 0, n);
    }
    memcpy(r, u, size_t{n} * sizeof(uint64_t));
}

void AddModLimbs(uint64_t* x, const uint64_t* y, const uint64_t* m, uint32_t n, uint64_t* scratch) {
    memcpy(scratch, x, size_t{n} * sizeof(uint64_t));
    scratch[n] = AddLimbs(scratch, y, n);
    FinalSubtract(x, scratch, m, n);
}

void SubModLimbsMasked(uint64_t* x, const uint64_t* y, const uint64_t* m, uint32_t n, uint64_t* scratch) {
    const uint64_t wrapped = MaskFromBit(SubLimbs(x, y, n));
    for (uint32_t j = 0; j < n; ++j) scratch[j] = m[j] & wrapped;
    AddLimbs(x, scratch, n);
}

uint64_t EqualLimbsMask(const uint64_t* a, const uint64_t* b, uint32_t n) {
    uint64_t diff = 0;
    for (uint32_t j = 0; j < n; ++j) diff |= a[j] ^ b[j];
    return EqualMask(diff, 0);
}

void SelectLimbs(uint64_t* out, const uint64_t* table, uint32_t entries, uint32_t index, uint32_t n) {
    memset(out, 0, size_t{n} * sizeof(uint64_t));
    for (uint32_t k = 0; k < entries; ++k) {
        const uint64_t mask = EqualMask(k, index);
        const uint64_t* entry = table + size_t{k} * n;
        for (uint32_t j = 0; j < n; ++j) out[j] |= entry[j] & mask;
    }
}

}  // namespace juv
