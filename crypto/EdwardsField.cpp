/*
 * Works on field elements held as Curve::kWords 16-bit words, for both curves, from one set of
 * templates. Two small word loops, a carry-propagating add and a borrow-propagating subtract, back
 * the increments, comparisons, subtraction and the above-p test. FieldMul forms a full
 * double-width product, which FieldReduce then folds back below p with Curve::kFold. FieldMontMul
 * is a separate word-serial Montgomery product for any odd modulus. FieldInv alone crosses into
 * the 64-bit limb form of crypto/EdwardsLimbs.h and back, and the explicit instantiations at the
 * end make all these definitions available to callers.
 */
#include "crypto/EdwardsField.h"

#include <cstring>

#include "crypto/ConstantTime.h"
#include "crypto/EdwardsLimbs.h"
#include "crypto/SecureMemory.h"

namespace juv::edwards {
namespace {

// out = e + small over n words; returns the carry out of the top word.
uint32_t AddWord(const uint16_t* e, uint32_t small, uint16_t* out, uint32_t n) {
    // The carry starts as small itself, so it goes into word 0 and then ripples upward; with the 1
    // or 2 that callers pass, each later carry is 0 or 1.
    uint32_t carry = small;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t s = e[i] + carry;
        out[i] = static_cast<uint16_t>(s);
        carry = s >> 16;
    }
    return carry;
}

// out = a - b over n words; returns the borrow out of the top word.
uint32_t SubWords(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n) {
    uint32_t borrow = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The difference is formed in 32 bits, so a negative result wraps and sets bit 31, which
        // becomes the next borrow. Example: 0 - 1 - 0 gives 0xFFFFFFFF, so the word is 0xFFFF and
        // the borrow is 1.
        const uint32_t d = uint32_t{a[i]} - b[i] - borrow;
        out[i] = static_cast<uint16_t>(d);
        borrow = (d >> 31) & 1;
    }
    return borrow;
}

template <class Curve>
int AddInPlace(uint16_t* e, uint32_t small) {
    // The sum goes to a scratch array first, so e stays as it was when a carry leaves the top
    // word.
    uint16_t sum[Curve::kWords];
    if (AddWord(e, small, sum, Curve::kWords) != 0) return Curve::kTooLong;
    memcpy(e, sum, sizeof sum);
    return 0;
}

bool ZeroWords(const uint16_t* e, uint32_t n) {
    // ORs every word instead of stopping at the first non-zero one.
    uint32_t any = 0;
    for (uint32_t i = 0; i < n; ++i) any |= e[i];
    return any == 0;
}

// All ones when e exceeds p, else zero: the borrow of p - e over every word, whatever the value.
template <class Curve>
uint64_t AbovePMask(const uint16_t* e) {
    static constexpr auto kWideP = Wide<Curve>(Curve::kP);
    uint16_t difference[Curve::kWords];
    // p is subtracted from over all kWords words, so any non-zero word in the upper half also
    // borrows and counts as above p; p itself gives no borrow.
    const uint64_t mask = MaskFromBit(SubWords(kWideP.data(), e, difference, Curve::kWords));
    SecureWipe(difference, sizeof difference);
    return mask;
}

}  // namespace

template <class Curve>
void FieldZero(uint16_t* e) {
    memset(e, 0, Curve::kWords * sizeof(uint16_t));
}

template <class Curve>
void FieldCopy(const uint16_t* src, uint16_t* dst) {
    memmove(dst, src, Curve::kWords * sizeof(uint16_t));
}

template <class Curve>
int FieldIsZero(const uint16_t* e) {
    return ZeroWords(e, Curve::kWords) ? 1 : 0;
}

template <class Curve>
int FieldIsOne(const uint16_t* e) {
    // e[0] ^ 1 is zero only when the low word is exactly 1, and every higher word must then be
    // zero.
    uint32_t rest = e[0] ^ 1u;
    for (uint32_t i = 1; i < Curve::kWords; ++i) rest |= e[i];
    return rest == 0 ? 1 : 0;
}

template <class Curve>
int FieldCmp(const uint16_t* a, const uint16_t* b) {
    // From the bottom up, so the highest differing word has the last say.
    int result = 0;
    for (uint32_t i = 0; i < Curve::kWords; ++i) {
        const int sign = (a[i] > b[i]) - (a[i] < b[i]);
        // A non-zero sign replaces the result; when the words match, the mask of -1 keeps the
        // verdict of the lower words. Example: a = {5, 1}, b = {3, 2} gives 1 after word 0, then
        // -1 from word 1.
        result = sign + (result & -static_cast<int>(sign == 0));
    }
    return result;
}

