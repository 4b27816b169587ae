// Field, scalar and point arithmetic of both curves through their named functions, checked against the
// python integers of tests/tools/edwards_oracle.py; Ed25519 once on the arithmetic this processor runs
// fastest and once on the portable one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/CpuFeatures.h"
#include "crypto/Ed25519.h"
#include "crypto/Ed511187.h"
#include "crypto/EdwardsCurve.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

// The named functions of one curve, so every test runs on both: Field is the suffix of its element
// functions, Ed the prefix of its scalar and point functions.
#define JUV_EDWARDS_OPS(Field, Ed)                               \
    static constexpr auto& kP = Modulo_##Field;                  \
    static constexpr auto Zero = Zero_##Field;                   \
    static constexpr auto Copy = Copy_##Field;                   \
    static constexpr auto IsZero = IsZero_##Field;               \
    static constexpr auto IsOne = IsOne_##Field;                 \
    static constexpr auto Cmp = Cmp_##Field;                     \
    static constexpr auto Equal = Equal_##Field;                 \
    static constexpr auto BitLength = BitLength_##Field;         \
    static constexpr auto TestBit = TestBit_##Field;             \
    static constexpr auto SetBit = SetBit_##Field;               \
    static constexpr auto ClearBit = ClearBit_##Field;           \
    static constexpr auto Increment = Increment_##Field;         \
    static constexpr auto AddTwo = AddTwo_##Field;               \
    static constexpr auto Decrement = Decrement_##Field;         \
    static constexpr auto Add = Add_##Field;                     \
    static constexpr auto Sub = Sub_##Field;                     \
    static constexpr auto Mul = Mul_##Field;                     \
    static constexpr auto ShiftLeftOne = ShiftLeftOne_##Field;   \
    static constexpr auto ShiftLeft = ShiftLeft_##Field;         \
    static constexpr auto ShiftRightOne = ShiftRightOne_##Field; \
    static constexpr auto ShiftRight = ShiftRight_##Field;       \
    static constexpr auto ClearFrom = ClearFrom_##Field;         \
    static constexpr auto Reduce = Reduce_##Field;               \
    static constexpr auto MontMul = MontMul_##Field;             \
    static constexpr auto Inv = Inv_##Field;                     \
    static constexpr auto ReduceScalar = Ed##_ReduceScalar;      \
    static constexpr auto RecodeScalar = Ed##_RecodeScalar;      \
    static constexpr auto DoublePoint = Ed##_DoublePoint;        \
    static constexpr auto AddPoints = Ed##_AddPoints;            \
    static constexpr auto PointsEqual = Ed##_PointsEqual;        \
    static constexpr auto EncodePoint = Ed##_EncodePoint;        \
    static constexpr auto DecodePoint = Ed##_DecodePoint;        \
    static constexpr auto ScalarMultBase = Ed##_ScalarMultBase;  \
    static constexpr auto ScalarMult = Ed##_ScalarMult;          \
    static constexpr auto IsSquare = Ed##_IsSquare;              \
    static constexpr auto HasPrimeOrder = Ed##_HasPrimeOrder;

// Bundles one curve for the typed tests: its curve and point types, the name sent to the oracle,
// whether the fast paths are forced off, and the return codes the tests expect when an operation
// refuses its input.
struct Ed25519Ops {
    using Curve = Curve25519;
    using Point = Ed25519Point;
    static constexpr const char* kName = "ed25519";
    static constexpr bool kPortable = false;
    // The refusal codes specific to this curve's functions, compared against the results of
    // Increment, SetBit, Mul, AddPoints, DecodePoint and the like; codes such as -911, -912 and
    // -913 are written inline in the tests because both curves expect the same values.
    static constexpr int kTooLong = -400, kAboveP = -404, kZeroZ = -405, kSamePoints = -406, kNoRoot = -407;
    JUV_EDWARDS_OPS(Field25519, Ed25519)
};

// Same layout as Ed25519Ops, with this curve's own names, functions and refusal codes.
struct Ed511187Ops {
    using Curve = Curve511187;
    using Point = Ed511187Point;
    static constexpr const char* kName = "ed511187";
    static constexpr bool kPortable = false;
    static constexpr int kTooLong = -900, kAboveP = -904, kZeroZ = -905, kSamePoints = -906, kNoRoot = -907;
    JUV_EDWARDS_OPS(Field511187, Ed511187)
};

// Ed25519 with the fast paths turned off for the whole test.
struct Ed25519PortableOps : Ed25519Ops {
    // Only this flag differs, so SetUp calls ForcePortableCrypto(true); kName stays "ed25519", so
    // the oracle commands, the random seed and every name-based expectation match the fast variant
    // exactly.
    static constexpr bool kPortable = true;
};

// ---- Words and hexadecimal (python's "%x": lower case, no leading zeros) ----

template <class Ops>
using Element = std::array<uint16_t, Ops::Curve::kWords>;

// Parses python's "%x" text into a full-width element, least significant digit first; for example
// "1f" puts 0xf at bit 0 and 0x1 at bit 4, giving word 0 = 0x1f.
template <class Ops>
Element<Ops> FromHexWords(const std::string& hex) {
    Element<Ops> e{};
    uint32_t bit = 0;
    // Walks from the last character to the first while the shift position grows by four bits; the
    // i-- > 0 form stops at index 0 without wrapping the unsigned counter.
    for (size_t i = hex.size(); i-- > 0; bit += 4) {
        // Converts one character at a time in base 16; a character that is not a hex digit makes
        // std::stoi throw.
        const int digit = std::stoi(std::string(1, hex[i]), nullptr, 16);
        // at() throws std::out_of_range when the text has more digits than the element has room
        // for; a digit shifted by at most 12 still fits in 16 bits.
        e.at(bit / 16) = static_cast<uint16_t>(e.at(bit / 16) | digit << (bit % 16));
    }
    return e;
}

// Prints n words from the most significant one down, four digits each, then strips leading zeros,
// so {0x0025, 0x0000} prints "00000025" and returns "25", and all-zero words return "0", matching
// python.
std::string HexWords(const uint16_t* words, size_t n) {
    std::string hex;
    // Four hex digits plus the terminating null.
    char buf[5];
    for (size_t i = n; i-- > 0;) {
        std::snprintf(buf, sizeof buf, "%04x", words[i]);
        hex += buf;
    }
    const size_t start = hex.find_first_not_of('0');
    return start == std::string::npos ? "0" : hex.substr(start);
}

