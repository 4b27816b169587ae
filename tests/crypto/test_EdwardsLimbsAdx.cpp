// Ed25519's field arithmetic on MULX/ADX against the portable limbs it stands in for: the same limbs
// from every product, square, sum and difference, on the values where carries and folds reach their
// ends (limbs of all ones, values just below 2^256, multiples of p) and on random ones.
#include "crypto/EdwardsLimbsAdx.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace JUV_TEST_FILE {

#ifdef JUV_EDWARDS_ADX

using namespace juv;
using namespace juv::edwards;

namespace {

using Limbs = std::array<uint64_t, 4>;

constexpr uint64_t kOnes = ~uint64_t{0};
constexpr uint64_t kTop = uint64_t{1} << 63;

// Any value below 2^256 is a valid operand: the limbs are never reduced below p between operations.
const std::vector<Limbs> kEdges = {
    {0, 0, 0, 0},
    {1, 0, 0, 0},
    {37, 0, 0, 0},
    {38, 0, 0, 0},
    {kOnes - 19, kOnes, kOnes, kOnes >> 1},  // p - 1
    {kOnes - 18, kOnes, kOnes, kOnes >> 1},  // p
    {kOnes - 37, kOnes, kOnes, kOnes},       // 2p
    {kOnes - 38, kOnes, kOnes, kOnes},       // 2^256 - 39
    {kOnes, kOnes, kOnes, kOnes >> 1},       // 2^255 - 1
    {0, 0, 0, kTop},                         // 2^255
    {kOnes, kOnes, kOnes, kOnes},            // 2^256 - 1
    {0, kOnes, kOnes, kOnes},
    {kOnes, 0, kOnes, 0},
    {0, kOnes, 0, kOnes},
    {kOnes, 0, 0, 0},
    {0, 0, 0, 1},
};

template <class Curve>
Fe<Curve> ToFe(const Limbs& limbs) {
    Fe<Curve> e;
    for (int i = 0; i < 4; ++i) e.v[i] = limbs[i];
    return e;
}

template <class Curve>
Limbs ToLimbs(const Fe<Curve>& e) {
    return {e.v[0], e.v[1], e.v[2], e.v[3]};
}

// The four results of one curve type: a b, a^2, a + b, a - b.
template <class Curve>
std::array<Limbs, 4> Results(const Limbs& a, const Limbs& b) {
    const Fe<Curve> x = ToFe<Curve>(a), y = ToFe<Curve>(b);
    Fe<Curve> product, square, sum, difference;
    FeMul(product, x, y);
    FeSqr(square, x);
    FeAdd(sum, x, y);
    FeSub(difference, x, y);
    return {ToLimbs(product), ToLimbs(square), ToLimbs(sum), ToLimbs(difference)};
}

void ExpectSameLimbs(const Limbs& a, const Limbs& b) {
    const auto portable = Results<Curve25519>(a, b), fast = Results<Curve25519Adx>(a, b);
    const char* names[] = {"product", "square", "sum", "difference"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fast[i], portable[i]) << names[i] << " of " << std::hex << a[3] << ':' << a[2] << ':' << a[1] << ':'
                                        << a[0] << " and " << b[3] << ':' << b[2] << ':' << b[1] << ':' << b[0];
    }
}

TEST(EdwardsLimbsAdx, SameLimbsAsThePortableArithmetic) {
    if (!AdxAvailable()) GTEST_SKIP() << "no BMI2 and ADX on this processor";
    for (const Limbs& a : kEdges)
        for (const Limbs& b : kEdges) ExpectSameLimbs(a, b);
    // Random limbs, a quarter of them all ones or zero.
    std::mt19937_64 rng(25519);
    const auto limb = [&rng] {
        const uint64_t kind = rng() % 8;
        return kind == 0 ? kOnes : kind == 1 ? 0 : rng();
    };
    for (int i = 0; i < 20000; ++i) ExpectSameLimbs({limb(), limb(), limb(), limb()}, {limb(), limb(), limb(), limb()});
}

// An inversion chains some 270 operations, each fed the limbs the last one left.
TEST(EdwardsLimbsAdx, InversionsAgreeAndInvert) {
    if (!AdxAvailable()) GTEST_SKIP() << "no BMI2 and ADX on this processor";
    for (const Limbs& a : kEdges) {
        Fe<Curve25519> portable, product;
        Fe<Curve25519Adx> fast;
        FeInvert(portable, ToFe<Curve25519>(a));
        FeInvert(fast, ToFe<Curve25519Adx>(a));
        EXPECT_EQ(ToLimbs(fast), ToLimbs(portable));
        FeMul(product, portable, ToFe<Curve25519>(a));
        FeCanonical(product);
        const bool zero = FeIsZero(ToFe<Curve25519>(a));
        EXPECT_EQ(ToLimbs(product), (Limbs{zero ? 0u : 1u, 0, 0, 0}));
    }
}

}  // namespace

#endif

}  // namespace JUV_TEST_FILE