template <class Curve>
int FieldEqual(const uint16_t* a, const uint16_t* b) {
    return FieldCmp<Curve>(a, b) == 0 ? 1 : 0;
}

template <class Curve>
uint32_t FieldBitLength(const uint16_t* e) {
    for (uint32_t i = Curve::kWords; i-- > 0;) {
        // __builtin_clz counts over 32 bits, so for a non-zero 16-bit word, 32 - clz is that
        // word's bit length. Example: e[1] = 1 gives clz 31 and a length of 16 + 1 = 17.
        if (e[i] != 0) return 16 * i + 32 - static_cast<uint32_t>(__builtin_clz(e[i]));
    }
    return 0;
}

template <class Curve>
int FieldTestBit(const uint16_t* e, uint32_t i) {
    return i < 16 * Curve::kWords ? (e[i / 16] >> (i % 16)) & 1 : 0;
}

template <class Curve>
int FieldSetBit(uint16_t* e, uint32_t i) {
    if (i >= 16 * Curve::kWords) return Curve::kTooLong;
    e[i / 16] = static_cast<uint16_t>(e[i / 16] | 1u << (i % 16));
    return 0;
}

template <class Curve>
int FieldClearBit(uint16_t* e, uint32_t i) {
    if (i >= 16 * Curve::kWords) return Curve::kTooLong;
    e[i / 16] = static_cast<uint16_t>(e[i / 16] & ~(1u << (i % 16)));
    return 0;
}

template <class Curve>
int FieldIncrement(uint16_t* e) {
    return AddInPlace<Curve>(e, 1);
}

template <class Curve>
int FieldAddTwo(uint16_t* e) {
    return AddInPlace<Curve>(e, 2);
}

template <class Curve>
int FieldDecrement(uint16_t* e) {
    // The zero test comes first because subtracting 1 from zero would wrap every word to 0xFFFF.
    if (FieldIsZero<Curve>(e) != 0) return kEdwardsDecrementZero;
    const uint16_t one[Curve::kWords] = {1};
    // Subtracting in place works because each index is read before it is written.
    SubWords(e, one, e, Curve::kWords);
    return 0;
}

template <class Curve>
int FieldAdd(const uint16_t* a, const uint16_t* b, uint16_t* out) {
    uint32_t carry = 0;
    for (uint32_t i = 0; i < Curve::kWords; ++i) {
        // Each sum is at most 2 * 0xFFFF + 1, so it fits in 32 bits and the carry is 0 or 1.
        const uint32_t s = uint32_t{a[i]} + b[i] + carry;
        out[i] = static_cast<uint16_t>(s);
        carry = s >> 16;
    }
    return 0;
}

template <class Curve>
int FieldSub(const uint16_t* a, const uint16_t* b, uint16_t* out) {
    // The comparison runs before anything is written, so out is untouched on the error.
    if (FieldCmp<Curve>(a, b) < 0) return kEdwardsSubtractBelowZero;
    SubWords(a, b, out, Curve::kWords);
    return 0;
}

// Schoolbook product of 16-bit words; both operands are at most p, so it fits in kWords words. An
// operand may be secret (the signing scalar), so the range check is formed over every word and picks
// the output (the product or what out held) and the code by masks, never by a branch.
template <class Curve>
int FieldMul(const uint16_t* a, const uint16_t* b, uint16_t* out) {
    // The mask covers all kWords words of both operands, while the product below reads only their
    // low kHalf words.
    const uint64_t above = AbovePMask<Curve>(a) | AbovePMask<Curve>(b);
    uint16_t product[Curve::kWords] = {};
    for (uint32_t i = 0; i < Curve::kHalf; ++i) {
        uint32_t carry = 0;
        for (uint32_t j = 0; j < Curve::kHalf; ++j) {
            // t is at most (2^16 - 1)^2 + 2 (2^16 - 1) = 2^32 - 1, so 32 bits never overflow.
            const uint32_t t = uint32_t{a[j]} * b[i] + product[i + j] + carry;
            product[i + j] = static_cast<uint16_t>(t);
            carry = t >> 16;
        }
        product[i + Curve::kHalf] = static_cast<uint16_t>(carry);
    }
    // The product stays in scratch until here, so out may be a or b; Choose keeps out's old word
    // when above is all ones.
    for (uint32_t i = 0; i < Curve::kWords; ++i) out[i] = static_cast<uint16_t>(Choose(above, out[i], product[i]));
    SecureWipe(product, sizeof product);
    // An all-ones mask becomes -1 as an int and passes kAboveP through; a zero mask gives 0.
    return Curve::kAboveP & static_cast<int>(above);
}

