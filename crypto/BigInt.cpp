/*
 * Signed integers of any size, kept as little-endian arrays of 16-bit words with a separate sign
 * byte, together with slot strings: word arrays that hold one byte per entry. Most operations
 * build their result in a fresh temporary and then move it into the destination with AssignFrom or
 * a swap, so a destination may be one of the operands. Every array is wiped before it is freed.
 * Division is long division on normalised words; gcd runs Lehmer steps and then plain Euclid;
 * inverses modulo odd numbers go to a 64-bit limb routine, and all others go through extended
 * Euclid. Errors come back as nonzero codes.
 */
#include "crypto/BigInt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "crypto/MontgomeryLimbs.h"
#include "crypto/Random.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

// The range of one word. A quotient estimate at or above this does not fit in a quotient word,
// which is the first test of the correction loop in DivideWords.
constexpr uint32_t kBase = 65536;

// ---- Word arrays ----

// memset and memmove that accept the null array of an empty record.
void ZeroWords(uint16_t* p, size_t n) {
    if (n > 0) memset(p, 0, n * sizeof(uint16_t));
}

void CopyWords(uint16_t* dst, const uint16_t* src, size_t n) {
    if (n > 0) memmove(dst, src, n * sizeof(uint16_t));
}

// calloc hands back zeroed words, so each new record starts as the value zero. A size of zero
// gives null, which every helper here accepts.
uint16_t* AllocWords(uint32_t n) { return n == 0 ? nullptr : static_cast<uint16_t*>(calloc(n, sizeof(uint16_t))); }

void ReleaseWords(uint16_t* words, uint32_t n) {
    // The words are wiped before free so that released digits do not stay in freed heap memory.
    SecureWipe(words, size_t{n} * sizeof(uint16_t));
    free(words);
}

// Moves an owned array (of a number or a slot string) to exactly n words, keeping the low words
// that fit; the old array is wiped.
int Resize(uint16_t*& words, uint32_t& count, uint32_t n) {
    // If allocation fails, the old array and count are left as they were. Failure is tested only
    // for n > 0, because a size of zero gives null by design.
    uint16_t* fresh = AllocWords(n);
    if (n > 0 && fresh == nullptr) return kBigIntAllocFailed;
    CopyWords(fresh, words, size_t{std::min(n, count)});
    ReleaseWords(words, count);
    words = fresh;
    count = n;
    return 0;
}

// count is the allocated size, and Len is the significant length with the high zero words dropped.
int Reallocate(BigInt* r, uint32_t n) { return Resize(r->words, r->count, n); }

uint32_t Len(const BigInt& a) { return BigInt_WordLength(a.words, a.count); }