// Covers the full kWords width, so values above the half width still print.
template <class Ops>
std::string HexOf(const Element<Ops>& e) {
    return HexWords(e.data(), e.size());
}

// A random element whose top `bits` bits of the full width may be set, with some all-zero and all-one words.
template <class Ops>
Element<Ops> RandomElement(std::mt19937_64& rng, uint32_t bits) {
    Element<Ops> e{};
    for (uint32_t i = 0; i < bits / 16; ++i) {
        const uint64_t kind = rng() % 8;
        e[i] = kind == 0 ? 0 : kind == 1 ? 0xffff : static_cast<uint16_t>(rng());
    }
    return e;
}

// Copies the modulus into the low words of a full-width element; the words above kP stay zero.
template <class Ops>
Element<Ops> PWide() {
    Element<Ops> p{};
    std::copy(Ops::kP.begin(), Ops::kP.end(), p.begin());
    return p;
}

// One python answer per command.
std::vector<std::string> Oracle(const std::vector<std::string>& commands) {
    return juvtest::AskOracle("tools/edwards_oracle.py", commands);
}

// Builds "op name arg...", separated by single spaces; for example Command<Ed25519Ops>("mul",
// {"3", "5"}) gives "mul ed25519 3 5".
template <class Ops>
std::string Command(const std::string& op, std::initializer_list<std::string> args) {
    std::string c = op;
    c.append(" ").append(Ops::kName);
    for (const auto& a : args) c.append(" ").append(a);
    return c;
}

// The neutral point in the (X, Y, Z, T) layout: value-initialization zeroes everything, then Y = Z
// = 1 gives (0, 1, 1, 0).
template <class Ops>
typename Ops::Point Neutral() {
    typename Ops::Point n{};
    n.Y[0] = n.Z[0] = 1;
    return n;
}

// Builds B as 1 times the base point, so its coordinates are exactly those that ScalarMultBase
// produces; EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions that
// return void.
template <class Ops>
typename Ops::Point BasePoint() {
    typename Ops::Point b;
    Element<Ops> one{};
    one[0] = 1;
    EXPECT_EQ(Ops::ScalarMultBase(one.data(), b), 0);
    return b;
}

// Compares points independently of their Z by turning them into the kHalf-word encoding printed as
// hex, the form the oracle answers in.
template <class Ops>
std::string Encoding(const typename Ops::Point& P) {
    uint16_t out[Ops::Curve::kHalf];
    EXPECT_EQ(Ops::EncodePoint(P, out), 0);
    return HexWords(out, Ops::Curve::kHalf);
}

// A failed decode is recorded with the offending hex, but the point is still returned so the test
// can go on.
template <class Ops>
typename Ops::Point Decoded(const std::string& hex) {
    const Element<Ops> e = FromHexWords<Ops>(hex);
    typename Ops::Point P;
    EXPECT_EQ(Ops::DecodePoint(e.data(), P), 0) << hex;
    return P;
}

template <class Ops>
class EdwardsCurve : public ::testing::Test {
protected:
    // Forcing portable mode per test and turning it off in TearDown keeps the setting from leaking
    // into tests that follow.
    void SetUp() override { ForcePortableCrypto(Ops::kPortable); }
    void TearDown() override { ForcePortableCrypto(false); }

    // Seeded from the curve name, so within one run the fast and portable Ed25519 variants draw
    // the same random inputs.
    std::mt19937_64 rng{std::hash<std::string>()(Ops::kName)};
};

using Curves = ::testing::Types<Ed25519Ops, Ed25519PortableOps, Ed511187Ops>;
// Names each typed instance "ed25519", "ed25519_portable" or "ed511187"; the index argument is
// unused.
class CurveNames {
public:
    template <class T>
    static std::string GetName(int) {
        return std::string(T::kName) + (T::kPortable ? "_portable" : "");
    }
};
TYPED_TEST_SUITE(EdwardsCurve, Curves, CurveNames);

// ---- Constants ----

TYPED_TEST(EdwardsCurve, ConstantsMatchTheirDefinitions) {
    using C = typename TypeParam::Curve;
    // The "const" command answers with seven whitespace-separated hex values, read in this order.
    std::istringstream answer(Oracle({Command<TypeParam>("const", {})})[0]);
    std::string p, d, l, mu, sqrtMinusOne, x, y;
    answer >> p >> d >> l >> mu >> sqrtMinusOne >> x >> y;
    // p must match both as the field's modulus over its own length and as the curve's kP over
    // kHalf words.
    EXPECT_EQ(HexWords(TypeParam::kP.data(), TypeParam::kP.size()), p);
    EXPECT_EQ(HexWords(C::kP.data(), C::kHalf), p);
    EXPECT_EQ(HexWords(C::kD.data(), C::kHalf), d);
    EXPECT_EQ(HexWords(C::kL.data(), C::kHalf), l);
    // kMu is printed over its own size, which may differ from kHalf.
    EXPECT_EQ(HexWords(C::kMu.data(), C::kMu.size()), mu);
    EXPECT_EQ(HexWords(C::kSqrtMinusOne.data(), C::kHalf), sqrtMinusOne);
    EXPECT_EQ(HexWords(C::kBaseX.data(), C::kHalf), x);
    EXPECT_EQ(HexWords(C::kBaseY.data(), C::kHalf), y);
}

// ---- Field elements ----

TYPED_TEST(EdwardsCurve, ReductionMatchesPython) {
    using Ops = TypeParam;
    constexpr uint32_t bits = 16 * Ops::Curve::kWords;
    std::vector<Element<Ops>> values;
    // Widths cycle through a quarter, half, three quarters and the full width as i % 4 goes from 0
    // to 3.
    for (int i = 0; i < 200; ++i) values.push_back(RandomElement<Ops>(this->rng, bits * (i % 4 + 1) / 4));
    Element<Ops> allOnes;
    allOnes.fill(0xffff);
    // All ones and p itself are the largest input and the boundary of reduction.
    values.push_back(allOnes);
    values.push_back(PWide<Ops>());
    std::vector<std::string> commands;
    for (const auto& v : values) commands.push_back(Command<Ops>("reduce", {HexOf<Ops>(v)}));
    const auto answers = Oracle(commands);
    for (size_t i = 0; i < values.size(); ++i) {
        Element<Ops> e = values[i];
        Ops::Reduce(e.data());
        EXPECT_EQ(HexOf<Ops>(e), answers[i]) << HexOf<Ops>(values[i]);
    }
}

