/*
 * Checks a big-integer library that stores magnitudes as 16-bit words, least significant first,
 * with a separate sign flag, using GMP as the reference. FromMpz and ToMpz convert between the two
 * representations. FromMpz can add zero words above the value, so each routine is also tested on
 * records longer than their value. Results are compared as GMP hex strings through EXPECT_SAME,
 * which makes failures readable. Operands draws seeded, reproducible values in awkward shapes for
 * kCases random cases per test. Handwritten cases cover error codes, outputs that alias an input,
 * and the record sizes results must keep.
 */
#include "crypto/BigInt.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypto/BigIntModExp.h"
#include "crypto/Random.h"

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

// ---- GMP as the oracle ----

struct Mpz {
    // Owns one mpz_t: it is initialised on construction and cleared on destruction. Copying is
    // deleted because a copied struct would share the limb storage and clear it twice.
    mpz_t v;
    Mpz() { mpz_init(v); }
    explicit Mpz(long n) { mpz_init_set_si(v, n); }
    ~Mpz() { mpz_clear(v); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    // These conversions let an Mpz be passed straight to any GMP function that takes mpz_ptr or
    // mpz_srcptr, as in mpz_set(y, x).
    operator mpz_ptr() { return v; }
    operator mpz_srcptr() const { return v; }
};

// Takes a real mpz_srcptr parameter, so an Mpz converts before mpz_sgn sees it.
int Sgn(mpz_srcptr v) { return mpz_sgn(v); }

// Imports count words of 16 bits, least significant first (order -1), in native endianness, with
// no nails; high zero words add nothing to the value. The sign flag is applied after the import,
// so a negative flag on zero still gives 0.
void ToMpz(const BigInt& a, mpz_ptr out) {
    mpz_import(out, a.count, -1, sizeof(uint16_t), 0, 0, a.words);
    if (a.negative != 0) mpz_neg(out, out);
}

// Lowercase hex with a leading '-' for negatives, for example "-5"; the GMP-allocated string is
// released with free after it is copied.
std::string Str(mpz_srcptr v) {
    char* s = mpz_get_str(nullptr, 16, v);
    std::string out(s);
    free(s);
    return out;
}

// Lets a record and an mpz be compared as strings, which is what EXPECT_SAME relies on.
std::string Str(const BigInt& a) {
    Mpz v;
    ToMpz(a, v);
    return Str(v);
}

// A record holding v, with `spare` zero words above its value.
BigInt FromMpz(mpz_srcptr v, uint32_t spare = 0) {
    // Bits rounded up to whole words: 0x1ffff has 17 bits and needs 2 words. mpz_sizeinbase gives
    // 1 for zero, so zero still gets a one-word record.
    const size_t words = (mpz_sizeinbase(v, 2) + 15) / 16;
    BigInt r;
    // The spare words rely on BigInt_Init returning zeroed words;
    // RecordsGrowButNeverShrinkAndWipeOnRequest checks that IsZero holds right after Init.
    EXPECT_EQ(BigInt_Init(&r, static_cast<uint32_t>(words) + spare), 0);
    size_t written = 0;
    // Export runs only for a nonzero value; a zero keeps the words Init cleared.
    if (Sgn(v) != 0) mpz_export(r.words, &written, -1, sizeof(uint16_t), 0, 0, v);
    // The sign lives only in the flag; the exported words are the magnitude.
    r.negative = Sgn(v) < 0 ? 1 : 0;
    return r;
}

BigInt FromHexText(const char* hex) {
    Mpz v;
    mpz_set_str(v, hex, 16);
    return FromMpz(v);
}

// The record size comes from BigInt_SetInt; SetIntClearsEveryWord shows that a negative value gets
// the flag and its magnitude in the words.
BigInt Small(int32_t v) {
    BigInt r;
    EXPECT_EQ(BigInt_SetInt(&r, v), 0);
    return r;
}

#define EXPECT_SAME(bigint, mpz) EXPECT_EQ(Str(bigint), Str(mpz))

// ---- Operands of the hard shapes ----

enum class Shape { Random, AllOnes, TopWordOne, Zero, One, Sparse };

// Holds one mt19937_64, so each test's seed fixes the whole sequence of operands, and a failing
// case repeats on every run.
class Operands {
public:
    explicit Operands(uint64_t seed) : rng_(seed) {}

    // Plain modulo of a 64-bit draw; n must not be 0.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    // 1 .. max words, most of them short so that thousands of cases stay fast.
    uint32_t Length(uint32_t max) { return Below(4) == 0 ? 1 + Below(max) : 1 + Below(std::min(max, 24u)); }

    // Fills words with random words, then lets the shape override them. Random sets bit 0 of the
    // top word, so the value is exactly words long. AllOnes gives 65536^words - 1, the
    // carry-heaviest value. TopWordOne gives a top word of 1. Zero ignores the length. Sparse
    // keeps only the top bit and one random low bit.
    void Make(mpz_ptr out, uint32_t words, Shape shape, bool maybeNegative) {
        std::vector<uint16_t> w(words);
        for (auto& x : w) x = static_cast<uint16_t>(rng_());
        switch (shape) {
            case Shape::Random:
                w.back() |= 1;
                break;
            case Shape::AllOnes:
                std::fill(w.begin(), w.end(), 0xFFFF);
                break;
            case Shape::TopWordOne:
                w.back() = 1;
                break;
            case Shape::Zero:
                std::fill(w.begin(), w.end(), 0);
                break;
            case Shape::One:
                std::fill(w.begin(), w.end(), 0);
                w[0] = 1;
                break;
            case Shape::Sparse:
                std::fill(w.begin(), w.end(), 0);
                w.back() = 0x8000;
                w[Below(words)] |= 1;
                break;
        }
        // Imported least significant word first, the same layout as BigInt.
        mpz_import(out, words, -1, sizeof(uint16_t), 0, 0, w.data());
        // The extra draw for the sign happens only when maybeNegative is true, so flipping that
        // flag shifts every later operand of the stream.
        if (maybeNegative && Below(2) == 0) mpz_neg(out, out);
    }

    // Random appears three times among eight entries, so about 3 operands in 8 are random and the
    // rest are edge shapes.
    Shape AnyShape() {
        static const Shape kShapes[] = {Shape::Random,     Shape::Random, Shape::Random, Shape::AllOnes,
                                        Shape::TopWordOne, Shape::Zero,   Shape::One,    Shape::Sparse};
        return kShapes[Below(8)];
    }