// Compares magnitudes only. With lengths already trimmed, a longer number is larger, so the words
// are scanned from the top only when the lengths are equal.
int CompareWords(const uint16_t* a, uint32_t la, const uint16_t* b, uint32_t lb) {
    if (la != lb) return la > lb ? 1 : -1;
    for (uint32_t i = la; i-- > 0;) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

// r[0 .. la] = a + b for la >= lb.
void AddWords(const uint16_t* a, uint32_t la, const uint16_t* b, uint32_t lb, uint16_t* r) {
    // r must have room for la + 1 words, because the final carry of 0 or 1 is stored in r[la].
    uint32_t carry = 0;
    for (uint32_t i = 0; i < la; ++i) {
        const uint32_t t = uint32_t{a[i]} + (i < lb ? b[i] : 0) + carry;
        r[i] = static_cast<uint16_t>(t);
        carry = t >> 16;
    }
    r[la] = static_cast<uint16_t>(carry);
}

// r[0 .. la - 1] = a - b for a >= b, la >= lb; r may be a.
void SubWords(const uint16_t* a, uint32_t la, const uint16_t* b, uint32_t lb, uint16_t* r) {
    // On underflow t wraps to at least 2^32 - 65536, which sets bit 16, so that bit is the borrow.
    // For example, 0 - 1 gives 0xFFFFFFFF, so the word is 0xFFFF and the borrow is 1. The last
    // borrow is discarded, which is why a >= b is needed.
    uint32_t borrow = 0;
    for (uint32_t i = 0; i < la; ++i) {
        const uint32_t t = uint32_t{a[i]} - (i < lb ? b[i] : 0) - borrow;
        r[i] = static_cast<uint16_t>(t);
        borrow = (t >> 16) & 1;
    }
}

// r[0 .. la + lb - 1] = a x b, r zeroed by the caller.
void MulWords(const uint16_t* a, uint32_t la, const uint16_t* b, uint32_t lb, uint16_t* r) {
    // The worst case, 65535 x 65535 + 65535 + 65535, is exactly 2^32 - 1, so t never overflows.
    // The position r[i + la] is assigned rather than added to, because row i is the first row to
    // reach it.
    for (uint32_t i = 0; i < lb; ++i) {
        uint32_t carry = 0;
        for (uint32_t j = 0; j < la; ++j) {
            const uint32_t t = uint32_t{a[j]} * b[i] + r[i + j] + carry;
            r[i + j] = static_cast<uint16_t>(t);
            carry = t >> 16;
        }
        r[i + la] = static_cast<uint16_t>(carry);
    }
}

// Puts a value built aside into r, following the copy rule: r never shrinks, the words above the
// value become zero, and zero is never negative. tmp is left holding what r's old array was.
void AssignFrom(BigInt& tmp, BigInt* r) {
    // If r is long enough, the value is copied into r's own array, so its size is kept. Otherwise
    // r takes tmp's array, and r's old array is wiped when tmp is destroyed.
    const uint32_t len = Len(tmp);
    const uint8_t negative = len > 0 ? tmp.negative : 0;
    if (r->count >= len) {
        CopyWords(r->words, tmp.words, size_t{len});
        ZeroWords(r->words + len, size_t{r->count - len});
    } else {
        BigInt_Swap(&tmp, r);
        ZeroWords(r->words + len, size_t{r->count - len});
    }
    r->negative = negative;
}

// tmp = abs(a) in a fresh array of its word length.
int MagnitudeOf(const BigInt& a, BigInt* tmp) {
    // BigInt_Init frees the old contents first, which also clears the sign, so the copy is
    // non-negative.
    const uint32_t len = Len(a);
    const int rc = BigInt_Init(tmp, len);
    if (rc == 0) CopyWords(tmp->words, a.words, size_t{len});
    return rc;
}

// ---- Division ----

// Knuth's long division on base 65536 with the divisor normalised (top bit set), so each quotient
// estimate is corrected at most twice and the add-back happens at most once. Needs 1 <= ly <= lx.
// q receives lx - ly + 1 words, rem ly words.
int DivideWords(const uint16_t* x, uint32_t lx, const uint16_t* y, uint32_t ly, BigInt* q, BigInt* rem) {
    // With a one-word divisor, short division is enough: carry stays below y[0], so each cur /
    // y[0] fits in one word.
    int rc = BigInt_Init(q, lx - ly + 1);
    if (rc == 0) rc = BigInt_Init(rem, ly);
    if (rc != 0) return rc;
    if (ly == 1) {
        uint32_t carry = 0;
        for (uint32_t i = lx; i-- > 0;) {
            const uint32_t cur = (carry << 16) | x[i];
            q->words[i] = static_cast<uint16_t>(cur / y[0]);
            carry = cur % y[0];
        }
        rem->words[0] = static_cast<uint16_t>(carry);
        return 0;
    }
    BigInt un, vn;
    if ((rc = BigInt_Init(&un, lx + 1)) != 0 || (rc = BigInt_Init(&vn, ly)) != 0) return rc;
    // s is the shift that sets the divisor's top bit. When s is 0, the shifts by 16 act on 32-bit
    // values and give zero, so the copy is plain. un has one extra word to hold the bits shifted
    // out of x's top word.
    const int s = std::countl_zero(y[ly - 1]);
    for (uint32_t i = ly; i-- > 0;) {
        const uint32_t lower = i > 0 ? y[i - 1] : 0;
        vn.words[i] = static_cast<uint16_t>(((uint32_t{y[i]} << s) | (lower >> (16 - s))) & 0xFFFF);
    }
    un.words[lx] = static_cast<uint16_t>(x[lx - 1] >> (16 - s));
    for (uint32_t i = lx; i-- > 0;) {
        const uint32_t lower = i > 0 ? x[i - 1] : 0;
        un.words[i] = static_cast<uint16_t>(((uint32_t{x[i]} << s) | (lower >> (16 - s))) & 0xFFFF);
    }
    uint16_t* u = un.words;
    const uint16_t* v = vn.words;
    // Each step divides the window u[j .. j + ly] by v. qhat is estimated from the top two words
    // over v's top word, then lowered while the second divisor word shows it is too big. The loop
    // stops once rhat reaches a word's range, because the test can no longer hold.
    for (uint32_t j = lx - ly + 1; j-- > 0;) {
        const uint32_t num = (uint32_t{u[j + ly]} << 16) | u[j + ly - 1];
        uint64_t qhat = num / v[ly - 1];
        uint64_t rhat = num % v[ly - 1];
        while (qhat >= kBase || qhat * v[ly - 2] > ((rhat << 16) | u[j + ly - 2])) {
            --qhat;
            rhat += v[ly - 1];
            if (rhat >= kBase) break;
        }
        // This is a multiply and subtract in signed 64-bit arithmetic. t >> 16 is the floor of t /
        // 65536, so a negative t adds its deficit to the next borrow along with the product's high
        // part.
        int64_t borrow = 0;
        for (uint32_t i = 0; i < ly; ++i) {
            const uint64_t p = qhat * v[i];
            const int64_t t = int64_t{u[i + j]} - borrow - static_cast<int64_t>(p & 0xFFFF);
            u[i + j] = static_cast<uint16_t>(t);
            borrow = static_cast<int64_t>(p >> 16) - (t >> 16);
        }
        const int64_t top = int64_t{u[j + ly]} - borrow;
        u[j + ly] = static_cast<uint16_t>(top);
        // A negative top means qhat was one too large. v is added back and the carry out of the
        // top word is dropped, which cancels the earlier wrap.
        if (top < 0) {
            --qhat;
            uint32_t carry = 0;
            for (uint32_t i = 0; i < ly; ++i) {
                const uint32_t t = uint32_t{u[i + j]} + v[i] + carry;
                u[i + j] = static_cast<uint16_t>(t);
                carry = t >> 16;
            }
            u[j + ly] = static_cast<uint16_t>(u[j + ly] + carry);
        }
        q->words[j] = static_cast<uint16_t>(qhat);
    }
    // Undoes the normalising shift. When s is 0, the & 0xFFFF masks off u[i + 1] << 16.
    for (uint32_t i = 0; i < ly; ++i) {
        rem->words[i] = static_cast<uint16_t>(((uint32_t{u[i]} >> s) | (uint32_t{u[i + 1]} << (16 - s))) & 0xFFFF);
    }
    return 0;
}

// q and r of abs(x) / abs(y) for y not zero, whatever the divisor's record size.
int DivideMagnitudes(const BigInt& x, const BigInt& y, BigInt* q, BigInt* r) {
    // When |x| < |y|, no division is run: the quotient stays the empty record, which is zero, and
    // the remainder is |x|. Both results are non-negative, and a null q or r skips that result.
    const uint32_t lx = Len(x), ly = Len(y);
    BigInt tq, tr;
    int rc;
    if (CompareWords(x.words, lx, y.words, ly) < 0) {
        rc = MagnitudeOf(x, &tr);
    } else {
        rc = DivideWords(x.words, lx, y.words, ly, &tq, &tr);
    }
    if (rc != 0) return rc;
    if (r != nullptr) AssignFrom(tr, r);
    if (q != nullptr) AssignFrom(tq, q);
    return 0;
}

// r = a mod m in 0 .. abs(m) - 1 for m not zero.
int ModMagnitude(const BigInt& a, const BigInt& m, BigInt* r) {
    BigInt rem;
    int rc = DivideMagnitudes(a, m, nullptr, &rem);
    // For a negative a, a nonzero remainder is turned into |m| - rem. For example, a = -7 and m =
    // 3 gives |a| mod 3 = 1, and then 3 - 1 = 2.
    if (rc == 0 && a.negative != 0 && BigInt_IsZero(rem) == 0) {
        BigInt mag;
        if ((rc = MagnitudeOf(m, &mag)) == 0) rc = BigInt_SubMagnitude(mag, rem, &rem);
    }
    if (rc == 0) AssignFrom(rem, r);
    return rc;
}

// ---- Greatest common divisor ----

// out = A x + B y for small signed A and B.
int LinearCombination(int32_t A, const BigInt& x, int32_t B, const BigInt& y, BigInt* out) {
    BigInt a, b, ax, by;
    int rc;
    if ((rc = BigInt_SetInt(&a, A)) != 0 || (rc = BigInt_SetInt(&b, B)) != 0) return rc;
    if ((rc = BigInt_Mul(a, x, &ax)) != 0 || (rc = BigInt_Mul(b, y, &by)) != 0) return rc;
    return BigInt_Add(ax, by, out);
}

// One Lehmer step on x >= y >= 65536: single-word quotients simulated on the leading words, then
// applied to the whole numbers at once (or one ordinary division step when none could be simulated).
int LehmerStep(BigInt* x, BigInt* y) {
    // yh is y's word at the position of x's top word, or 0 if y is shorter. The quotient bounds
    // (xh + A) / (yh + C) and (xh + B) / (yh + D) are compared, and while they agree the quotient
    // is taken to hold for the whole numbers and is folded into the matrix A B C D.
    const uint32_t t = Len(*x);
    int64_t xh = x->words[t - 1];
    int64_t yh = t - 1 < y->count ? y->words[t - 1] : 0;
    int64_t A = 1, B = 0, C = 0, D = 1;
    while (yh + C != 0 && yh + D != 0) {
        const int64_t q = (xh + A) / (yh + C);
        if (q != (xh + B) / (yh + D)) break;
        int64_t next = A - q * C;
        A = C;
        C = next;
        next = B - q * D;
        B = D;
        D = next;
        next = xh - q * yh;
        xh = yh;
        yh = next;
    }
    BigInt nx, ny;
    int rc;
    // B stays 0 only if no quotient was simulated, since the first accepted step sets B to 1. That
    // happens, for example, when yh is 0 because y is a word shorter. In that case x, y becomes y,
    // x mod y by one division.
    if (B == 0) {
        if ((rc = DivideMagnitudes(*x, *y, nullptr, &ny)) != 0) return rc;
        BigInt_Swap(x, y);
        BigInt_Swap(y, &ny);
        return 0;
    }
    // Both combinations read the old x and y, so the swaps have to come after both.
    if ((rc = LinearCombination(static_cast<int32_t>(A), *x, static_cast<int32_t>(B), *y, &nx)) != 0) return rc;
    if ((rc = LinearCombination(static_cast<int32_t>(C), *x, static_cast<int32_t>(D), *y, &ny)) != 0) return rc;
    BigInt_Swap(x, &nx);
    BigInt_Swap(y, &ny);
    return 0;
}

// ---- Slot strings ----

int ReallocateSlots(WordBuf* buf, uint32_t n) { return Resize(buf->words, buf->count, n); }

int GrowSlots(WordBuf* buf, uint32_t n) { return n > buf->count ? ReallocateSlots(buf, n) : 0; }

// ---- Small primes ----

constexpr uint32_t kLargestSmallPrime = 59359;

// A sieve over the odd numbers from 3, so 2 is not in the table. i * i stays below 2^32 for every
// i up to 59359.
constexpr std::array<uint16_t, 6000> MakeSmallPrimes() {
    std::array<bool, kLargestSmallPrime + 1> composite{};
    std::array<uint16_t, 6000> primes{};
    size_t n = 0;
    for (uint32_t i = 3; i <= kLargestSmallPrime; i += 2) {
        if (composite[i]) continue;
        primes[n++] = static_cast<uint16_t>(i);
        for (uint32_t j = i * i; j <= kLargestSmallPrime; j += 2 * i) composite[j] = true;
    }
    return primes;
}

}  // namespace