TYPED_TEST(EdwardsCurve, ReductionEdgeCases) {
    using Ops = TypeParam;
    constexpr uint32_t half = Ops::Curve::kHalf;
    Element<Ops> p = PWide<Ops>(), lowOnes{};
    // Only the low half is all ones; the upper words stay zero.
    std::fill(lowOnes.begin(), lowOnes.begin() + half, 0xffff);
    Ops::Reduce(p.data());
    Ops::Reduce(lowOnes.data());
    // Ed25519 keeps p itself as the reduced form of zero; Ed511187 always ends below p.
    EXPECT_EQ(HexOf<Ops>(p), std::string(Ops::kName) == "ed25519" ? HexOf<Ops>(PWide<Ops>()) : "0");
    // For Ed25519, p = 2^255 - 19, so 2^256 - 1 - 2p = 37 = 0x25.
    EXPECT_EQ(HexOf<Ops>(lowOnes), std::string(Ops::kName) == "ed25519" ? "25" : "175");  // 2^(16 half) - 1 - 2p
}

// Compares Mul's output with the oracle's "mul" answer for each pair, then checks that operands
// above p are refused without touching the output.
TYPED_TEST(EdwardsCurve, MultiplicationGivesTheWholeProductOfOperandsUpToP) {
    using Ops = TypeParam;
    constexpr uint32_t half = Ops::Curve::kHalf;
    const Element<Ops> p = PWide<Ops>();
    // p times p is the largest accepted product.
    std::vector<std::pair<Element<Ops>, Element<Ops>>> cases = {{p, p}};
    for (int i = 0; i < 60; ++i) {
        Element<Ops> a = RandomElement<Ops>(this->rng, 16 * half), b = RandomElement<Ops>(this->rng, 16 * half);
        // Clearing the top bit of the top half-word keeps operands below 2^(16 half - 1); the odd
        // cases also shorten b to a single byte in that word.
        a[half - 1] &= 0x7fff;
        b[half - 1] &= i % 2 == 0 ? 0x7fff : 0x00ff;
        cases.emplace_back(a, b);
    }
    // p times the last b, which came from i = 59, so it is one of the short ones.
    cases.emplace_back(p, cases.back().second);
    std::vector<std::string> commands;
    for (const auto& [a, b] : cases) commands.push_back(Command<Ops>("mul", {HexOf<Ops>(a), HexOf<Ops>(b)}));
    const auto answers = Oracle(commands);
    for (size_t i = 0; i < cases.size(); ++i) {
        Element<Ops> out;
        ASSERT_EQ(Ops::Mul(cases[i].first.data(), cases[i].second.data(), out.data()), 0);
        EXPECT_EQ(HexOf<Ops>(out), answers[i]);
    }
    // Refused operands: p + 1 on either side, and 2^(16 half), above p through its upper words alone;
    // the output is left as it was.
    Element<Ops> pPlusOne = p, upper{}, one{1}, out, before;
    ASSERT_EQ(Ops::Increment(pPlusOne.data()), 0);
    // 2^(16 half): its low half is zero, so only its upper words put it above p.
    upper[half] = 1;
    // A recognizable pattern, so any write to out by a refused call would show.
    out.fill(0x5a5a);
    before = out;
    for (const auto& [a, b] : {std::pair{pPlusOne, p}, std::pair{p, pPlusOne}, std::pair{upper, one}}) {
        EXPECT_EQ(Ops::Mul(a.data(), b.data(), out.data()), Ops::kAboveP);
        EXPECT_EQ(out, before);
    }
}

// Values are 0, 1, p and 40 random ones below 2^(16 half - 1); the inverse must match python, and
// value times inverse must reduce to one except for 0 and p, which are both zero mod p, where Inv
// still returns 0.
TYPED_TEST(EdwardsCurve, InversionMatchesPython) {
    using Ops = TypeParam;
    std::vector<Element<Ops>> values(3);
    values[1][0] = 1;
    values[2] = PWide<Ops>();
    for (int i = 0; i < 40; ++i) {
        Element<Ops> v = RandomElement<Ops>(this->rng, 16 * Ops::Curve::kHalf);
        v[Ops::Curve::kHalf - 1] &= 0x7fff;
        values.push_back(v);
    }
    std::vector<std::string> commands;
    for (const auto& v : values) commands.push_back(Command<Ops>("inv", {HexOf<Ops>(v)}));
    const auto answers = Oracle(commands);
    for (size_t i = 0; i < values.size(); ++i) {
        Element<Ops> inverse, product;
        ASSERT_EQ(Ops::Inv(values[i].data(), inverse.data()), 0);
        EXPECT_EQ(HexOf<Ops>(inverse), answers[i]);
        Element<Ops> value = values[i];
        // Random values can lie between p and 2^(16 half - 1), which Mul refuses as above p, so
        // each value is reduced first.
        Ops::Reduce(value.data());
        ASSERT_EQ(Ops::Mul(value.data(), inverse.data(), product.data()), 0);
        // The product is reduced before IsOne, which tests for the exact value 1.
        Ops::Reduce(product.data());
        EXPECT_EQ(Ops::IsOne(product.data()), i < 1 || i == 2 ? 0 : 1);
    }
}