template <class Curve>
int FieldShiftLeftOne(uint16_t* e) {
    return FieldShiftLeft<Curve>(e, 1);
}

template <class Curve>
int FieldShiftLeft(uint16_t* e, uint32_t n) {
    const uint32_t length = FieldBitLength<Curve>(e);
    // An element of bit length 0 returns at once for any n; otherwise the next test keeps every
    // set bit inside 16 kWords bits.
    if (length == 0) return 0;
    if (n > 16 * Curve::kWords - length) return Curve::kTooLong;
    const uint32_t words = n / 16, bits = n % 16;
    // Words are filled from the top down, so each source word below is read before it is
    // overwritten. Example: n = 20 gives words 1 and bits 4, so e[i] becomes e[i - 1] << 4 with
    // the top 4 bits of e[i - 2] below.
    for (uint32_t i = Curve::kWords; i-- > 0;) {
        const uint32_t high = i >= words ? e[i - words] : 0;
        const uint32_t low = bits != 0 && i >= words + 1 ? e[i - words - 1] : 0;
        e[i] = static_cast<uint16_t>(high << bits | low >> (16 - bits));
    }
    return 0;
}

template <class Curve>
void FieldShiftRightOne(uint16_t* e) {
    FieldShiftRight<Curve>(e, 1);
}

template <class Curve>
void FieldShiftRight(uint16_t* e, uint32_t n) {
    const uint32_t words = n / 16, bits = n % 16;
    // From the bottom up, the source words at and above i are read before they are overwritten; an
    // n of 16 kWords or more zeroes the whole element.
    for (uint32_t i = 0; i < Curve::kWords; ++i) {
        const uint64_t at = uint64_t{i} + words;
        const uint32_t low = at < Curve::kWords ? e[at] : 0;
        const uint32_t high = bits != 0 && at + 1 < Curve::kWords ? e[at + 1] : 0;
        e[i] = static_cast<uint16_t>(low >> bits | high << (16 - bits));
    }
}

template <class Curve>
void FieldClearFrom(uint16_t* e, uint32_t index) {
    for (uint32_t i = index; i < Curve::kWords; ++i) e[i] = 0;
}

template <class Curve>
void FieldReduce(uint16_t* e) {
    constexpr uint32_t half = Curve::kHalf;
    // Fold the high half down with c = 2^(16 half) mod p until nothing stands above the low half.
    uint32_t highWords = half;
    do {
        uint16_t folded[half + 1];
        uint32_t carry = 0;
        for (uint32_t i = 0; i < half; ++i) {
            const uint32_t high = i < highWords ? e[half + i] : 0;
            // kFold stays below 512 by the assertion in FieldExponents, so e[i] + high * kFold +
            // carry fits in 32 bits.
            const uint32_t s = e[i] + high * static_cast<uint32_t>(Curve::kFold) + carry;
            folded[i] = static_cast<uint16_t>(s);
            carry = s >> 16;
        }
        folded[half] = static_cast<uint16_t>(carry);
        // Clearing all of e drops the high half that was just folded; the copy then puts the carry
        // back into e[half].
        FieldClearFrom<Curve>(e, 0);
        memcpy(e, folded, sizeof folded);
        // After the first pass, only the single carry word e[half] can still be non-zero.
        highWords = 1;
    } while (e[half] != 0);
    uint16_t rest[half];
    // Ed25519 subtracts p only while the value exceeds it; Ed511187 also when it equals p.
    while (true) {
        // After folding, the value is below 2^(16 half) = 2p + kFold, so at most two subtractions
        // of p bring it below p, or stop it at p.
        const uint32_t borrow = SubWords(e, Curve::kP.data(), rest, half);
        const bool equal = borrow == 0 && ZeroWords(rest, half);
        if (borrow != 0 || (equal && Curve::kPStaysReduced)) break;
        memcpy(e, rest, sizeof rest);
    }
}