constexpr std::array<uint16_t, 6000> kSmallPrimes = MakeSmallPrimes();
// The odd primes up to 59359 fill indices 0 to 5998, and the last entry stays zero.
static_assert(kSmallPrimes[5998] == kLargestSmallPrime && kSmallPrimes[5999] == 0);
extern const std::array<uint16_t, 6000> SmallPrimes = kSmallPrimes;

// ---- Records and housekeeping ----

BigInt::~BigInt() { BigInt_Free(this); }

// The source is left empty, so its destructor frees nothing.
BigInt::BigInt(BigInt&& other) noexcept : words(other.words), count(other.count), negative(other.negative) {
    other.words = nullptr;
    other.count = 0;
    other.negative = 0;
}

BigInt& BigInt::operator=(BigInt&& other) noexcept {
    if (this != &other) {
        // The old array is freed and wiped, then the swap leaves other holding the empty record.
        BigInt_Free(this);
        BigInt_Swap(this, &other);
    }
    return *this;
}

WordBuf::~WordBuf() { WordBuf_Free(this); }

// The old value is freed even when the new allocation fails, which leaves count at 0.
int BigInt_Init(BigInt* r, uint32_t n) {
    BigInt_Free(r);
    r->words = AllocWords(n);
    if (n > 0 && r->words == nullptr) return kBigIntAllocFailed;
    r->count = n;
    return 0;
}