TYPED_TEST(EdwardsCurve, MontgomeryProductMatchesPython) {
    using Ops = TypeParam;
    using C = typename Ops::Curve;
    constexpr uint32_t half = C::kHalf;
    // -m0^-1 mod 2^16 by Newton's iteration.
    auto factor = [](uint32_t m0) {
        uint32_t inverse = 1;
        for (int i = 0; i < 5; ++i) inverse = inverse * (2 - m0 * inverse);
        return static_cast<uint16_t>(0u - inverse);
    };
    // The third modulus is a random one a few words shorter than half and forced odd, so the
    // factor lambda can invert its low word.
    Element<Ops> l{}, odd = RandomElement<Ops>(this->rng, 16 * (half - 3));
    std::copy(C::kL.begin(), C::kL.end(), l.begin());
    odd[0] |= 1;
    const std::vector<Element<Ops>> moduli = {PWide<Ops>(), l, odd};
    std::vector<std::array<Element<Ops>, 3>> cases;
    std::vector<std::string> commands;
    for (const auto& m : moduli) {
        for (int i = 0; i < 20; ++i) {
            Element<Ops> x = RandomElement<Ops>(this->rng, 16 * half), y = RandomElement<Ops>(this->rng, 16 * half);
            // When x is longer than m, the shift leaves at most BitLength(m) - 1 bits, below m: a
            // 256-bit x with a 255-bit m is shifted by 2 to 254 bits.
            Ops::ShiftRight(x.data(), Ops::BitLength(x.data()) - Ops::BitLength(m.data()) + 1);
            Ops::ShiftRight(y.data(), Ops::BitLength(y.data()) - Ops::BitLength(m.data()) + 1);
            cases.push_back({x, y, m});
            commands.push_back(Command<Ops>("montmul", {HexOf<Ops>(x), HexOf<Ops>(y), HexOf<Ops>(m)}));
        }
    }
    const auto answers = Oracle(commands);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [x, y, m] = cases[i];
        Element<Ops> out;
        ASSERT_EQ(Ops::MontMul(x.data(), y.data(), m.data(), factor(m[0]), out.data()), 0);
        EXPECT_EQ(HexOf<Ops>(out), answers[i]);
    }
    Element<Ops> out;
    // A factor one more than the right one for p's low word is refused with -913.
    EXPECT_EQ(
        Ops::MontMul(l.data(), l.data(), moduli[0].data(), static_cast<uint16_t>(factor(moduli[0][0]) + 1), out.data()),
        -913);
    // The factor for p's low word is pinned to a fixed value for each curve.
    const uint16_t pFactor = std::string(Ops::kName) == "ed25519" ? 51739 : 17523;
    EXPECT_EQ(factor(moduli[0][0]), pFactor);
}

TYPED_TEST(EdwardsCurve, WordOperationsAndTheirCodes) {
    using Ops = TypeParam;
    constexpr uint32_t words = Ops::Curve::kWords, bits = 16 * words;
    Element<Ops> a{}, b{}, out{};
    a[0] = 3;
    b[0] = 5;
    // 3 - 5 borrows out of the top and is refused with -911; 5 - 3 gives 2.
    EXPECT_EQ(Ops::Sub(a.data(), b.data(), out.data()), -911);
    EXPECT_EQ(Ops::Sub(b.data(), a.data(), out.data()), 0);
    EXPECT_EQ(HexOf<Ops>(out), "2");
    EXPECT_EQ(Ops::Cmp(a.data(), b.data()), -1);
    EXPECT_EQ(Ops::Cmp(b.data(), a.data()), 1);
    EXPECT_EQ(Ops::Cmp(a.data(), a.data()), 0);
    EXPECT_EQ(Ops::Equal(a.data(), b.data()), 0);

    Element<Ops> zero{};
    // Decrementing zero is refused with -912, and the element stays zero.
    EXPECT_EQ(Ops::Decrement(zero.data()), -912);
    EXPECT_EQ(Ops::IsZero(zero.data()), 1);
    Element<Ops> carry{};
    // 0x10000 minus one borrows from word 1 and gives 0xffff.
    carry[1] = 1;
    ASSERT_EQ(Ops::Decrement(carry.data()), 0);
    EXPECT_EQ(HexOf<Ops>(carry), "ffff");

    Element<Ops> full;
    full.fill(0xffff);
    EXPECT_EQ(Ops::Increment(full.data()), Ops::kTooLong);
    EXPECT_EQ(Ops::IsZero(full.data()), 0);  // left as it was
    // With word 0 at 0xfffd, the first AddTwo reaches all ones and the second would pass the top,
    // so it is refused.
    full[0] = 0xfffd;
    EXPECT_EQ(Ops::AddTwo(full.data()), 0);
    EXPECT_EQ(Ops::AddTwo(full.data()), Ops::kTooLong);
    // full is all ones again, and all ones plus 5 is 2^bits + 4.
    Ops::Add(full.data(), b.data(), out.data());  // the carry out of the top word is dropped
    EXPECT_EQ(HexOf<Ops>(out), "4");

    Element<Ops> e{};
    // Bit index bits is one past the top, so both calls are refused.
    EXPECT_EQ(Ops::SetBit(e.data(), bits), Ops::kTooLong);
    EXPECT_EQ(Ops::ClearBit(e.data(), bits), Ops::kTooLong);
    ASSERT_EQ(Ops::SetBit(e.data(), bits - 1), 0);
    EXPECT_EQ(Ops::BitLength(e.data()), bits);
    EXPECT_EQ(Ops::TestBit(e.data(), bits - 1), 1);
    EXPECT_EQ(Ops::TestBit(e.data(), bits), 0);
    EXPECT_EQ(Ops::ShiftLeftOne(e.data()), Ops::kTooLong);
    // 2^(bits-1) shifted right by bits - 17 gives 2^16, printed "10000"; one more shift gives
    // 2^15, "8000".
    Ops::ShiftRight(e.data(), bits - 17);
    EXPECT_EQ(HexOf<Ops>(e), "10000");
    Ops::ShiftRightOne(e.data());
    EXPECT_EQ(HexOf<Ops>(e), "8000");
    // Shifting 2^15 left by bits - 16 brings the bit back to the top, so any further left shift is
    // refused.
    EXPECT_EQ(Ops::ShiftLeft(e.data(), bits - 16), 0);
    EXPECT_EQ(Ops::TestBit(e.data(), bits - 1), 1);
    EXPECT_EQ(Ops::ShiftLeft(e.data(), 1), Ops::kTooLong);
    ASSERT_EQ(Ops::ClearBit(e.data(), bits - 1), 0);
    EXPECT_EQ(Ops::IsZero(e.data()), 1);
    EXPECT_EQ(Ops::ShiftLeft(e.data(), 5 * bits), 0);  // zero shifts any distance

    Element<Ops> one{}, copy;
    one[0] = 1;
    EXPECT_EQ(Ops::IsOne(one.data()), 1);
    // Setting the top word as well makes IsOne false, so it looks at every word, not just the
    // lowest.
    one[words - 1] = 1;
    EXPECT_EQ(Ops::IsOne(one.data()), 0);
    Ops::Copy(one.data(), copy.data());
    EXPECT_EQ(Ops::Equal(one.data(), copy.data()), 1);
    // copy is 1 + 2^(16(words - 1)); clearing from position 1 upward leaves just 1.
    Ops::ClearFrom(copy.data(), 1);
    EXPECT_EQ(HexOf<Ops>(copy), "1");
    Ops::Zero(copy.data());
    EXPECT_EQ(Ops::BitLength(copy.data()), 0u);
}