    // Combines a length, usually short, with a shape drawn from the weighted table.
    void Any(mpz_ptr out, uint32_t maxWords, bool maybeNegative) {
        Make(out, Length(maxWords), AnyShape(), maybeNegative);
    }

private:
    // Shared by every helper, so the order of calls decides the operands.
    std::mt19937_64 rng_;
};

// The number of random cases per loop; some tests run half of it.
constexpr int kCases = 2000;

// ---- Records, housekeeping, queries ----

TEST(BigInt, RecordsGrowButNeverShrinkAndWipeOnRequest) {
    // A default record is empty, with count 0, and still counts as zero.
    BigInt r;
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(BigInt_IsZero(r), 1);
    ASSERT_EQ(BigInt_Init(&r, 3), 0);
    EXPECT_EQ(r.count, 3u);
    EXPECT_EQ(BigInt_IsZero(r), 1);
    r.words[0] = 7;
    r.words[2] = 9;
    // Grow keeps the value and adds zero words: words 7, 0, 9 read as hex 0009 0000 0007, which
    // prints as "900000007".
    ASSERT_EQ(BigInt_Grow(&r, 5), 0);
    EXPECT_EQ(r.count, 5u);
    EXPECT_EQ(Str(r), "900000007");
    // Truncating to 2 words drops the word holding 9 and leaves 7.
    ASSERT_EQ(BigInt_Truncate(&r, 2), 0);
    EXPECT_EQ(r.count, 2u);
    EXPECT_EQ(Str(r), "7");
    // Copying a short value into a longer record keeps its size and clears the words above.
    BigInt big = FromHexText("123456789abcdef0123");
    BigInt small = Small(-5);
    ASSERT_EQ(BigInt_Copy(small, &big), 0);
    EXPECT_EQ(big.count, 5u);
    EXPECT_EQ(Str(big), "-5");
    // The reverse copy grows the short record to fit the longer value.
    ASSERT_EQ(BigInt_Copy(FromHexText("10000000000000000000000"), &small), 0);
    EXPECT_EQ(Str(small), "10000000000000000000000");
    BigInt_Swap(&big, &small);
    EXPECT_EQ(Str(big), "10000000000000000000000");
    EXPECT_EQ(Str(small), "-5");
    // Wipe zeroes the words but leaves the flag, as the next check shows.
    EXPECT_EQ(BigInt_Wipe(&small), 0);
    EXPECT_EQ(BigInt_IsZero(small), 1);
    EXPECT_EQ(small.negative, 1);  // the sign is left to the caller
    // A null record is reported with an error code rather than dereferenced.
    EXPECT_EQ(BigInt_Wipe(nullptr), kBigIntNullPointer);
    // Free releases the words and leaves an empty record behind.
    BigInt_Free(&big);
    EXPECT_EQ(big.words, nullptr);
    EXPECT_EQ(big.count, 0u);
}

TEST(BigInt, SetIntClearsEveryWord) {
    struct Case {
        int32_t v;
        const char* hex;
    };
    // 70000 is 0x11170, and the magnitude of INT32_MIN, 0x80000000, needs two words, so these
    // cases cross a word boundary.
    const Case cases[] = {{0, "0"},
                          {1, "1"},
                          {65535, "ffff"},
                          {65536, "10000"},
                          {-70000, "-11170"},
                          {INT32_MIN, "-80000000"},
                          {INT32_MAX, "7fffffff"}};
    for (const Case& c : cases) {
        // 24 hex digits fill all six words with 0xFFFF, so any word SetInt forgets to clear shows
        // up in Str, and count must stay 6.
        BigInt r = FromHexText("-ffffffffffffffffffffffff");
        r.negative = 1;
        ASSERT_EQ(BigInt_SetInt(&r, c.v), 0);
        EXPECT_EQ(Str(r), c.hex) << c.v;
        EXPECT_EQ(r.count, 6u);
        EXPECT_EQ(r.negative, c.v < 0 ? 1 : 0);
    }
    // Into an empty record, -65537 has magnitude 0x10001 and needs exactly two words, 1 and 1.
    BigInt empty;
    ASSERT_EQ(BigInt_SetInt(&empty, -65537), 0);
    EXPECT_EQ(empty.count, 2u);
    EXPECT_EQ(empty.words[0], 1);
    EXPECT_EQ(empty.words[1], 1);
    EXPECT_EQ(empty.negative, 1);
}

TEST(BigInt, QueriesLookAtSignificantWordsOnly) {
    BigInt a = FromHexText("1ffff");
    // The value still has 2 significant words but now sits in 6 words, so AllocatedBits is 6 * 16
    // = 96.
    ASSERT_EQ(BigInt_Grow(&a, 6), 0);
    EXPECT_EQ(BigInt_WordLength(a.words, a.count), 2u);
    EXPECT_EQ(BigInt_BitLength(a), 17u);
    EXPECT_EQ(BigInt_AllocatedBits(a), 96u);
    EXPECT_EQ(BigInt_TestBit(a, 16), 1);
    EXPECT_EQ(BigInt_TestBit(a, 17), 0);
    // A bit far past the record reads as 0 instead of reaching past the words.
    EXPECT_EQ(BigInt_TestBit(a, 5000), 0);
    BigInt one = Small(1);
    ASSERT_EQ(BigInt_Grow(&one, 4), 0);
    EXPECT_EQ(BigInt_IsOne(one), 1);
    EXPECT_EQ(BigInt_IsOne(Small(-1)), 1);  // magnitudes
    EXPECT_EQ(BigInt_IsOne(FromHexText("10001")), 0);
    EXPECT_EQ(BigInt_IsOne(BigInt()), 0);
    EXPECT_EQ(BigInt_BitLength(BigInt()), 0u);
    EXPECT_EQ(BigInt_WordLength(nullptr, 0), 0u);
    // CeilDiv(UINT32_MAX, 2) = 0x80000000 shows the rounding does not overflow at the top of the
    // range.
    EXPECT_EQ(CeilDiv(7, 2), 4u);
    EXPECT_EQ(CeilDiv(8, 2), 4u);
    EXPECT_EQ(CeilDiv(UINT32_MAX, 2), 0x80000000u);

    // Each side gets 0 to 2 spare words, so comparisons must ignore high zero words. Compare and
    // Equal act on magnitudes, matching mpz_cmpabs reduced to -1, 0 or 1.
    Operands ops(1);
    for (int i = 0; i < kCases; ++i) {
        Mpz x, y;
        ops.Any(x, 40, true);
        // Every third case compares a value with itself, often in records of different sizes.
        if (i % 3 == 0)
            mpz_set(y, x);
        else
            ops.Any(y, 40, true);
        BigInt u = FromMpz(x, ops.Below(3)), v = FromMpz(y, ops.Below(3));
        EXPECT_EQ(BigInt_Compare(u, v), (mpz_cmpabs(x, y) > 0) - (mpz_cmpabs(x, y) < 0));
        EXPECT_EQ(BigInt_Equal(u, v), mpz_cmpabs(x, y) == 0 ? 1 : 0);
        EXPECT_EQ(BigInt_BitLength(u), Sgn(x) == 0 ? 0u : mpz_sizeinbase(x, 2));
        EXPECT_EQ(BigInt_IsZero(u), Sgn(x) == 0 ? 1 : 0);
        // The bit index can run up to 20 bits past the record, so reads beyond it are covered.
        const uint32_t bit = ops.Below(16 * u.count + 20);
        Mpz magnitude;
        mpz_abs(magnitude, x);
        EXPECT_EQ(BigInt_TestBit(u, bit), mpz_tstbit(magnitude, bit));
    }
}

// ---- Bits and shifts ----

TEST(BigInt, ShiftsAndBitsAgreeWithGmp) {
    Operands ops(2);
    for (int i = 0; i < kCases; ++i) {
        Mpz x, want;
        ops.Any(x, 60, false);
        // k reaches 1119 bits, beyond the 60 words an operand may have, so shifts can move the
        // whole value out.
        const uint32_t k = ops.Below(16 * 70);
        const BigInt a = FromMpz(x, ops.Below(3));

        BigInt r;
        ASSERT_EQ(BigInt_Copy(a, &r), 0);
        ASSERT_EQ(BigInt_ShiftLeft(&r, k), 0);
        mpz_mul_2exp(want, x, k);
        EXPECT_SAME(r, want);

        ASSERT_EQ(BigInt_Copy(a, &r), 0);
        // A right shift truncates, like mpz_tdiv_q_2exp on a nonnegative value.
        BigInt_ShiftRight(&r, k);
        mpz_tdiv_q_2exp(want, x, k);
        EXPECT_SAME(r, want);

        ASSERT_EQ(BigInt_Copy(a, &r), 0);
        ASSERT_EQ(BigInt_ShiftWordsLeft(&r, k / 16), 0);
        mpz_mul_2exp(want, x, 16 * (k / 16));
        EXPECT_SAME(r, want);

        ASSERT_EQ(BigInt_Copy(a, &r), 0);
        BigInt_ShiftWordsRight(&r, k / 16);
        mpz_tdiv_q_2exp(want, x, 16 * (k / 16));
        EXPECT_SAME(r, want);

        BigInt low;
        // low starts as a copy of a, so stale words above the kept bits would show up; the count
        // check below requires LowBits to trim its result to significant words.
        ASSERT_EQ(BigInt_Copy(a, &low), 0);
        ASSERT_EQ(BigInt_LowBits(a, k, &low), 0);
        mpz_tdiv_r_2exp(want, x, k);
        EXPECT_SAME(low, want);
        EXPECT_EQ(low.count, BigInt_WordLength(low.words, low.count));

        ASSERT_EQ(BigInt_Copy(a, &r), 0);
        // When k lies past the record, SetBit has to grow it.
        ASSERT_EQ(BigInt_SetBit(&r, k), 0);
        mpz_set(want, x);
        mpz_setbit(want, k);
        EXPECT_SAME(r, want);
        BigInt_ClearBit(&r, k);
        mpz_clrbit(want, k);
        EXPECT_SAME(r, want);
    }
    BigInt empty;
    BigInt_ClearBit(&empty, 100);  // beyond the record: nothing to clear
    EXPECT_EQ(empty.count, 0u);
}

// ---- Addition, subtraction, multiplication ----

TEST(BigInt, SignedArithmeticAgreesWithGmp) {
    // One entry per signed operation, pairing our function with the GMP function of the same
    // shape.
    struct Op {
        const char* name;
        int (*ours)(const BigInt&, const BigInt&, BigInt*);
        void (*gmp)(mpz_ptr, mpz_srcptr, mpz_srcptr);
    };
    const Op table[] = {{"add", BigInt_Add, mpz_add}, {"sub", BigInt_Sub, mpz_sub}, {"mul", BigInt_Mul, mpz_mul}};
    Operands ops(3);
    for (const Op& op : table) {
        for (int i = 0; i < kCases; ++i) {
            Mpz x, y, want;
            ops.Any(x, 300, true);
            // Case y = x makes sub cancel and y = -x makes add cancel, which tests the sign of a
            // zero result.
            if (i % 5 == 0)
                mpz_set(y, x);
            else if (i % 5 == 1)
                mpz_neg(y, x);
            else
                ops.Any(y, 300, true);
            op.gmp(want, x, y);
            // The result starts as -3, so a stale sign or stale words would show in the output.
            BigInt a = FromMpz(x, ops.Below(2)), b = FromMpz(y, ops.Below(2)), r = Small(-3);
            ASSERT_EQ(op.ours(a, b, &r), 0);
            EXPECT_SAME(r, want) << op.name << " " << Str(x) << " " << Str(y);
            // A zero result must not keep a negative flag.
            if (Sgn(want) == 0) EXPECT_EQ(r.negative, 0) << op.name;
            // The result may be either operand.
            ASSERT_EQ(op.ours(a, b, &a), 0);
            EXPECT_SAME(a, want) << op.name << " into the first operand";
            // Here both operands and the output are the same record.
            ASSERT_EQ(op.ours(b, b, &b), 0);
            op.gmp(want, y, y);
            EXPECT_SAME(b, want) << op.name << " of an operand with itself";
        }
    }
}

TEST(BigInt, MagnitudeArithmeticIgnoresSigns) {
    Operands ops(4);
    for (int i = 0; i < kCases; ++i) {
        Mpz x, y, want;
        ops.Any(x, 100, true);
        ops.Any(y, 100, true);
        // Swapped so |x| >= |y|, which SubMagnitude needs; the operand signs stay random and must
        // not matter.
        if (mpz_cmpabs(x, y) < 0) mpz_swap(x, y);
        BigInt a = FromMpz(x), b = FromMpz(y), r;
        ASSERT_EQ(BigInt_AddMagnitude(a, b, &r), 0);
        mpz_abs(x, x);
        mpz_abs(y, y);
        mpz_add(want, x, y);
        EXPECT_SAME(r, want);
        ASSERT_EQ(BigInt_SubMagnitude(a, b, &r), 0);
        mpz_sub(want, x, y);
        EXPECT_SAME(r, want);
        // Every seventh multiplier is 0xFFFF, the largest word, giving the most carries.
        const uint16_t w = static_cast<uint16_t>(i % 7 == 0 ? 0xFFFF : ops.Below(65536));
        // The word product is written back into its own operand.
        ASSERT_EQ(BigInt_MulWord(a, w, &a), 0);
        mpz_mul_ui(want, x, w);
        EXPECT_SAME(a, want);
    }
}

TEST(BigInt, IncrementsAndDecrementCarryAcrossWords) {
    struct Case {
        const char* start;
        int (*op)(BigInt*);
        const char* want;
        int rc;
    };
    // ffffffff plus 2 carries through two words into a third; 0x1000000000000 minus 1 borrows
    // through three zero words. Decrementing 0 gives an error and keeps 0, and -10000 becomes
    // -ffff, so Decrement works on the magnitude.
    const Case cases[] = {
        {"ffff", BigInt_Increment, "10000", 0},   {"ffffffff", BigInt_AddTwo, "100000001", 0},
        {"0", BigInt_Increment, "1", 0},          {"0", BigInt_AddTwo, "2", 0},
        {"10000", BigInt_Decrement, "ffff", 0},   {"1000000000000", BigInt_Decrement, "ffffffffffff", 0},
        {"1", BigInt_Decrement, "0", 0},          {"0", BigInt_Decrement, "0", kBigIntDecrementZero},
        {"-10000", BigInt_Decrement, "-ffff", 0},
    };
    for (const Case& c : cases) {
        BigInt r = FromHexText(c.start);
        EXPECT_EQ(c.op(&r), c.rc) << c.start;
        EXPECT_EQ(Str(r), c.want) << c.start;
    }
    // Incrementing an empty record has to grow it to one word.
    BigInt empty;
    EXPECT_EQ(BigInt_Increment(&empty), 0);
    EXPECT_EQ(Str(empty), "1");
    BigInt r;
    // 0x100000000 - 1 borrows through both zero low words and gives ffffffff.
    EXPECT_EQ(BigInt_CopyMinusOne(FromHexText("100000000"), &r), 0);
    EXPECT_EQ(Str(r), "ffffffff");
    // An empty record is zero, so it is refused with the decrement error.
    EXPECT_EQ(BigInt_CopyMinusOne(BigInt(), &r), kBigIntDecrementZero);
}

// ---- Division ----

// Checks q and r against GMP and the identity x = q y + r, 0 <= r < y.
void ExpectDivision(mpz_srcptr x, mpz_srcptr y, uint32_t spare) {
    // The divisor always has at least one spare word; DivModCodes shows a one-word divisor record
    // refused when the dividend is larger. The quotient and remainder start as 77 and -77, so
    // stale state shows. Besides matching GMP, r < y is checked and x = q y + r is rebuilt with
    // the library's own Mul and Add.
    Mpz q, r, back;
    mpz_tdiv_qr(q, r, x, y);
    BigInt a = FromMpz(x, spare), b = FromMpz(y, 1 + spare), bq = Small(77), br = Small(-77);
    ASSERT_EQ(BigInt_DivMod(a, b, &bq, &br), 0) << Str(x) << " / " << Str(y);
    EXPECT_SAME(bq, q) << Str(x) << " / " << Str(y);
    EXPECT_SAME(br, r) << Str(x) << " / " << Str(y);
    EXPECT_LT(BigInt_Compare(br, b), 0);
    BigInt qy;
    ASSERT_EQ(BigInt_Mul(bq, b, &qy), 0);
    ASSERT_EQ(BigInt_Add(qy, br, &qy), 0);
    EXPECT_EQ(BigInt_Equal(qy, a), 1);
}

TEST(BigInt, DivModAgreesWithGmp) {
    Operands ops(5);
    for (int i = 0; i < kCases; ++i) {
        Mpz x, y;
        ops.Any(x, 300, false);
        // Odd cases limit divisors to 12 words, so short divisors are used against long dividends.
        ops.Any(y, i % 2 == 0 ? 300 : 12, false);
        // A zero divisor is replaced with 1 to 100, since division by zero is checked separately.
        if (Sgn(y) == 0) mpz_set_ui(y, 1 + ops.Below(100));
        // Exact multiples must give remainder 0; the i % 11 case that follows sets x = y, giving
        // quotient 1.
        if (i % 4 == 0) mpz_mul(x, x, y);  // exact multiples
        if (i % 11 == 0) mpz_set(x, y);
        ExpectDivision(x, y, ops.Below(2));
    }
}

TEST(BigInt, DivModHardDivisors) {
    // Many-correction shapes: 65536^k - 1 over 65535 and over 65536^j - 1, and divisors whose top word is 1.
    for (uint32_t k = 2; k <= 40; k += 3) {
        Mpz x, y;
        // x = 65536^k - 1 is k words of 0xFFFF.
        mpz_ui_pow_ui(x, 65536, k);
        mpz_sub_ui(x, x, 1);
        mpz_set_ui(y, 65535);
        ExpectDivision(x, y, 0);
        for (uint32_t j = 2; j <= k; j += 5) {
            mpz_ui_pow_ui(y, 65536, j);
            mpz_sub_ui(y, y, 1);
            ExpectDivision(x, y, 0);
            // 65536^(j-1) + 0x1234 has a top word of 1 with a small value below it.
            mpz_ui_pow_ui(y, 65536, j - 1);
            mpz_add_ui(y, y, 0x1234);
            ExpectDivision(x, y, 0);
            mpz_setbit(y, 16 * (j - 1) - 1);  // top word 1 with a full word below
            ExpectDivision(x, y, 1);
        }
    }
}

TEST(BigInt, DivModCodes) {
    BigInt q, r;
    BigInt x = FromHexText("123456789"), zero, oneWord = Small(7);
    // The value 7 is cut down to a one-word record, the shape refused as a divisor of a larger
    // value.
    ASSERT_EQ(BigInt_Truncate(&oneWord, 1), 0);
    EXPECT_EQ(BigInt_DivMod(x, zero, &q, &r), kBigIntDivisionByZero);
    EXPECT_EQ(BigInt_DivMod(x, oneWord, &q, &r), kBigIntDivisorTooShort);
    EXPECT_EQ(BigInt_Mod(x, oneWord, &r), kBigIntDivisorTooShort);
    EXPECT_EQ(BigInt_Mod(x, zero, &r), kBigIntDivisionByZero);
    // A smaller dividend needs no test of the divisor's record.
    BigInt five = Small(5), qq = Small(9);
    ASSERT_EQ(BigInt_Truncate(&five, 1), 0);
    ASSERT_EQ(BigInt_DivMod(five, oneWord, &qq, &r), 0);
    EXPECT_EQ(Str(qq), "0");
    EXPECT_EQ(Str(r), "5");
    // A one-word value in a wider record divides.
    ASSERT_EQ(BigInt_DivMod(x, Small(7), &q, &r), 0);
    EXPECT_EQ(Str(q), "299c335c");
    EXPECT_EQ(Str(r), "5");
}

// Mod returns a value in [0, m) for negative inputs too, like mpz_mod: -1 maps to m - 1, and
// negative multiples of m map to 0.
TEST(BigInt, ModAgreesWithGmpForNegativeValues) {
    const BigInt m = FromHexText("1000000000000000f");
    struct Case {
        const char* a;
        const char* want;
    };
    const Case cases[] = {{"-1000000000000000f", "0"}, {"-2000000000000001e", "0"}, {"-1", "1000000000000000e"}};
    for (const Case& c : cases) {
        BigInt r;
        ASSERT_EQ(BigInt_Mod(FromHexText(c.a), m, &r), 0);
        EXPECT_EQ(Str(r), c.want) << c.a;
        EXPECT_EQ(r.negative, 0);
    }
    Operands ops(6);
    for (int i = 0; i < kCases; ++i) {
        Mpz x, y, want;
        ops.Any(x, 200, true);
        ops.Any(y, 50, false);
        if (Sgn(y) == 0) mpz_set_ui(y, 3);
        mpz_mod(want, x, y);
        BigInt a = FromMpz(x), b = FromMpz(y, 1);
        // The remainder overwrites the dividend's own record.
        ASSERT_EQ(BigInt_Mod(a, b, &a), 0);
        EXPECT_SAME(a, want);
    }
}

TEST(BigInt, ModWordGivesTheTrueRemainder) {
    Operands ops(7);
    // Fixed divisors include 1, 65535 and 59359, alternating with random ones from 1 to 65535;
    // every third dividend is all ones.
    const uint16_t divisors[] = {1, 2, 3, 32771, 59359, 65535, 65521};
    for (int i = 0; i < kCases; ++i) {
        Mpz x;
        ops.Make(x, ops.Length(300), i % 3 == 0 ? Shape::AllOnes : ops.AnyShape(), false);
        const uint16_t d = i % 2 == 0 ? divisors[i / 2 % 7] : static_cast<uint16_t>(1 + ops.Below(65535));
        const BigInt a = FromMpz(x, ops.Below(2));
        uint16_t out = 0;
        ASSERT_EQ(BigInt_ModWord(a.words, a.count, d, &out), 0);
        // For a nonnegative x, mpz_fdiv_ui gives the ordinary remainder.
        EXPECT_EQ(out, mpz_fdiv_ui(x, d)) << Str(x) << " mod " << d;
    }
    uint16_t out;
    // An empty word array has remainder 0, but a zero divisor is still refused.
    EXPECT_EQ(BigInt_ModWord(nullptr, 0, 7, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(BigInt_ModWord(nullptr, 0, 0, &out), kBigIntDivisionByZero);
}

// ---- Gcd family ----

TEST(BigInt, GcdAgreesWithGmp) {
    Operands ops(8);
    for (int i = 0; i < kCases; ++i) {
        Mpz x, y, common, want;
        ops.Any(x, i % 10 == 0 ? 300 : 60, true);
        ops.Any(y, i % 10 == 0 ? 300 : 60, true);
        // Every third pair is multiplied by a common factor of up to 30 words, so the gcd is large
        // rather than usually 1.
        if (i % 3 == 0) {  // a large common factor
            ops.Any(common, 30, false);
            mpz_mul(x, x, common);
            mpz_mul(y, y, common);
        }
        // mpz_gcd is nonnegative whatever the signs, and so must our result be.
        mpz_gcd(want, x, y);
        BigInt a = FromMpz(x, ops.Below(2)), b = FromMpz(y), g;
        ASSERT_EQ(BigInt_Gcd(a, b, &g), 0);
        EXPECT_SAME(g, want) << Str(x) << " " << Str(y);
        // The gcd overwrites the second operand.
        ASSERT_EQ(BigInt_Gcd(a, b, &b), 0);
        EXPECT_SAME(b, want);
    }
    // 65536^3 + 1 and 65536^2 are coprime.
    BigInt g;
    ASSERT_EQ(BigInt_Gcd(FromHexText("1000000000001"), FromHexText("100000000"), &g), 0);
    EXPECT_EQ(Str(g), "1");
}

TEST(BigInt, ExtendedGcdSatisfiesBezout) {
    Operands ops(9);
    for (int i = 0; i < kCases / 2; ++i) {
        Mpz x, y, want, check, t;
        ops.Any(x, i % 10 == 0 ? 150 : 30, true);
        ops.Any(y, i % 10 == 0 ? 150 : 30, true);
        // The Bezout coefficients are not unique, so only x s + y u = g is checked with GMP, not
        // the values of s and u.
        mpz_gcd(want, x, y);
        BigInt a = FromMpz(x), b = FromMpz(y), g, s, u;
        ASSERT_EQ(BigInt_ExtendedGcd(a, b, &g, &s, &u), 0);
        EXPECT_SAME(g, want);
        Mpz ms, mu;
        ToMpz(s, ms);
        ToMpz(u, mu);
        mpz_mul(check, x, ms);
        mpz_mul(t, y, mu);
        mpz_add(check, check, t);
        EXPECT_EQ(mpz_cmp(check, want), 0) << Str(x) << " " << Str(y);
    }
}

TEST(BigInt, ModInverseAgreesWithGmp) {
    BigInt r;
    // gcd(3, 6) = 3, so there is no inverse; 3 * 5 = 15 = 1 mod 7; and -3 * 2 = -6 = 1 mod 7, so a
    // negative input still yields a nonnegative inverse.
    EXPECT_EQ(BigInt_ModInverse(Small(3), Small(6), &r), kBigIntNotInvertible);
    ASSERT_EQ(BigInt_ModInverse(Small(3), Small(7), &r), 0);
    EXPECT_EQ(Str(r), "5");
    EXPECT_EQ(BigInt_ModInverse(Small(3), BigInt(), &r), kBigIntDivisionByZero);
    ASSERT_EQ(BigInt_ModInverse(Small(-3), Small(7), &r), 0);
    EXPECT_EQ(Str(r), "2");
    Operands ops(10);
    for (int i = 0; i < kCases; ++i) {
        Mpz x, m, want;
        ops.Any(x, 70, true);
        ops.Any(m, 70, false);
        // Moduli below 2 are replaced with 65537.
        if (mpz_cmp_ui(m.v, 2) < 0) mpz_set_ui(m, 65537);
        BigInt a = FromMpz(x), mod = FromMpz(m, 1);
        // The inverse overwrites a, so the product check below rebuilds x with FromMpz.
        const int rc = BigInt_ModInverse(a, mod, &a);
        // mpz_invert returns 0 when no inverse exists, and then our code must be
        // kBigIntNotInvertible.
        if (mpz_invert(want, x, m) == 0) {
            EXPECT_EQ(rc, kBigIntNotInvertible) << Str(x) << " " << Str(m);
            continue;
        }
        ASSERT_EQ(rc, 0);
        EXPECT_SAME(a, want);
        // a^-1 a = 1 mod m.
        BigInt prod, one;
        ASSERT_EQ(BigInt_Mul(a, FromMpz(x), &prod), 0);
        ASSERT_EQ(BigInt_Mod(prod, mod, &one), 0);
        EXPECT_EQ(BigInt_IsOne(one), 1);
    }
}

// ---- Barrett and Montgomery ----

TEST(BigInt, BarrettReduceAgreesWithGmp) {
    Operands ops(11);
    for (int i = 0; i < kCases; ++i) {
        Mpz m, x, want, power;
        ops.Any(m, 40, false);
        if (Sgn(m) == 0) mpz_set_ui(m, 1);
        // k is the word length of m; the factor must equal floor(65536^(2k) / m), which GMP
        // computes from the power.
        const uint32_t k = static_cast<uint32_t>((mpz_sizeinbase(m, 2) + 15) / 16);
        // Up to 2k + 1 words, the longest input accepted.
        ops.Make(x, 1 + ops.Below(2 * k + 1), ops.AnyShape(), false);
        if (i % 7 == 0) mpz_mul_ui(x, m, ops.Below(65536));  // exact multiples give 0
        mpz_mod(want, x, m);
        // The modulus may carry a spare word, so the reduction must go by k, not by the record's
        // count.
        const BigInt mod = FromMpz(m, ops.Below(2));
        BigInt mu, r;
        ASSERT_EQ(BigInt_BarrettFactor(mod, k, &mu), 0);
        mpz_ui_pow_ui(power, 65536, 2 * k);
        mpz_fdiv_q(power, power, m);
        EXPECT_SAME(mu, power);
        ASSERT_EQ(BigInt_BarrettReduce(FromMpz(x), mod, mu, &r), 0);
        EXPECT_SAME(r, want) << Str(x) << " mod " << Str(m);
    }
}

TEST(BigInt, BarrettReduceRefusesLongInputs) {
    // 641 divides 2^32 + 1, so floor(2^32 / 641) is as inexact as it gets: 2k + 1 words still reduce.
    const BigInt m = Small(641);
    BigInt mu, r;
    ASSERT_EQ(BigInt_BarrettFactor(m, 1, &mu), 0);
    // 0xffffffffffff has 48 bits, 3 words = 2k + 1 for k = 1, and is still accepted.
    ASSERT_EQ(BigInt_BarrettReduce(FromHexText("ffffffffffff"), m, mu, &r), 0);
    EXPECT_EQ(Str(r), "1e6");  // (2^48 - 1) mod 641
    // 0x1000000000000 has 49 bits and needs 4 words, one more than 2k + 1, so it is refused.
    EXPECT_EQ(BigInt_BarrettReduce(FromHexText("1000000000000"), m, mu, &r), kBigIntBarrettTooLong);
    // An empty modulus also gets the length code, not a division error.
    EXPECT_EQ(BigInt_BarrettReduce(Small(5), BigInt(), mu, &r), kBigIntBarrettTooLong);
    EXPECT_EQ(BigInt_BarrettFactor(BigInt(), 1, &mu), kBigIntDivisionByZero);
}

TEST(BigInt, MontgomeryFactorAndProduct) {
    // Only odd words are tried, since an even word has no inverse mod 65536.
    for (uint32_t m0 = 1; m0 < 65536; m0 += 2) {
        const uint16_t mp = BigInt_MontgomeryFactor(static_cast<uint16_t>(m0));
        ASSERT_EQ(static_cast<uint16_t>(m0 * mp), 0xFFFF) << m0;  // m0 m' = -1 mod 65536
    }
    Operands ops(12);
    for (int i = 0; i < kCases; ++i) {
        Mpz m, x, y, want, rinv;
        ops.Any(m, 40, false);
        // Setting bit 0 makes the modulus odd, and operands are then reduced below it.
        mpz_setbit(m, 0);
        ops.Any(x, 40, false);
        ops.Any(y, 40, false);
        mpz_mod(x, x, m);
        mpz_mod(y, y, m);
        const uint32_t n = static_cast<uint32_t>((mpz_sizeinbase(m, 2) + 15) / 16);
        // rinv = 65536^-n mod m, so the expected product is x y R^-1 mod m with R = 65536^n and n
        // the modulus's word length.
        mpz_ui_pow_ui(rinv, 65536, n);
        mpz_invert(rinv, rinv, m);
        mpz_mul(want, x, y);
        mpz_mul(want, want, rinv);
        mpz_mod(want, want, m);
        const BigInt mod = FromMpz(m, 1);
        BigInt a = FromMpz(x);
        // The factor is taken from the modulus's lowest word, and the result overwrites the first
        // operand.
        ASSERT_EQ(BigInt_MontgomeryMul(a, FromMpz(y), mod, BigInt_MontgomeryFactor(mod.words[0]), &a), 0);
        EXPECT_SAME(a, want);
    }
}

// ---- Exponentiation ----

using PowFn = int (*)(const BigInt&, const BigInt&, const BigInt&, BigInt*);
// Every exponentiation case is run through both routines.
const PowFn kPowers[] = {BigInt_ModExp, BigInt_ModExp2};

// Runs both exponentiations on x^e mod m (e in a record with `spare` zero words) against mpz_powm.
void ExpectPower(mpz_srcptr x, mpz_srcptr e, mpz_srcptr m, uint32_t spare) {
    Mpz want;
    mpz_powm(want, x, e, m);
    for (PowFn pow : kPowers) {
        // Starts at -9, so a stale sign or word would show.
        BigInt r = Small(-9);
        ASSERT_EQ(pow(FromMpz(x), FromMpz(e, spare), FromMpz(m), &r), 0);
        EXPECT_SAME(r, want) << (pow == BigInt_ModExp ? "ModExp " : "ModExp2 ") << Str(x) << " ^ " << Str(e) << " mod "
                             << Str(m);
    }
}

TEST(BigInt, PowerAgreesWithGmpForOddAndEvenModuli) {
    Operands ops(13);
    for (int i = 0; i < kCases / 2; ++i) {
        Mpz x, e, m;
        ops.Any(m, 24, false);
        if (Sgn(m) == 0) mpz_set_ui(m, 2);
        // Two cases in three force an odd modulus; every third may stay even, and a zero modulus
        // becomes 2.
        if (i % 3 != 0) mpz_setbit(m, 0);
        ops.Any(e, 12, false);
        ops.Any(x, 24, false);
        // One base in five stays unreduced and can exceed m; exponents carry 0 to 2 spare words.
        if (i % 5 != 0) mpz_mod(x, x, m);  // mostly reduced bases, a few larger than m
        ExpectPower(x, e, m, ops.Below(3));
    }
}

// The modular product behind the exponentiations, on its own: odd and even moduli up to RSA sizes,
// operands below and above m; the result spans m's words whatever its value.
TEST(BigInt, ModMulAgreesWithGmp) {
    Operands ops(14);
    for (int i = 0; i < kCases / 2; ++i) {
        Mpz a, b, m, want;
        // One case in ten uses a modulus of up to 256 words, 4096 bits; moduli below 2 become 3.
        ops.Any(m, i % 10 == 0 ? 256 : 24, false);
        if (mpz_cmp_ui(m.v, 2) < 0) mpz_set_ui(m, 3);
        if (i % 3 != 0) mpz_setbit(m, 0);
        ops.Any(a, 24, false);
        ops.Any(b, 24, false);
        if (i % 5 != 0) mpz_mod(a, a, m);
        mpz_mul(want, a, b);
        mpz_mod(want, want, m);
        BigInt x = FromMpz(a);
        ASSERT_EQ(BigInt_ModMul(x, FromMpz(b), FromMpz(m), &x), 0);
        EXPECT_SAME(x, want);
        // The result record must span at least as many words as the modulus's value.
        EXPECT_GE(x.count, (mpz_sizeinbase(m, 2) + 15) / 16);
    }
    BigInt r;
    EXPECT_EQ(BigInt_ModMul(Small(3), Small(4), BigInt(), &r), kBigIntZeroModulus);
}

TEST(BigInt, PowerWithFullSizeRsaModuli) {
    Operands ops(14);
    for (uint32_t bits : {1024u, 2048u, 4096u}) {
        Mpz x, e, m;
        // Setting the top bit gives the modulus exactly `bits` bits, and bit 0 makes it odd.
        ops.Make(m, bits / 16, Shape::Random, false);
        mpz_setbit(m, bits - 1);
        mpz_setbit(m, 0);
        ops.Make(e, bits / 16, Shape::Random, false);
        ops.Make(x, bits / 16, Shape::Random, false);
        mpz_mod(x, x, m);
        ExpectPower(x, e, m, 0);
        // A result with zero top words still spans the modulus's words.
        BigInt r;
        // 1^e mod m = 1, yet the record must still be bits / 16 words long.
        ASSERT_EQ(BigInt_ModExp2(Small(1), FromMpz(e), FromMpz(m), &r), 0);
        EXPECT_EQ(r.count, bits / 16);
    }
}

TEST(BigInt, PowerSpecialCases) {
    struct Case {
        const char* x;
        const char* e;
        const char* m;
        const char* want;
    };
    // e = 0 gives 1 except modulo 1, which gives 0. 0xffffffff = 0xffff * 0x10001, so its square
    // mod 0xffff is 0, and any power of 3 is 1 mod 2.
    const Case cases[] = {
        {"1234", "0", "10001", "1"},    {"1234", "0", "10000", "1"},    {"1234", "0", "1", "0"},
        {"1234", "1", "10001", "1234"}, {"1234", "1", "10000", "1234"}, {"0", "55", "10001", "0"},
        {"0", "55", "10000", "0"},      {"1", "ffffff", "10001", "1"},  {"1", "ffffff", "10000", "1"},
        {"5", "3", "1", "0"},           {"ffffffff", "2", "ffff", "0"}, {"3", "ffffffffffffffff", "2", "1"},
    };
    for (const Case& c : cases) {
        for (PowFn pow : kPowers) {
            BigInt r;
            ASSERT_EQ(pow(FromHexText(c.x), FromHexText(c.e), FromHexText(c.m), &r), 0);
            EXPECT_EQ(Str(r), c.want) << c.x << " ^ " << c.e << " mod " << c.m;
        }
    }
    for (PowFn pow : kPowers) {
        BigInt r;
        // A zero modulus is refused before the exponent is looked at.
        EXPECT_EQ(pow(Small(3), BigInt(), BigInt(), &r), kBigIntZeroModulus);
        EXPECT_EQ(pow(Small(3), Small(1), Small(0), &r), kBigIntZeroModulus);
        // The result may be the base, the exponent or the modulus.
        BigInt x = Small(3), e = Small(5), m = Small(7);
        ASSERT_EQ(pow(x, e, m, &x), 0);
        EXPECT_EQ(Str(x), "5");
        ASSERT_EQ(pow(Small(3), e, m, &e), 0);
        EXPECT_EQ(Str(e), "5");
        ASSERT_EQ(pow(Small(3), Small(5), m, &m), 0);
        EXPECT_EQ(Str(m), "5");
    }
}

// ---- Conversions ----

TEST(BigInt, BytesLeastSignificantFirst) {
    const uint8_t three[] = {0x34, 0x12, 0xAB};
    // A negative 80-bit record to start with, so FromBytes must clear both the sign and the stale
    // upper words.
    BigInt r = FromHexText("-ffffffffffffffffffff");
    ASSERT_EQ(BigInt_FromBytes(three, &r, 3), 0);
    EXPECT_EQ(r.words[0], 0x1234);
    EXPECT_EQ(r.words[1], 0x00AB);
    EXPECT_EQ(Str(r), "ab1234");  // no stale upper words, not negative
    BigInt grown;
    // 3 bytes round up to 2 words in an empty record.
    ASSERT_EQ(BigInt_FromBytes(three, &grown, 3), 0);
    EXPECT_EQ(grown.count, 2u);
    EXPECT_EQ(BigInt_FromBytes(nullptr, &grown, 3), kBigIntNullPointer);

    // A zero high byte is not written; a zero low byte is.
    uint8_t out[6];
    memset(out, 0xEE, sizeof out);
    BigInt w = FromHexText("120000ab");
    // Word 0x00AB writes AB and skips its zero high byte, word 0x1200 writes 00 and then 12, and
    // the bytes past the value keep 0xEE.
    ASSERT_EQ(BigInt_ToBytes(w, out, sizeof out), 0);
    const uint8_t want[] = {0xAB, 0xEE, 0x00, 0x12, 0xEE, 0xEE};
    EXPECT_EQ(memcmp(out, want, sizeof out), 0);

    // The capacity bounds every write, whatever the record's size.
    BigInt wide = FromHexText("ab");
    ASSERT_EQ(BigInt_Grow(&wide, 40), 0);
    uint8_t guarded[4] = {0, 0, 0x55, 0x55};
    // Only one byte of the 40-word record's value is written, and guarded[2] stays 0x55.
    EXPECT_EQ(BigInt_ToBytes(wide, guarded, 2), 0);
    EXPECT_EQ(guarded[0], 0xAB);
    EXPECT_EQ(guarded[2], 0x55);
    // 0x1ffab needs 3 bytes, more than the capacity of 2, so it is refused without writing past
    // the capacity.
    EXPECT_EQ(BigInt_ToBytes(FromHexText("1ffab"), guarded, 2), kBigIntOutputTooSmall);
    EXPECT_EQ(guarded[2], 0x55);

    Operands ops(15);
    for (int i = 0; i < 500; ++i) {
        Mpz x;
        ops.Any(x, 300, false);
        const size_t len = (mpz_sizeinbase(x, 2) + 7) / 8;
        // Both buffers carry 3 extra zero bytes; because back starts zeroed, any zero high bytes
        // ToBytes skips still compare equal.
        std::vector<uint8_t> bytes(len + 3, 0), back(len + 3, 0);
        size_t written = 0;
        if (Sgn(x) != 0) mpz_export(bytes.data(), &written, -1, 1, 0, 0, x);
        BigInt a;
        ASSERT_EQ(BigInt_FromBytes(bytes.data(), &a, static_cast<uint32_t>(len)), 0);
        EXPECT_SAME(a, x);
        ASSERT_EQ(BigInt_ToBytes(a, back.data(), static_cast<uint32_t>(back.size())), 0);
        EXPECT_EQ(back, bytes);
    }
}

TEST(BigInt, SlotsAndWordBuffers) {
    const uint16_t slots[] = {0x34, 0x12, 0xAB};
    BigInt r = FromHexText("ffffffffffffffff");
    // Each slot holds one octet, least significant first, so 0x34, 0x12, 0xAB read as 0xab1234;
    // the record keeps its previous 4 words.
    ASSERT_EQ(BigInt_FromSlots(slots, 3, &r), 0);
    EXPECT_EQ(Str(r), "ab1234");
    EXPECT_EQ(r.count, 4u);

    WordBuf buf;
    ASSERT_EQ(WordBuf_Init(&buf, 8), 0);
    for (uint32_t i = 0; i < 8; ++i) buf.words[i] = 0x77;
    // One octet per slot, and every slot past the value is zeroed, overwriting the 0x77 filler.
    ASSERT_EQ(BigInt_ToSlots(FromHexText("ab1234"), &buf), 0);
    const std::vector<uint16_t> want = {0x34, 0x12, 0xAB, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint16_t>(buf.words, buf.words + buf.count), want);

    // XOR over the longer length, into one of its own operands.
    const uint16_t other[] = {0xFF, 0x01};
    // 0x34 ^ 0xFF = 0xCB and 0x12 ^ 0x01 = 0x13, while 0xAB, past the shorter operand, is kept.
    ASSERT_EQ(WordBuf_Xor(buf.words, 3, other, 2, &buf), 0);
    EXPECT_EQ(buf.words[0], 0xCB);
    EXPECT_EQ(buf.words[1], 0x13);
    EXPECT_EQ(buf.words[2], 0xAB);

    // Halving shifts the whole octet string right by one bit: 0x01 0x03 -> 0x80 0x01.
    const uint16_t pair[] = {0x01, 0x03};
    ASSERT_EQ(WordBuf_Assign(pair, 2, &buf), 0);
    // Assign keeps the buffer's 8 slots instead of shrinking to the 2 given.
    EXPECT_EQ(buf.count, 8u);
    WordBuf_Halve(&buf);
    EXPECT_EQ(buf.words[0], 0x80);
    EXPECT_EQ(buf.words[1], 0x01);
    EXPECT_EQ(buf.words[2], 0x00);
    ASSERT_EQ(WordBuf_Truncate(&buf, 3), 0);
    EXPECT_EQ(buf.count, 3u);

    struct SetCase {
        uint32_t v;
        std::vector<uint16_t> slots;
    };
    // SetInt writes as many slots as the value has octets, at least one, least significant first,
    // and leaves the rest as 0xEE: 0 writes one slot and 0x1234 writes two.
    const SetCase sets[] = {{0, {0x00, 0xEE, 0xEE, 0xEE}},
                            {0xAB, {0xAB, 0xEE, 0xEE, 0xEE}},
                            {0x1234, {0x34, 0x12, 0xEE, 0xEE}},
                            {0x12345678, {0x78, 0x56, 0x34, 0x12}}};
    for (const SetCase& c : sets) {
        WordBuf b;
        ASSERT_EQ(WordBuf_Init(&b, 4), 0);
        for (uint32_t i = 0; i < 4; ++i) b.words[i] = 0xEE;
        ASSERT_EQ(WordBuf_SetInt(&b, c.v), 0);
        EXPECT_EQ(std::vector<uint16_t>(b.words, b.words + 4), c.slots) << c.v;
    }
    WordBuf_Free(&buf);
    EXPECT_EQ(buf.words, nullptr);
}

// ---- Random numbers and the prime table ----

bool FailingSource(uint8_t*, size_t) { return false; }

TEST(BigInt, RandomFillsEveryWordFromTheSource) {
    BigInt a, b;
    // Two 64-word draws are expected to differ and to be nonnegative.
    ASSERT_EQ(BigInt_Random(&a, 64), 0);
    ASSERT_EQ(BigInt_Random(&b, 64), 0);
    EXPECT_EQ(a.count, 64u);
    EXPECT_EQ(BigInt_Equal(a, b), 0);
    EXPECT_EQ(a.negative, 0);
    SetRandomSource(&FailingSource);
    // Installing a source that reports failure makes BigInt_Random return kRandomFailure.
    EXPECT_EQ(BigInt_Random(&a, 4), kRandomFailure);
    SetRandomSource(nullptr);
    // A request for zero words succeeds and leaves an empty record.
    EXPECT_EQ(BigInt_Random(&a, 0), 0);
    EXPECT_EQ(a.count, 0u);
}

TEST(BigInt, SmallPrimesAreTheOddPrimesUpTo59359) {
    Mpz p(2);
    // Starting from 2, mpz_nextprime lists the odd primes, so entry i must be the (i + 1)-th odd
    // prime.
    for (size_t i = 0; i < 5999; ++i) {
        mpz_nextprime(p, p);
        ASSERT_EQ(SmallPrimes[i], mpz_get_ui(p)) << i;
    }
    EXPECT_EQ(SmallPrimes[5998], 59359);
    // The entry after the last prime, 59359, is a zero terminator.
    EXPECT_EQ(SmallPrimes[5999], 0);
}

}  // namespace

}  // namespace JUV_TEST_FILE