void BigInt_Free(BigInt* r) {
    ReleaseWords(r->words, r->count);
    r->words = nullptr;
    r->count = 0;
    r->negative = 0;
}

// Zeroes the words but keeps the array, its size and the sign.
int BigInt_Wipe(BigInt* r) {
    if (r == nullptr) return kBigIntNullPointer;
    SecureWipe(r->words, size_t{r->count} * sizeof(uint16_t));
    return 0;
}

int BigInt_Grow(BigInt* r, uint32_t n) { return n > r->count ? Reallocate(r, n) : 0; }

// Keeps the low n words, so significant words above them are lost.
int BigInt_Truncate(BigInt* r, uint32_t n) { return n < r->count ? Reallocate(r, n) : 0; }

// Reallocates only when r is too short to hold a's significant words. Otherwise r keeps its size
// and the words above the value are zeroed.
int BigInt_Copy(const BigInt& a, BigInt* r) {
    if (&a == r) return 0;
    const uint32_t len = Len(a);
    if (r->count < len) {
        const int rc = BigInt_Init(r, len);
        if (rc != 0) return rc;
    }
    CopyWords(r->words, a.words, size_t{len});
    ZeroWords(r->words + len, size_t{r->count - len});
    r->negative = len > 0 ? a.negative : 0;
    return 0;
}

void BigInt_Swap(BigInt* r1, BigInt* r2) {
    std::swap(r1->words, r2->words);
    std::swap(r1->count, r2->count);
    std::swap(r1->negative, r2->negative);
}

int BigInt_SetInt(BigInt* r, int32_t v) {
    const int rc = BigInt_Grow(r, 2);
    if (rc != 0) return rc;
    ZeroWords(r->words, size_t{r->count});
    // The negation is done in unsigned arithmetic so that INT32_MIN works: 0u - 0x80000000 gives
    // the magnitude 0x80000000.
    const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    r->words[0] = static_cast<uint16_t>(magnitude);
    r->words[1] = static_cast<uint16_t>(magnitude >> 16);
    r->negative = v < 0 ? 1 : 0;
    return 0;
}

int BigInt_Random(BigInt* r, uint32_t n) {
    int rc = BigInt_Init(r, n);
    if (rc != 0) return rc;
    // The bytes land in the record's own array, then each word is rebuilt from its two bytes.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(r->words);
    if ((rc = RandomBytes(n * 2, bytes)) != 0) return rc;
    // Word i is rebuilt from bytes 2i and 2i + 1, which are its own storage, so each word is read
    // before it is written.
    for (uint32_t i = 0; i < n; ++i) r->words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return 0;
}

// ---- Queries ----

uint32_t BigInt_WordLength(const uint16_t* words, uint32_t count) {
    // A null array counts as zero whatever count says.
    if (words == nullptr) return 0;
    while (count > 0 && words[count - 1] == 0) --count;
    return count;
}

uint32_t BigInt_BitLength(const BigInt& a) {
    const uint32_t len = Len(a);
    // For example, the words {0x0001, 0x0003} give 16 + bit_width(3) = 18.
    return len == 0 ? 0 : 16 * (len - 1) + static_cast<uint32_t>(std::bit_width(a.words[len - 1]));
}

// Counts the allocated size, not the value.
uint64_t BigInt_AllocatedBits(const BigInt& a) { return uint64_t{a.count} * 16; }

int BigInt_IsZero(const BigInt& a) { return Len(a) == 0 ? 1 : 0; }

int BigInt_IsOne(const BigInt& a) { return Len(a) == 1 && a.words[0] == 1 ? 1 : 0; }

// Signs are ignored, so -5 and 5 compare equal here and in BigInt_Equal.
int BigInt_Compare(const BigInt& a, const BigInt& b) { return CompareWords(a.words, Len(a), b.words, Len(b)); }

int BigInt_Equal(const BigInt& a, const BigInt& b) { return BigInt_Compare(a, b) == 0 ? 1 : 0; }

// Bits past the array read as zero.
int BigInt_TestBit(const BigInt& a, uint32_t i) { return i / 16 < a.count ? (a.words[i / 16] >> (i % 16)) & 1 : 0; }

// ---- Bits and shifts ----