// Values are 0, 4 and 30 random half-width elements that may exceed p; IsSquare's return value,
// printed in decimal, is compared with python's answer.
TYPED_TEST(EdwardsCurve, SquareTestMatchesPython) {
    using Ops = TypeParam;
    std::vector<Element<Ops>> values(2);
    values[1][0] = 4;
    for (int i = 0; i < 30; ++i) values.push_back(RandomElement<Ops>(this->rng, 16 * Ops::Curve::kHalf));
    std::vector<std::string> commands;
    for (const auto& v : values) commands.push_back(Command<Ops>("issquare", {HexOf<Ops>(v)}));
    const auto answers = Oracle(commands);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(std::to_string(Ops::IsSquare(values[i].data())), answers[i]);
}

// ---- Scalars ----

TYPED_TEST(EdwardsCurve, ScalarReductionModuloL) {
    using Ops = TypeParam;
    using C = typename Ops::Curve;
    Element<Ops> l{};
    std::copy(C::kL.begin(), C::kL.end(), l.begin());
    std::vector<Element<Ops>> values;
    // Random inputs run from a quarter to the full width, so ReduceScalar must accept values far
    // above L.
    for (int i = 0; i < 100; ++i) values.push_back(RandomElement<Ops>(this->rng, 16 * C::kWords * (i % 4 + 1) / 4));
    Element<Ops> lMinusOne = l, twiceL, allOnes;
    Ops::Decrement(lMinusOne.data());
    // L fits in the half width, so L + L cannot carry out of the element.
    Ops::Add(l.data(), l.data(), twiceL.data());
    allOnes.fill(0xffff);
    // L and 2L must reduce to zero, L - 1 must stay unchanged, and all ones and zero test the
    // extremes.
    for (const auto& v : {l, lMinusOne, twiceL, allOnes, Element<Ops>{}}) values.push_back(v);
    std::vector<std::string> commands;
    for (const auto& v : values) commands.push_back(Command<Ops>("scalar", {HexOf<Ops>(v)}));
    const auto answers = Oracle(commands);
    for (size_t i = 0; i < values.size(); ++i) {
        Element<Ops> s = values[i];
        ASSERT_EQ(Ops::ReduceScalar(s.data()), 0);
        EXPECT_EQ(HexOf<Ops>(s), answers[i]) << HexOf<Ops>(values[i]);
    }
}

// Every word value, with and without a carry coming in: the four digits give back the word and the carry.
TYPED_TEST(EdwardsCurve, RecodingOfEveryWord) {
    using Ops = TypeParam;
    int16_t digits[Ops::Curve::kDigits];
    for (uint32_t w = 0; w < 65536; ++w) {
        for (uint16_t below : {0x0000, 0x8000}) {
            Element<Ops> s{};
            s[0] = below;
            s[1] = static_cast<uint16_t>(w);
            ASSERT_EQ(Ops::RecodeScalar(s.data(), digits), 0);
            // A word sends a carry onward exactly when it exceeds 0x7777; 0x8000 does, so carryIn
            // is 1.
            const int carryIn = below > 0x7777 ? 1 : 0, carryOut = w > 0x7777 ? 1 : 0;
            int64_t value = 0;
            // Digits 4 to 7 belong to word 1 and are summed in base 16, most significant first.
            for (int m = 3; m >= 0; --m) {
                ASSERT_GE(digits[4 + m], -8);
                ASSERT_LE(digits[4 + m], 8);
                value = value * 16 + digits[4 + m];
            }
            // With w = 0x7777 and a carry in, no carry goes out, so the digits must add to 0x7778
            // on their own; this is the one case that needs a digit of +8, which is why the
            // allowed range is [-8, 8].
            ASSERT_EQ(value + 65536 * carryOut, int64_t{w} + carryIn) << w;
            // Word 2 is zero, so its lowest digit is exactly the carry out of word 1.
            ASSERT_EQ(digits[8], carryOut);
        }
    }
    Element<Ops> s{};
    s[0] = 0x7777;
    Ops::RecodeScalar(s.data(), digits);
    // 0x7777 is the largest word whose digits stay non-negative: 7, 7, 7, 7 with no carry.
    EXPECT_EQ(std::vector<int16_t>(digits, digits + 5), (std::vector<int16_t>{7, 7, 7, 7, 0}));
    s[0] = 0x7778;
    Ops::RecodeScalar(s.data(), digits);
    // 0x7778 gives -8 four times with a carry of 1: -8 × 0x1111 = -34952, and 65536 - 34952 =
    // 30584 = 0x7778.
    EXPECT_EQ(std::vector<int16_t>(digits, digits + 5), (std::vector<int16_t>{-8, -8, -8, -8, 1}));
}

// Recodes L - 1 and 40 scalars already reduced mod L, and compares all digits, joined by single
// spaces, with the oracle's "recode" answer.
TYPED_TEST(EdwardsCurve, RecodingOfWholeScalarsMatchesPython) {
    using Ops = TypeParam;
    using C = typename Ops::Curve;
    std::vector<Element<Ops>> values;
    Element<Ops> lMinusOne{};
    std::copy(C::kL.begin(), C::kL.end(), lMinusOne.begin());
    Ops::Decrement(lMinusOne.data());
    values.push_back(lMinusOne);
    for (int i = 0; i < 40; ++i) {
        Element<Ops> s = RandomElement<Ops>(this->rng, 16 * C::kHalf);
        Ops::ReduceScalar(s.data());
        values.push_back(s);
    }
    std::vector<std::string> commands;
    for (const auto& v : values) commands.push_back(Command<Ops>("recode", {HexOf<Ops>(v)}));
    const auto answers = Oracle(commands);
    for (size_t i = 0; i < values.size(); ++i) {
        int16_t digits[C::kDigits];
        Element<Ops> s = values[i];
        ASSERT_EQ(Ops::RecodeScalar(s.data(), digits), 0);
        std::string text;
        for (int16_t d : digits) text.append(text.empty() ? "" : " ").append(std::to_string(d));
        EXPECT_EQ(text, answers[i]);
    }
}

// ---- Points ----

