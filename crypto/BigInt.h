// Signed multi-precision integers in 16-bit words, least significant word first, for RSA and the
// scalar arithmetic of the Edwards curves. Plain functions that return 0 or a negative code.
// Operands are read-only references; every result goes to a record passed by address and is built
// aside first, so a result may be one of the operands. Reduction and exponentiation: crypto/BigIntModExp.h.
#pragma once

#include <array>
#include <cstdint>

namespace juv {

constexpr int kBigIntNullPointer = -1;
constexpr int kBigIntAllocFailed = -2;
constexpr int kBigIntDecrementZero = -5;
constexpr int kBigIntOutputTooSmall = -6;
constexpr int kBigIntDivisionByZero = -7;
constexpr int kBigIntZeroModulus = -8;
constexpr int kBigIntNotInvertible = -10;
constexpr int kBigIntBarrettTooLong = -11;
constexpr int kBigIntDivisorTooShort = -13;

// value = sum of words[i] x 65536^i, negated when negative is 1. count is the number of words
// allocated; the top ones may be zero, and count 0 with a null array is zero.
// The record owns its words and wipes them when freed (by BigInt_Free or when it goes out of scope).
struct BigInt {
    uint16_t* words = nullptr;
    uint32_t count = 0;
    uint8_t negative = 0;

    BigInt() = default;
    ~BigInt();
    BigInt(const BigInt&) = delete;
    BigInt& operator=(const BigInt&) = delete;
    BigInt(BigInt&& other) noexcept;
    BigInt& operator=(BigInt&& other) noexcept;
};

// An octet string, one octet per 16-bit slot (high byte zero), slot 0 first. Wiped when freed.
struct WordBuf {
    uint16_t* words = nullptr;
    uint32_t count = 0;