int BigInt_SetBit(BigInt* r, uint32_t i) {
    const int rc = BigInt_Grow(r, i / 16 + 1);
    if (rc == 0) r->words[i / 16] = static_cast<uint16_t>(r->words[i / 16] | (1u << (i % 16)));
    return rc;
}

void BigInt_ClearBit(BigInt* r, uint32_t i) {
    // A bit past the array is already zero, so nothing is done.
    if (i / 16 < r->count) r->words[i / 16] = static_cast<uint16_t>(r->words[i / 16] & ~(1u << (i % 16)));
}

// Multiplies by 65536^n. Zero stays zero without growing. memmove makes the overlapping move
// upward correct.
int BigInt_ShiftWordsLeft(BigInt* r, uint32_t n) {
    const uint32_t len = Len(*r);
    if (len == 0 || n == 0) return 0;
    const int rc = BigInt_Grow(r, len + n);
    if (rc != 0) return rc;
    CopyWords(r->words + n, r->words, size_t{len});
    ZeroWords(r->words, size_t{n});
    return 0;
}

// Drops the low n words and keeps the record's size.
void BigInt_ShiftWordsRight(BigInt* r, uint32_t n) {
    if (n == 0 || r->count == 0) return;
    const uint32_t keep = n >= r->count ? 0 : r->count - n;
    CopyWords(r->words, r->words + n, size_t{keep});
    ZeroWords(r->words + keep, size_t{r->count - keep});
}

// For example, k = 20 moves the value up one word and then shifts it by 4 bits. The record grows
// only when bits would spill out of the top word.
int BigInt_ShiftLeft(BigInt* r, uint32_t k) {
    int rc = BigInt_ShiftWordsLeft(r, k / 16);
    const uint32_t bits = k % 16, len = Len(*r);
    if (rc != 0 || bits == 0 || len == 0) return rc;
    if ((r->words[len - 1] >> (16 - bits)) != 0 && (rc = BigInt_Grow(r, len + 1)) != 0) return rc;
    // The words are processed from the top down, so each one reads its lower neighbour before that
    // neighbour is shifted. Index len is the spill word only when it exists.
    for (uint32_t i = std::min(len + 1, r->count); i-- > 0;) {
        const uint32_t lower = i > 0 ? r->words[i - 1] : 0;
        r->words[i] = static_cast<uint16_t>((uint32_t{r->words[i]} << bits) | (lower >> (16 - bits)));
    }
    return 0;
}

void BigInt_ShiftRight(BigInt* r, uint32_t k) {
    BigInt_ShiftWordsRight(r, k / 16);
    const uint32_t bits = k % 16;
    if (bits == 0) return;
    // The words are processed from the bottom up, so each one reads its upper neighbour before
    // that neighbour changes.
    for (uint32_t i = 0; i < r->count; ++i) {
        const uint32_t upper = i + 1 < r->count ? r->words[i + 1] : 0;
        r->words[i] = static_cast<uint16_t>((r->words[i] >> bits) | (upper << (16 - bits)));
    }
}

// The low k bits of the magnitude. For example, k = 20 copies at most two words and masks word 1
// with 0xF. The result is trimmed to its length and is non-negative, and unlike AssignFrom this
// may shrink r.
int BigInt_LowBits(const BigInt& a, uint32_t k, BigInt* r) {
    BigInt tmp;
    const uint32_t n = std::min(CeilDiv(k, 16), Len(a));
    int rc = BigInt_Init(&tmp, n);
    if (rc != 0) return rc;
    CopyWords(tmp.words, a.words, size_t{n});
    if (k / 16 < n) tmp.words[k / 16] = static_cast<uint16_t>(tmp.words[k / 16] & ((1u << (k % 16)) - 1));
    if ((rc = BigInt_Truncate(&tmp, Len(tmp))) != 0) return rc;
    BigInt_Swap(&tmp, r);
    return 0;
}

// ---- Arithmetic ----

int BigInt_AddMagnitude(const BigInt& a, const BigInt& b, BigInt* r) {
    // The longer operand goes first because AddWords needs la >= lb. The extra word holds the
    // carry, and the result is non-negative.
    const uint32_t la = Len(a), lb = Len(b);
    const BigInt& longer = la >= lb ? a : b;
    const BigInt& shorter = la >= lb ? b : a;
    BigInt tmp;
    const int rc = BigInt_Init(&tmp, std::max(la, lb) + 1);
    if (rc != 0) return rc;
    AddWords(longer.words, std::max(la, lb), shorter.words, std::min(la, lb), tmp.words);
    AssignFrom(tmp, r);
    return 0;
}

// Needs |a| >= |b|. The result is non-negative.
int BigInt_SubMagnitude(const BigInt& a, const BigInt& b, BigInt* r) {
    const uint32_t la = Len(a);
    BigInt tmp;
    const int rc = BigInt_Init(&tmp, la);
    if (rc != 0) return rc;
    SubWords(a.words, la, b.words, Len(b), tmp.words);
    AssignFrom(tmp, r);
    return 0;
}

namespace {

// r = a + b, or a - b when subtract is set.
int SignedSum(const BigInt& a, const BigInt& b, bool subtract, BigInt* r) {
    // Subtracting flips b's sign. With equal signs the magnitudes are added. With unequal signs
    // the smaller is taken from the larger, and the result takes that operand's sign. For example,
    // 3 + (-5) gives 5 - 3 = 2 with the sign negative. Equal magnitudes give an unsigned zero.
    const uint8_t signA = a.negative != 0, signB = (b.negative != 0) != subtract;
    int rc;
    if (signA == signB) {
        rc = BigInt_AddMagnitude(a, b, r);
        r->negative = BigInt_IsZero(*r) != 0 ? 0 : signA;
        return rc;
    }
    const int order = BigInt_Compare(a, b);
    if (order >= 0) {
        rc = BigInt_SubMagnitude(a, b, r);
        r->negative = order > 0 ? signA : 0;
    } else {
        rc = BigInt_SubMagnitude(b, a, r);
        r->negative = signB;
    }
    return rc;
}

}  // namespace