TYPED_TEST(EdwardsCurve, MultiplesOfTheBasePointMatchPython) {
    using Ops = TypeParam;
    using C = typename Ops::Curve;
    // The scalars are 0, L, all ones, 1, L - 1 and 20 random full-width values, each checked
    // against the oracle's encoding of k B.
    Element<Ops> l{}, allOnes;
    std::copy(C::kL.begin(), C::kL.end(), l.begin());
    allOnes.fill(0xffff);
    std::vector<Element<Ops>> scalars = {Element<Ops>{}, l, allOnes};
    scalars.push_back(Element<Ops>{});
    scalars.back()[0] = 1;
    Element<Ops> lMinusOne = l;
    Ops::Decrement(lMinusOne.data());
    scalars.push_back(lMinusOne);
    for (int i = 0; i < 20; ++i) scalars.push_back(RandomElement<Ops>(this->rng, 16 * C::kWords));
    std::vector<std::string> commands;
    for (const auto& k : scalars) commands.push_back(Command<Ops>("smul", {HexOf<Ops>(k)}));
    const auto answers = Oracle(commands);
    for (size_t i = 0; i < scalars.size(); ++i) {
        Element<Ops> s = scalars[i], k = scalars[i], reduced = scalars[i];
        typename Ops::Point P, Q;
        // ScalarMultBase and ScalarMult each reduce their scalar in place, so s and k are compared
        // with a separately reduced copy.
        ASSERT_EQ(Ops::ScalarMultBase(s.data(), P), 0);
        EXPECT_EQ(Encoding<Ops>(P), answers[i]) << HexOf<Ops>(scalars[i]);
        Ops::ReduceScalar(reduced.data());
        EXPECT_EQ(s, reduced);  // the scalar comes back reduced modulo L
        ASSERT_EQ(Ops::ScalarMult(k.data(), BasePoint<Ops>(), Q), 0);
        EXPECT_EQ(k, reduced);
        // Both multiplications must give the same point, up to Z.
        EXPECT_EQ(Ops::PointsEqual(P, Q), 1);
    }
    // A scalar that reduces to zero gives exactly (0, 1, 1, 0), by either multiplication.
    const auto neutral = Neutral<Ops>();
    for (const Element<Ops>& zeroModL : {Element<Ops>{}, l}) {
        Element<Ops> s = zeroModL, k = zeroModL;
        typename Ops::Point P, Q;
        ASSERT_EQ(Ops::ScalarMultBase(s.data(), P), 0);
        ASSERT_EQ(Ops::ScalarMult(k.data(), BasePoint<Ops>(), Q), 0);
        // memcmp demands the exact representation (0, 1, 1, 0), not just a point equal to it under
        // another Z.
        EXPECT_EQ(0, std::memcmp(&P, &neutral, sizeof P));
        EXPECT_EQ(0, std::memcmp(&Q, &neutral, sizeof Q));
    }
}

// Needs two oracle rounds: first the encodings of random points j B, then "pmul" of a full-width k
// with each of those encodings.
TYPED_TEST(EdwardsCurve, MultiplesOfOtherPointsMatchPython) {
    using Ops = TypeParam;
    using C = typename Ops::Curve;
    std::vector<std::pair<Element<Ops>, Element<Ops>>> cases;  // (k, j): k times the point j B
    std::vector<std::string> commands;
    for (int i = 0; i < 12; ++i)
        cases.emplace_back(RandomElement<Ops>(this->rng, 16 * C::kWords), RandomElement<Ops>(this->rng, 16 * C::kHalf));
    for (const auto& [k, j] : cases) commands.push_back(Command<Ops>("smul", {HexOf<Ops>(j)}));
    const auto points = Oracle(commands);
    commands.clear();
    for (size_t i = 0; i < cases.size(); ++i)
        commands.push_back(Command<Ops>("pmul", {HexOf<Ops>(cases[i].first), points[i]}));
    const auto answers = Oracle(commands);
    for (size_t i = 0; i < cases.size(); ++i) {
        Element<Ops> k = cases[i].first;
        typename Ops::Point out;
        // The point is decoded from python's encoding, so Z starts at whatever DecodePoint
        // produces.
        ASSERT_EQ(Ops::ScalarMult(k.data(), Decoded<Ops>(points[i]), out), 0);
        EXPECT_EQ(Encoding<Ops>(out), answers[i]);
    }
}

// L B is the neutral point, by the plain doubling and addition of the named functions bit by bit.
TYPED_TEST(EdwardsCurve, OrderOfTheBasePointByDoublingAndAdding) {
    using Ops = TypeParam;
    using C = typename Ops::Curve;
    const auto base = BasePoint<Ops>();
    const auto p = PWide<Ops>();
    Element<Ops> lMinusOne{};
    std::copy(C::kL.begin(), C::kL.end(), lMinusOne.begin());
    Ops::Decrement(lMinusOne.data());
    // From the top bit of L - 1 down: each doubling, then an addition of B for a set bit.
    typename Ops::Point acc = base;
    for (uint32_t bit = Ops::BitLength(lMinusOne.data()) - 1; bit-- > 0;) {
        ASSERT_EQ(Ops::DoublePoint(acc, acc), 0);
        if (Ops::TestBit(lMinusOne.data(), bit)) {
            ASSERT_EQ(Ops::AddPoints(acc, base, acc), 0);
        }
    }
    typename Ops::Point minusBase = base, total;
    // Negating an Edwards point negates X and T and keeps Y and Z; p - X is the negation of a
    // reduced X.
    Ops::Sub(p.data(), base.X, minusBase.X);
    Ops::Sub(p.data(), base.T, minusBase.T);
    EXPECT_EQ(Ops::PointsEqual(acc, minusBase), 1);  // (L - 1) B = -B
    ASSERT_EQ(Ops::AddPoints(acc, base, total), 0);
    EXPECT_EQ(Ops::PointsEqual(total, Neutral<Ops>()), 1);
}

// Draws 16 random points and pairs them up; each pair adds two commands, "add" for the pair and
// "dbl" of its first point, so the answers for the pair starting at i are at i and i + 1.
TYPED_TEST(EdwardsCurve, DoublingAndAdditionMatchPython) {
    using Ops = TypeParam;
    using C = typename Ops::Curve;
    std::vector<std::string> commands;
    for (int i = 0; i < 16; ++i)
        commands.push_back(Command<Ops>("smul", {HexOf<Ops>(RandomElement<Ops>(this->rng, 16 * C::kHalf))}));
    const auto points = Oracle(commands);
    commands.clear();
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        commands.push_back(Command<Ops>("add", {points[i], points[i + 1]}));
        commands.push_back(Command<Ops>("dbl", {points[i]}));
    }
    const auto answers = Oracle(commands);
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        typename Ops::Point P = Decoded<Ops>(points[i]), sum, twice;
        ASSERT_EQ(Ops::AddPoints(P, Decoded<Ops>(points[i + 1]), sum), 0);
        EXPECT_EQ(Encoding<Ops>(sum), answers[i]);
        ASSERT_EQ(Ops::DoublePoint(P, twice), 0);
        EXPECT_EQ(Encoding<Ops>(twice), answers[i + 1]);
    }
}