    WordBuf() = default;
    ~WordBuf();
    WordBuf(const WordBuf&) = delete;
    WordBuf& operator=(const WordBuf&) = delete;
};

// The 5999 odd primes from 3 to 59359 in ascending order, then a 0.
extern const std::array<uint16_t, 6000> SmallPrimes;

// ---- Records and housekeeping ----
// n zeroed words, not negative; releases (wiping) any array the record held.
int BigInt_Init(BigInt* r, uint32_t n);
void BigInt_Free(BigInt* r);
// Zeroes every allocated word; the sign stays. -1 for a null record.
int BigInt_Wipe(BigInt* r);
// Reallocates to n words when n > count, the new words zero.
int BigInt_Grow(BigInt* r, uint32_t n);
// Reallocates to n words when n < count, dropping the top words.
int BigInt_Truncate(BigInt* r, uint32_t n);
// r = a: grows r when its count is below a's word length (never shrinks it), zeroes the words above.
int BigInt_Copy(const BigInt& a, BigInt* r);
void BigInt_Swap(BigInt* r1, BigInt* r2);
// r = v: every word of r is cleared first (growing r to 2 words when smaller).
int BigInt_SetInt(BigInt* r, int32_t v);
// n random words from RandomBytes; -2, -12.
int BigInt_Random(BigInt* r, uint32_t n);

// ---- Queries (magnitudes) ----
uint32_t BigInt_WordLength(const uint16_t* words, uint32_t count);
uint32_t BigInt_BitLength(const BigInt& a);
uint64_t BigInt_AllocatedBits(const BigInt& a);
int BigInt_IsZero(const BigInt& a);
int BigInt_IsOne(const BigInt& a);
// 1, 0 or -1 as abs(a) is greater than, equal to or smaller than abs(b).
int BigInt_Compare(const BigInt& a, const BigInt& b);
int BigInt_Equal(const BigInt& a, const BigInt& b);
// Bit i of abs(a); 0 beyond the allocated words.
int BigInt_TestBit(const BigInt& a, uint32_t i);

// ---- Bits and shifts (in place, magnitudes) ----
int BigInt_SetBit(BigInt* r, uint32_t i);
void BigInt_ClearBit(BigInt* r, uint32_t i);
int BigInt_ShiftWordsLeft(BigInt* r, uint32_t n);
void BigInt_ShiftWordsRight(BigInt* r, uint32_t n);
int BigInt_ShiftLeft(BigInt* r, uint32_t k);
void BigInt_ShiftRight(BigInt* r, uint32_t k);
// r = abs(a) mod 2^k, not negative; r's count then equals its word length.
int BigInt_LowBits(const BigInt& a, uint32_t k, BigInt* r);

// ---- Arithmetic ----
int BigInt_AddMagnitude(const BigInt& a, const BigInt& b, BigInt* r);
// r = abs(a) - abs(b); the caller guarantees abs(a) >= abs(b).
int BigInt_SubMagnitude(const BigInt& a, const BigInt& b, BigInt* r);
int BigInt_Add(const BigInt& a, const BigInt& b, BigInt* r);
int BigInt_Sub(const BigInt& a, const BigInt& b, BigInt* r);
int BigInt_Mul(const BigInt& a, const BigInt& b, BigInt* r);
int BigInt_MulWord(const BigInt& a, uint16_t w, BigInt* r);
int BigInt_Increment(BigInt* r);
int BigInt_AddTwo(BigInt* r);
// -5 when r is zero.
int BigInt_Decrement(BigInt* r);
int BigInt_CopyMinusOne(const BigInt& a, BigInt* r);
// q = floor(x / y), r = x mod y on magnitudes; q or r may be null when not wanted.
// -7 for y zero; -13 when x >= y and y's record has fewer than 2 words.
int BigInt_DivMod(const BigInt& x, const BigInt& y, BigInt* q, BigInt* r);
// BigInt_DivMod for a divisor record of any size (a one-word record included); -7 for y zero.
int BigInt_DivModAny(const BigInt& x, const BigInt& y, BigInt* q, BigInt* r);
// r = a mod m in 0 .. abs(m) - 1, negative a included; -7, -13 as BigInt_DivMod.
int BigInt_Mod(const BigInt& a, const BigInt& m, BigInt* r);
// out = abs(a) mod d for 0 < d <= 65535; -7 for d = 0, -1 for a null array with count > 0.
int BigInt_ModWord(const uint16_t* words, uint32_t count, uint16_t d, uint16_t* out);
// r = gcd(abs(a), abs(b)) by Lehmer's method.
int BigInt_Gcd(const BigInt& a, const BigInt& b, BigInt* r);
// g = gcd(a, b) and signed x, y with a x + b y = g.
int BigInt_ExtendedGcd(const BigInt& a, const BigInt& b, BigInt* g, BigInt* x, BigInt* y);
// r = a^-1 mod m in 0 .. m - 1; -10 when gcd(a, m) is not 1, -7 for m zero.
int BigInt_ModInverse(const BigInt& a, const BigInt& m, BigInt* r);
// The ceiling of a / b for b > 0.
uint32_t CeilDiv(uint32_t a, uint32_t b);

// ---- Conversions ----
// Bytes least significant first into r (grown when smaller; the words above cleared; not negative).
int BigInt_FromBytes(const uint8_t* bytes, BigInt* r, uint32_t len);
// abs(a) least significant byte first into out, at most capacity bytes: every low byte, and a high
// byte only when it is not zero (callers zero out first). -6 when a non-zero byte does not fit.
int BigInt_ToBytes(const BigInt& a, uint8_t* out, uint32_t capacity);
// Slots 2j and 2j+1 make word j (r grown when smaller; the words above cleared; not negative).
int BigInt_FromSlots(const uint16_t* slots, uint32_t n, BigInt* r);
// 2 x count slots, the bytes of abs(a) least significant first; buf grown when smaller, the rest zero.
int BigInt_ToSlots(const BigInt& a, WordBuf* buf);

// ---- Slot strings ----
int WordBuf_Init(WordBuf* buf, uint32_t n);
void WordBuf_Free(WordBuf* buf);
// buf = the n slots (grown to n when smaller, the slots above cleared).
int WordBuf_Assign(const uint16_t* slots, uint32_t n, WordBuf* buf);
// out = a XOR b over max(na, nb) slots, the shorter read as zero-extended; out may be a or b.
int WordBuf_Xor(const uint16_t* a, uint32_t na, const uint16_t* b, uint32_t nb, WordBuf* out);
// Reallocates to n slots when n < count.
int WordBuf_Truncate(WordBuf* buf, uint32_t n);
// The whole buffer, as a number least significant octet first, shifted right by one bit.
void WordBuf_Halve(WordBuf* buf);
// The octets of v, least significant first, into as many slots as v needs (at least one).
int WordBuf_SetInt(WordBuf* buf, uint32_t v);

}  // namespace juv