int BigInt_Add(const BigInt& a, const BigInt& b, BigInt* r) { return SignedSum(a, b, false, r); }

int BigInt_Sub(const BigInt& a, const BigInt& b, BigInt* r) { return SignedSum(a, b, true, r); }

int BigInt_Mul(const BigInt& a, const BigInt& b, BigInt* r) {
    const uint32_t la = Len(a), lb = Len(b);
    BigInt tmp;
    // Init zeroes tmp, as MulWords requires. AssignFrom clears the sign of a zero product.
    const int rc = BigInt_Init(&tmp, la + lb);
    if (rc != 0) return rc;
    MulWords(a.words, la, b.words, lb, tmp.words);
    tmp.negative = (a.negative != 0) != (b.negative != 0) ? 1 : 0;
    AssignFrom(tmp, r);
    return 0;
}

// Multiplies the magnitude only, so the result is non-negative.
int BigInt_MulWord(const BigInt& a, uint16_t w, BigInt* r) {
    const uint32_t la = Len(a);
    BigInt tmp;
    const int rc = BigInt_Init(&tmp, la + 1);
    if (rc != 0) return rc;
    MulWords(a.words, la, &w, 1, tmp.words);
    AssignFrom(tmp, r);
    return 0;
}

namespace {

// Adds a small value to the magnitude, carrying and growing.
int AddSmall(BigInt* r, uint16_t v) {
    // Acts on the magnitude, so on a negative record the value moves away from zero. The record
    // grows only on a carry out of the top word. For example, {0xFFFF} + 1 gives {0x0000, 0x0001}.
    uint32_t carry = v;
    for (uint32_t i = 0; i < r->count && carry != 0; ++i) {
        const uint32_t t = uint32_t{r->words[i]} + carry;
        r->words[i] = static_cast<uint16_t>(t);
        carry = t >> 16;
    }
    if (carry == 0) return 0;
    const uint32_t top = r->count;
    const int rc = BigInt_Grow(r, top + 1);
    if (rc == 0) r->words[top] = static_cast<uint16_t>(carry);
    return rc;
}

}  // namespace

int BigInt_Increment(BigInt* r) { return AddSmall(r, 1); }

int BigInt_AddTwo(BigInt* r) { return AddSmall(r, 2); }

// Also acts on the magnitude. Words that were 0 become 0xFFFF until the first nonzero word is
// reduced. For example, {0x0000, 0x0001} becomes {0xFFFF, 0x0000}.
int BigInt_Decrement(BigInt* r) {
    if (BigInt_IsZero(*r) != 0) return kBigIntDecrementZero;
    for (uint32_t i = 0; i < r->count; ++i) {
        if (r->words[i]-- != 0) break;
    }
    if (BigInt_IsZero(*r) != 0) r->negative = 0;
    return 0;
}

int BigInt_CopyMinusOne(const BigInt& a, BigInt* r) {
    const int rc = BigInt_Copy(a, r);
    return rc != 0 ? rc : BigInt_Decrement(r);
}

int BigInt_DivMod(const BigInt& x, const BigInt& y, BigInt* q, BigInt* r) {
    if (BigInt_IsZero(y) != 0) return kBigIntDivisionByZero;
    // When x >= y, a divisor record of fewer than two words is refused. BigInt_DivModAny skips
    // that check.
    if (BigInt_Compare(x, y) >= 0 && y.count < 2) return kBigIntDivisorTooShort;
    return DivideMagnitudes(x, y, q, r);
}

int BigInt_DivModAny(const BigInt& x, const BigInt& y, BigInt* q, BigInt* r) {
    if (BigInt_IsZero(y) != 0) return kBigIntDivisionByZero;
    return DivideMagnitudes(x, y, q, r);
}

int BigInt_Mod(const BigInt& a, const BigInt& m, BigInt* r) {
    if (BigInt_IsZero(m) != 0) return kBigIntDivisionByZero;
    // The result lies in 0 .. |m| - 1. A negative a is handled as in ModMagnitude.
    if (BigInt_Compare(a, m) >= 0 && m.count < 2) return kBigIntDivisorTooShort;
    return ModMagnitude(a, m, r);
}

int BigInt_ModWord(const uint16_t* words, uint32_t count, uint16_t d, uint16_t* out) {
    if (d == 0) return kBigIntDivisionByZero;
    if (out == nullptr || (words == nullptr && count > 0)) return kBigIntNullPointer;
    uint32_t r = 0;
    // Horner's rule. Since r < d <= 65535, (r << 16) | word is below 2^32. Signs play no part.
    for (uint32_t i = count; i-- > 0;) r = ((r << 16) | words[i]) % d;
    *out = static_cast<uint16_t>(r);
    return 0;
}