TYPED_TEST(EdwardsCurve, AdditionRefusesEqualPointsZeroZAndValuesAboveP) {
    using Ops = TypeParam;
    const auto base = BasePoint<Ops>();
    typename Ops::Point twice, out, threeB, viaSum, zeroZ = base, above = base;
    // AddPoints refuses to add B to itself, returning kSamePoints; doubling must go through
    // DoublePoint.
    ASSERT_EQ(Ops::DoublePoint(base, twice), 0);
    EXPECT_EQ(Ops::AddPoints(base, base, out), Ops::kSamePoints);
    // The same point under another Z is still the same point.
    Element<Ops> three{};
    three[0] = 3;
    ASSERT_EQ(Ops::ScalarMultBase(three.data(), threeB), 0);
    ASSERT_EQ(Ops::AddPoints(twice, base, viaSum), 0);
    // 2B + B and 3B are the same point under different coordinates; the next check makes sure
    // PointsEqual does not simply always return 1.
    EXPECT_EQ(Ops::PointsEqual(viaSum, threeB), 1);
    EXPECT_EQ(Ops::PointsEqual(twice, threeB), 0);
    // The refusal compares the points themselves, not their raw coordinates.
    EXPECT_EQ(Ops::AddPoints(viaSum, threeB, out), Ops::kSamePoints);
    Ops::Zero(zeroZ.Z);
    // A zero Z is refused whichever side it is on.
    EXPECT_EQ(Ops::AddPoints(zeroZ, twice, out), Ops::kZeroZ);
    EXPECT_EQ(Ops::AddPoints(twice, zeroZ, out), Ops::kZeroZ);
    const auto p = PWide<Ops>();
    // Y becomes p + 1 over the full width: above p, so AddPoints and DoublePoint refuse it and
    // PointsEqual does not report the point as equal even to itself.
    std::copy(p.begin(), p.end(), above.Y);
    Ops::Increment(above.Y);
    EXPECT_EQ(Ops::AddPoints(above, twice, out), Ops::kAboveP);
    EXPECT_EQ(Ops::DoublePoint(above, out), Ops::kAboveP);
    EXPECT_EQ(Ops::PointsEqual(above, above), 0);
}

TYPED_TEST(EdwardsCurve, EncodingAndDecodingAreInverse) {
    using Ops = TypeParam;
    using C = typename Ops::Curve;
    for (int i = 0; i < 20; ++i) {
        Element<Ops> s = RandomElement<Ops>(this->rng, 16 * C::kWords);
        typename Ops::Point P, Q, R, sum;
        ASSERT_EQ(Ops::ScalarMultBase(s.data(), P), 0);
        ASSERT_EQ(Ops::DoublePoint(P, Q), 0);  // a Z other than 1
        uint16_t encoding[C::kHalf], again[C::kHalf];
        ASSERT_EQ(Ops::EncodePoint(Q, encoding), 0);
        ASSERT_EQ(Ops::DecodePoint(encoding, R), 0);
        EXPECT_EQ(Ops::PointsEqual(Q, R), 1);
        ASSERT_EQ(Ops::EncodePoint(R, again), 0);
        EXPECT_EQ(0, std::memcmp(encoding, again, sizeof encoding));
        // Flipping the top bit of the last word selects the other x for the same y, so R decodes
        // to -Q and the sum must be the neutral point.
        encoding[C::kHalf - 1] ^= 0x8000;  // the other sign bit: -Q
        ASSERT_EQ(Ops::DecodePoint(encoding, R), 0);
        ASSERT_EQ(Ops::AddPoints(Q, R, sum), 0);
        EXPECT_EQ(Ops::PointsEqual(sum, Neutral<Ops>()), 1);
    }
}

TYPED_TEST(EdwardsCurve, DecodingEdgeCases) {
    using Ops = TypeParam;
    using C = typename Ops::Curve;
    constexpr uint32_t half = C::kHalf;
    typename Ops::Point P;
    uint16_t in[half] = {1};
    // y = 1 forces x = 0.
    ASSERT_EQ(Ops::DecodePoint(in, P), 0);  // y = 1: x = 0
    EXPECT_EQ(Ops::IsZero(P.X), 1);
    in[half - 1] = 0x8000;
    // With the sign bit set, x = 0 comes back as X = p, which still equals the neutral point.
    ASSERT_EQ(Ops::DecodePoint(in, P), 0);  // with the sign bit: X = p
    EXPECT_EQ(HexWords(P.X, C::kWords), HexOf<Ops>(PWide<Ops>()));
    EXPECT_EQ(Ops::PointsEqual(P, Neutral<Ops>()), 1);

    uint16_t zero[half] = {};
    // An all-zero encoding (y = 0) is refused with -912.
    EXPECT_EQ(Ops::DecodePoint(zero, P), -912);
    uint16_t y[half];
    // p fits in the half width, so its low half words are all of it.
    std::copy(Ops::kP.begin(), Ops::kP.begin() + half, y);
    // y = p: Ed25519 squares it to p rather than zero and finds (sqrt(-1), 0); Ed511187 sees zero.
    EXPECT_EQ(Ops::DecodePoint(y, P), std::string(Ops::kName) == "ed25519" ? 0 : -912);
    // Raising the lowest word puts y just above p, which is refused as above p.
    y[0]++;
    EXPECT_EQ(Ops::DecodePoint(y, P), Ops::kAboveP);

    // Small values of y, with and without the sign bit: a point exactly when python finds one.
    std::vector<std::string> commands;
    std::vector<std::array<uint16_t, half>> encodings;
    // y from 2 to 39, each with and without the sign bit; the oracle answers "1" when the encoding
    // decodes to a point, and every other case must be refused with kNoRoot.
    for (uint16_t v = 2; v < 40; ++v) {
        for (uint16_t sign : {0, 0x8000}) {
            std::array<uint16_t, half> e{};
            e[0] = v;
            e[half - 1] = sign;
            encodings.push_back(e);
            commands.push_back(Command<Ops>("decodes", {HexWords(e.data(), half)}));
        }
    }
    const auto answers = Oracle(commands);
    for (size_t i = 0; i < encodings.size(); ++i)
        EXPECT_EQ(Ops::DecodePoint(encodings[i].data(), P), answers[i] == "1" ? 0 : Ops::kNoRoot) << i;
}