// HAC algorithm 14.36 with base 2^16, each row x_i y + u m formed in one pass.
template <class Curve>
int FieldMontMul(const uint16_t* x, const uint16_t* y, const uint16_t* m, uint16_t mPrime, uint16_t* out) {
    constexpr uint32_t W = Curve::kWords;
    // mPrime must make m[0] * mPrime equal to -1 modulo 2^16; for an even m the product is even,
    // so the check always fails.
    if (static_cast<uint16_t>(0u - uint32_t{m[0]} * mPrime) != 1) return kEdwardsBadMontgomeryFactor;
    // Only the low n words of x are consumed, one row each, which gives the 2^(-16 n) factor.
    const uint32_t n = (FieldBitLength<Curve>(m) + 15) / 16;
    // a stays below y + m < 2^(16 W + 1), so one word above W words holds it.
    uint16_t a[W + 1] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t xi = x[i];
        // The 32-bit product may wrap, but only its low 16 bits feed u, and a wrap leaves those
        // bits intact.
        const uint32_t u = static_cast<uint16_t>((xi * y[0] + a[0]) * mPrime);
        uint64_t carry = (uint64_t{xi} * y[0] + uint64_t{u} * m[0] + a[0]) >> 16;  // the low word is zero
        for (uint32_t j = 1; j < W; ++j) {
            // xi * y[j] + u * m[j] can come close to 2^33, so the row is summed in 64 bits.
            const uint64_t t = uint64_t{xi} * y[j] + uint64_t{u} * m[j] + a[j] + carry;
            a[j - 1] = static_cast<uint16_t>(t);
            carry = t >> 16;
        }
        const uint64_t t = uint64_t{a[W]} + carry;
        a[W - 1] = static_cast<uint16_t>(t);
        a[W] = static_cast<uint16_t>(t >> 16);
    }
    uint16_t wideM[W + 1] = {};
    memcpy(wideM, m, W * sizeof(uint16_t));
    uint16_t less[W + 1];
    // A single subtraction of m leaves a below m when y is below m, since a stays below y + m.
    if (SubWords(a, wideM, less, W + 1) == 0) memcpy(a, less, sizeof a);
    memcpy(out, a, W * sizeof(uint16_t));
    SecureWipe(a, sizeof a);
    return 0;
}

template <class Curve>
int FieldInv(const uint16_t* x, uint16_t* out) {
    // x is copied, so it stays unchanged and may be out; FieldReduce leaves at most p in the low
    // kHalf words, which LoadElement accepts.
    uint16_t reduced[Curve::kWords];
    WipeOnExit wipeReduced(reduced);
    FieldCopy<Curve>(x, reduced);
    FieldReduce<Curve>(reduced);
    Fe<Curve> value;
    WipeOnExit wipeValue(value);
    LoadElement(reduced, value);
    // The exponent is p - 2, so zero, and the p that Ed25519's reduction can leave, both give 0.
    FeInvert(value, value);
    // StoreElement brings the result below p and zeroes the upper kHalf words.
    StoreElement(value, out);
    return 0;
}

// Explicit instantiations for both curves, so callers that see only the header declarations link
// against these definitions.
#define JUV_EDWARDS_FIELD(Curve)                                                                              \
    template void FieldZero<Curve>(uint16_t*);                                                                \
    template void FieldCopy<Curve>(const uint16_t*, uint16_t*);                                               \
    template int FieldIsZero<Curve>(const uint16_t*);                                                         \
    template int FieldIsOne<Curve>(const uint16_t*);                                                          \
    template int FieldCmp<Curve>(const uint16_t*, const uint16_t*);                                           \
    template int FieldEqual<Curve>(const uint16_t*, const uint16_t*);                                         \
    template uint32_t FieldBitLength<Curve>(const uint16_t*);                                                 \
    template int FieldTestBit<Curve>(const uint16_t*, uint32_t);                                              \
    template int FieldSetBit<Curve>(uint16_t*, uint32_t);                                                     \
    template int FieldClearBit<Curve>(uint16_t*, uint32_t);                                                   \
    template int FieldIncrement<Curve>(uint16_t*);                                                            \
    template int FieldAddTwo<Curve>(uint16_t*);                                                               \
    template int FieldDecrement<Curve>(uint16_t*);                                                            \
    template int FieldAdd<Curve>(const uint16_t*, const uint16_t*, uint16_t*);                                \
    template int FieldSub<Curve>(const uint16_t*, const uint16_t*, uint16_t*);                                \
    template int FieldMul<Curve>(const uint16_t*, const uint16_t*, uint16_t*);                                \
    template int FieldShiftLeftOne<Curve>(uint16_t*);                                                         \
    template int FieldShiftLeft<Curve>(uint16_t*, uint32_t);                                                  \
    template void FieldShiftRightOne<Curve>(uint16_t*);                                                       \
    template void FieldShiftRight<Curve>(uint16_t*, uint32_t);                                                \
    template void FieldClearFrom<Curve>(uint16_t*, uint32_t);                                                 \
    template void FieldReduce<Curve>(uint16_t*);                                                              \
    template int FieldMontMul<Curve>(const uint16_t*, const uint16_t*, const uint16_t*, uint16_t, uint16_t*); \
    template int FieldInv<Curve>(const uint16_t*, uint16_t*);

JUV_EDWARDS_FIELD(Curve25519)
JUV_EDWARDS_FIELD(Curve511187)

}  // namespace juv::edwards