int BigInt_Gcd(const BigInt& a, const BigInt& b, BigInt* r) {
    BigInt x, y;
    int rc;
    if ((rc = MagnitudeOf(a, &x)) != 0 || (rc = MagnitudeOf(b, &y)) != 0) return rc;
    // The larger magnitude goes first. Lehmer steps run while y has at least two words, then plain
    // Euclid finishes on small values. gcd(0, 0) is 0.
    if (BigInt_Compare(x, y) < 0) BigInt_Swap(&x, &y);
    while (rc == 0 && Len(y) >= 2) rc = LehmerStep(&x, &y);
    while (rc == 0 && BigInt_IsZero(y) == 0) {
        BigInt rem;
        rc = DivideMagnitudes(x, y, nullptr, &rem);
        BigInt_Swap(&x, &y);
        BigInt_Swap(&y, &rem);
    }
    if (rc == 0) AssignFrom(x, r);
    return rc;
}

// The loop keeps r0 = s0|a| + t0|b| and r1 = s1|a| + t1|b|, with s1 and t0 starting as empty
// records, which are zero. For example, a = 5 and b = 3 end with g = 1, x = -1 and y = 2.
int BigInt_ExtendedGcd(const BigInt& a, const BigInt& b, BigInt* g, BigInt* x, BigInt* y) {
    BigInt r0, r1, s0, s1, t0, t1, q, rem, qs, qt;
    int rc;
    if ((rc = MagnitudeOf(a, &r0)) != 0 || (rc = MagnitudeOf(b, &r1)) != 0) return rc;
    if ((rc = BigInt_SetInt(&s0, 1)) != 0 || (rc = BigInt_SetInt(&t1, 1)) != 0) return rc;
    while (BigInt_IsZero(r1) == 0) {
        if ((rc = DivideMagnitudes(r0, r1, &q, &rem)) != 0) return rc;
        BigInt_Swap(&r0, &r1);
        BigInt_Swap(&r1, &rem);
        if ((rc = BigInt_Mul(q, s1, &qs)) != 0 || (rc = BigInt_Sub(s0, qs, &s0)) != 0) return rc;
        BigInt_Swap(&s0, &s1);
        if ((rc = BigInt_Mul(q, t1, &qt)) != 0 || (rc = BigInt_Sub(t0, qt, &t0)) != 0) return rc;
        BigInt_Swap(&t0, &t1);
    }
    // The loop ran on magnitudes; a negative operand flips its coefficient.
    if (a.negative != 0 && BigInt_IsZero(s0) == 0) s0.negative ^= 1;
    if (b.negative != 0 && BigInt_IsZero(t0) == 0) t0.negative ^= 1;
    AssignFrom(r0, g);
    AssignFrom(s0, x);
    AssignFrom(t0, y);
    return 0;
}

namespace {

// r = a^-1 mod m for an odd m and 0 <= a < m, on 64-bit limbs (the blinding of every RSA private
// operation needs one, so it must be cheap).
int ModInverseOdd(const BigInt& a, const BigInt& m, BigInt* r) {
    // n is the count of 64-bit limbs, four words each. Of the 7n limbs, a, m and the result take
    // 3n, and the other 4n are workspace for ModInverseOddLimbs.
    const uint32_t len = Len(m), n = CeilDiv(len, 4);
    LimbBuffer buffer(uint64_t{7} * n);
    if (!buffer.ok()) return kBigIntAllocFailed;
    uint64_t* al = buffer.data();
    uint64_t* ml = al + n;
    uint64_t* rl = ml + n;
    WordsToLimbs(a.words, a.count, al, n);
    WordsToLimbs(m.words, m.count, ml, n);
    if (!ModInverseOddLimbs(rl, al, ml, n, rl + n)) return kBigIntNotInvertible;
    BigInt tmp;
    const int rc = BigInt_Init(&tmp, len);
    if (rc != 0) return rc;
    LimbsToWords(rl, n, tmp.words, len);
    AssignFrom(tmp, r);
    return 0;
}

}  // namespace

int BigInt_ModInverse(const BigInt& a, const BigInt& m, BigInt* r) {
    if (BigInt_IsZero(m) != 0) return kBigIntDivisionByZero;
    BigInt reduced, modulus, g, x, y;
    int rc;
    // a is reduced into 0 .. |m| - 1 first, which the odd route requires.
    if ((rc = ModMagnitude(a, m, &reduced)) != 0) return rc;
    if (BigInt_TestBit(m, 0) != 0) return ModInverseOdd(reduced, m, r);
    // For an even modulus, x may come back negative. For example, a = 3 and m = 4 gives x = -1,
    // which reduces to 3, and 3 x 3 = 9 = 1 mod 4.
    if ((rc = MagnitudeOf(m, &modulus)) != 0) return rc;
    if ((rc = BigInt_ExtendedGcd(reduced, modulus, &g, &x, &y)) != 0) return rc;
    if (BigInt_IsOne(g) == 0) return kBigIntNotInvertible;
    if ((rc = ModMagnitude(x, modulus, &x)) != 0) return rc;
    AssignFrom(x, r);
    return 0;
}