// The multiplications stay right on points of small order, where an addition formula that leaves
// doubling out would meet equal points; the prime-order check refuses every small-order part.
TYPED_TEST(EdwardsCurve, SmallOrderPointsAndThePrimeOrderCheck) {
    using Ops = TypeParam;
    using C = typename Ops::Curve;
    const auto base = BasePoint<Ops>();
    // The oracle's "torsion" command gives the encoding of a point of small order.
    const std::string torsionHex = Oracle({Command<Ops>("torsion", {})})[0];
    const auto torsion = Decoded<Ops>(torsionHex);
    typename Ops::Point mixed, twice, out, orderTwo = Neutral<Ops>(), offCurve = base, badT = base;
    ASSERT_EQ(Ops::AddPoints(base, torsion, mixed), 0);
    ASSERT_EQ(Ops::DoublePoint(base, twice), 0);
    // Y = p - 1 with X = 0 and Z = 1 gives (0, -1), the point of order two.
    Ops::Sub(PWide<Ops>().data(), orderTwo.Y, orderTwo.Y);  // (0, -1)
    // Raising X by one moves the point off the curve, and raising T by one breaks the relation of
    // T to the other coordinates; HasPrimeOrder must refuse both.
    Ops::Increment(offCurve.X);
    Ops::Increment(badT.T);

    EXPECT_EQ(Ops::HasPrimeOrder(base), 1);
    EXPECT_EQ(Ops::HasPrimeOrder(twice), 1);
    EXPECT_EQ(Ops::HasPrimeOrder(Neutral<Ops>()), 0);
    EXPECT_EQ(Ops::HasPrimeOrder(orderTwo), 0);
    EXPECT_EQ(Ops::HasPrimeOrder(torsion), 0);
    EXPECT_EQ(Ops::HasPrimeOrder(mixed), 0);
    EXPECT_EQ(Ops::HasPrimeOrder(offCurve), 0);
    EXPECT_EQ(Ops::HasPrimeOrder(badT), 0);

    // The multiplication that checks the order on the way gives k P as ScalarMult does (k reduced in
    // place the same way), and refuses every point that HasPrimeOrder refuses.
    using Point = typename Ops::Point;
    const Point* primeOrder[] = {&base, &twice};
    const Point* refused[] = {&orderTwo, &torsion, &mixed, &offCurve, &badT};
    for (const Point* point : primeOrder) {
        // The widths are zero, 1, half and full; RandomElement fills bits/16 words, so the first
        // two both give k = 0.
        for (uint32_t bits : {0u, 1u, 16 * C::kHalf, 16 * C::kWords}) {
            Element<Ops> k = RandomElement<Ops>(this->rng, bits), checkedK = k;
            typename Ops::Point expected;
            ASSERT_EQ(Ops::ScalarMult(k.data(), *point, expected), 0);
            // Unlike the other functions, this one returns 1 on success and 0 on refusal.
            ASSERT_EQ(edwards::ScalarMultOfPrimeOrder<C>(checkedK.data(), *point, out), 1) << bits;
            EXPECT_EQ(Encoding<Ops>(out), Encoding<Ops>(expected)) << bits;
            // Both functions reduce their scalar in place the same way.
            EXPECT_EQ(checkedK, k) << bits;
        }
    }
    for (const Point* point : refused) {
        Element<Ops> k = RandomElement<Ops>(this->rng, 16 * C::kHalf);
        EXPECT_EQ(edwards::ScalarMultOfPrimeOrder<C>(k.data(), *point, out), 0);
    }
    Element<Ops> anyK = RandomElement<Ops>(this->rng, 16 * C::kHalf);
    EXPECT_EQ(edwards::ScalarMultOfPrimeOrder<C>(anyK.data(), Neutral<Ops>(), out), 0);

    std::vector<std::string> commands;
    // Multiples 1 to 9 of the small-order point, where sums of equal points come up, checked
    // against the oracle's "pmul".
    for (int k = 1; k <= 9; ++k) commands.push_back(Command<Ops>("pmul", {std::to_string(k), torsionHex}));
    const auto answers = Oracle(commands);
    for (int k = 1; k <= 9; ++k) {
        Element<Ops> scalar{};
        scalar[0] = static_cast<uint16_t>(k);
        ASSERT_EQ(Ops::ScalarMult(scalar.data(), torsion, out), 0);
        EXPECT_EQ(Encoding<Ops>(out), answers[k - 1]) << k;
    }
    Element<Ops> scalar = RandomElement<Ops>(this->rng, 16 * C::kHalf);
    // Any multiple of the neutral point is the neutral point, while a zero Z is refused with
    // kZeroZ.
    ASSERT_EQ(Ops::ScalarMult(scalar.data(), Neutral<Ops>(), out), 0);
    EXPECT_EQ(Ops::PointsEqual(out, Neutral<Ops>()), 1);
    typename Ops::Point zeroZ = base;
    Ops::Zero(zeroZ.Z);
    EXPECT_EQ(Ops::ScalarMult(scalar.data(), zeroZ, out), Ops::kZeroZ);
}

// Checks Ed511187_IsOnCurve on its own: it returns 0 for B and 2B and -910 for an X raised by one,
// whether Z is kept or zeroed.
TEST(EdwardsCurveChecks, Ed511187CurveEquation) {
    const auto base = BasePoint<Ed511187Ops>();
    Ed511187Point twice, offCurve = base;
    ASSERT_EQ(Ed511187_DoublePoint(base, twice), 0);
    Increment_Field511187(offCurve.X);
    EXPECT_EQ(Ed511187_IsOnCurve(base), 0);
    EXPECT_EQ(Ed511187_IsOnCurve(twice), 0);
    EXPECT_EQ(Ed511187_IsOnCurve(offCurve), -910);
    Zero_Field511187(offCurve.Z);
    EXPECT_EQ(Ed511187_IsOnCurve(offCurve), -910);
    // (0, 1, 0, 0) meets the equation multiplied out by Z, yet stands for no point.
    Ed511187Point zeroZ = Neutral<Ed511187Ops>();
    Zero_Field511187(zeroZ.Z);
    EXPECT_EQ(Ed511187_IsOnCurve(zeroZ), -910);
}

}  // namespace

}  // namespace JUV_TEST_FILE