// Rounds up without forming a + b - 1, which could wrap near UINT32_MAX. For example, CeilDiv(5,
// 2) is 3.
uint32_t CeilDiv(uint32_t a, uint32_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// ---- Conversions ----

int BigInt_FromBytes(const uint8_t* bytes, BigInt* r, uint32_t len) {
    // Bytes are read little-endian, two per word. For example, {0x34, 0x12} gives 0x1234. The
    // record only grows, it is zeroed in full, and the sign is cleared.
    if (bytes == nullptr && len > 0) return kBigIntNullPointer;
    const int rc = BigInt_Grow(r, CeilDiv(len, 2));
    if (rc != 0) return rc;
    ZeroWords(r->words, size_t{r->count});
    for (uint32_t i = 0; i < len; ++i)
        r->words[i / 2] = static_cast<uint16_t>(r->words[i / 2] | (bytes[i] << (8 * (i % 2))));
    r->negative = 0;
    return 0;
}

// A nonzero byte that falls beyond capacity gives kBigIntOutputTooSmall. Zero bytes beyond
// capacity do not, so leading zero words in the record cause no error.
int BigInt_ToBytes(const BigInt& a, uint8_t* out, uint32_t capacity) {
    if (out == nullptr && capacity > 0) return kBigIntNullPointer;
    int rc = 0;
    for (uint64_t i = 0; i < uint64_t{a.count} * 2; ++i) {
        const uint8_t byte = static_cast<uint8_t>(a.words[i / 2] >> (8 * (i % 2)));
        if (i % 2 == 1 && byte == 0) continue;
        if (i < capacity) {
            out[i] = byte;
        } else if (byte != 0) {
            rc = kBigIntOutputTooSmall;
        }
    }
    return rc;
}

// Only the low 8 bits of each slot are used, two slots per word, low byte first.
int BigInt_FromSlots(const uint16_t* slots, uint32_t n, BigInt* r) {
    if (slots == nullptr && n > 0) return kBigIntNullPointer;
    const int rc = BigInt_Grow(r, CeilDiv(n, 2));
    if (rc != 0) return rc;
    ZeroWords(r->words, size_t{r->count});
    for (uint32_t i = 0; i < n; ++i)
        r->words[i / 2] = static_cast<uint16_t>(r->words[i / 2] | ((slots[i] & 0xFF) << (8 * (i % 2))));
    r->negative = 0;
    return 0;
}

int BigInt_ToSlots(const BigInt& a, WordBuf* buf) {
    // Every allocated word gives two slots, leading zero words included. A count that will not fit
    // in 32 bits is reported as an allocation failure.
    const uint64_t n = uint64_t{a.count} * 2;
    if (n > UINT32_MAX) return kBigIntAllocFailed;
    const int rc = GrowSlots(buf, static_cast<uint32_t>(n));
    if (rc != 0) return rc;
    ZeroWords(buf->words, size_t{buf->count});
    for (uint32_t i = 0; i < n; ++i) buf->words[i] = static_cast<uint16_t>((a.words[i / 2] >> (8 * (i % 2))) & 0xFF);
    return 0;
}

// ---- Slot strings ----

int WordBuf_Init(WordBuf* buf, uint32_t n) {
    WordBuf_Free(buf);
    return ReallocateSlots(buf, n);
}

void WordBuf_Free(WordBuf* buf) {
    ReleaseWords(buf->words, buf->count);
    buf->words = nullptr;
    buf->count = 0;
}

int WordBuf_Assign(const uint16_t* slots, uint32_t n, WordBuf* buf) {
    if (slots == nullptr && n > 0) return kBigIntNullPointer;
    WordBuf tmp;
    // The new array is never smaller than the old one, and the slots above n stay zero from
    // calloc. The old array is wiped when tmp is destroyed, and on failure buf is unchanged.
    const int rc = ReallocateSlots(&tmp, std::max(n, buf->count));
    if (rc != 0) return rc;
    CopyWords(tmp.words, slots, size_t{n});
    std::swap(tmp.words, buf->words);
    std::swap(tmp.count, buf->count);
    return 0;
}

// The shorter input is padded with zeros. For example, {1, 2, 3} ^ {1} gives {0, 2, 3}. The result
// is built aside, so out may be a or b.
int WordBuf_Xor(const uint16_t* a, uint32_t na, const uint16_t* b, uint32_t nb, WordBuf* out) {
    if ((a == nullptr && na > 0) || (b == nullptr && nb > 0)) return kBigIntNullPointer;
    WordBuf tmp;
    const uint32_t n = std::max(na, nb);
    const int rc = ReallocateSlots(&tmp, std::max(n, out->count));
    if (rc != 0) return rc;
    for (uint32_t i = 0; i < n; ++i) tmp.words[i] = static_cast<uint16_t>((i < na ? a[i] : 0) ^ (i < nb ? b[i] : 0));
    std::swap(tmp.words, out->words);
    std::swap(tmp.count, out->count);
    return 0;
}

int WordBuf_Truncate(WordBuf* buf, uint32_t n) { return n < buf->count ? ReallocateSlots(buf, n) : 0; }

// Shifts the number the slots spell, little-endian, right by one bit. Each slot takes bit 0 of the
// next slot as its bit 7, and the top slot takes 0. For example, {0x03, 0x01} becomes {0x81,
// 0x00}.
void WordBuf_Halve(WordBuf* buf) {
    for (uint32_t i = 0; i < buf->count; ++i) {
        const uint32_t upper = i + 1 < buf->count ? buf->words[i + 1] & 1 : 0;
        buf->words[i] = static_cast<uint16_t>(((buf->words[i] & 0xFF) >> 1) | (upper << 7));
    }
}

int WordBuf_SetInt(WordBuf* buf, uint32_t v) {
    // n is the fewest bytes that hold v, with 0 taking one slot. Only those n slots are written.
    const uint32_t n = v < 256 ? 1 : v < 65536 ? 2 : v < (1u << 24) ? 3 : 4;
    const int rc = GrowSlots(buf, n);
    if (rc != 0) return rc;
    for (uint32_t i = 0; i < n; ++i) buf->words[i] = static_cast<uint16_t>((v >> (8 * i)) & 0xFF);
    return 0;
}

}  // namespace juv
