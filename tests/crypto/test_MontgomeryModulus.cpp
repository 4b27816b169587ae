// The limb arithmetic behind the RSA private operation, against GMP: a prepared modulus (entering,
// leaving, powers) and the masked reduction and gcd that work on secret moduli.
#include "crypto/MontgomeryModulus.h"

#include <gtest/gtest.h>

#include <vector>

#include "RSATestSupport.h"
#include "crypto/MontgomeryLimbs.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace rsatest;

namespace {

using Limbs = std::vector<uint64_t>;

Limbs RandomLimbs(uint32_t n, uint64_t seed) {
    const Bytes b = juvtest::SeededBytes(8 * size_t{n}, seed);
    Limbs out(n);
    std::memcpy(out.data(), b.data(), b.size());
    return out;
}

void ToMpz(const Limbs& x, mpz_ptr out) { mpz_import(out, x.size(), -1, sizeof(uint64_t), 0, 0, x.data()); }

Limbs FromMpz(mpz_srcptr x, uint32_t n) {
    Limbs out(n);
    mpz_export(out.data(), nullptr, -1, sizeof(uint64_t), 0, 0, x);
    return out;
}

// Odd moduli of 1, 2 and 16 limbs, one with a zero top limb, one just below 2^64, one of a single bit
// above 1.
std::vector<Limbs> Moduli() {
    std::vector<Limbs> out;
    for (const uint32_t n : {1u, 2u, 16u}) {
        Limbs m = RandomLimbs(n, n);
        m[0] |= 1;
        out.push_back(m);
    }
    Limbs topZero = RandomLimbs(4, 7);
    topZero[0] |= 1;
    topZero[3] = 0;
    out.push_back(topZero);
    out.push_back({~uint64_t{0}});
    out.push_back({3});
    return out;
}

}  // namespace

TEST(MontgomeryModulus, EnterLeaveAndPowerAgreeWithGmp) {
    uint64_t seed = 100;
    for (const Limbs& m : Moduli()) {
        const auto n = static_cast<uint32_t>(m.size());
        SCOPED_TRACE(n);
        MontgomeryModulus mod;
        Limbs storage(MontgomeryModulus::StorageLimbs(n), ~uint64_t{0});  // not zeroed: Prepare clears it
        ASSERT_EQ(mod.Prepare(m.data(), n, storage.data()), 0);
        Mpz gm, gx, gr, ge, want;
        ToMpz(m, gm);
        mpz_setbit(gr, 64 * n);
        // Double-width values below m R: zero, m R - 1, and random ones.
        Limbs top(2 * n);
        mpz_mul(gx, gm, gr);
        mpz_sub_ui(gx, gx, 1);
        top = FromMpz(gx, 2 * n);
        std::vector<Limbs> xs = {Limbs(2 * n), top};
        for (int i = 0; i < 4; ++i) {
            Limbs x = RandomLimbs(2 * n, ++seed);
            ToMpz(x, gx);
            mpz_mul(want, gm, gr);
            mpz_mod(gx, gx, want);
            xs.push_back(FromMpz(gx, 2 * n));
        }
        std::vector<uint64_t> scratch(mod.ScratchLimbs());
        for (const Limbs& x : xs) {
            Limbs entered(n), back(n), power(n), plain(n);
            mod.Enter(x.data(), 2 * n, entered.data(), scratch.data());
            ToMpz(x, gx);
            mpz_mul(want, gx, gr);
            mpz_mod(want, want, gm);
            EXPECT_EQ(entered, FromMpz(want, n));
            mod.Leave(entered.data(), back.data(), scratch.data());
            mpz_mod(want, gx, gm);
            EXPECT_EQ(back, FromMpz(want, n));
            // A power over more exponent limbs than the modulus has, and over a cut number of bits.
            const Limbs e = RandomLimbs(n + 1, ++seed);
            for (const uint32_t bits : {0u, 1u, 17u, 64 * (n + 1)}) {
                ASSERT_EQ(mod.Power(entered.data(), e.data(), n + 1, bits, power.data()), 0);
                mod.Leave(power.data(), plain.data(), scratch.data());
                ToMpz(e, ge);
                mpz_fdiv_r_2exp(ge, ge, bits);
                mpz_powm(want, gx, ge, gm);
                EXPECT_EQ(plain, FromMpz(want, n)) << bits << " bits";
            }
        }
    }
}

TEST(MontgomeryLimbs, MaskedReductionAndGcdAgreeWithGmp) {
    uint64_t seed = 200;
    for (const Limbs& m : Moduli()) {
        const auto n = static_cast<uint32_t>(m.size());
        SCOPED_TRACE(n);
        Mpz gm, ga, want;
        ToMpz(m, gm);
        Limbs mMinusOne = m;
        mMinusOne[0] ^= 1;  // even, and for m = 1 zero (skipped below)
        std::vector<Limbs> as = {Limbs(n), mMinusOne, m, RandomLimbs(n, ++seed)};
        std::vector<uint64_t> scratch(4 * n + 4);
        for (const Limbs& a : as) {
            Limbs g(n);
            GcdOddLimbs(g.data(), a.data(), m.data(), n, scratch.data());
            ToMpz(a, ga);
            mpz_gcd(want, ga, gm);
            EXPECT_EQ(g, FromMpz(want, n));
        }
        // Reduction by an even modulus (as p - 1 is) and by the odd one, of numbers up to three times as long.
        for (const Limbs* modulus : {&m, static_cast<const Limbs*>(&mMinusOne)}) {
            Mpz gmod;
            ToMpz(*modulus, gmod);
            if (mpz_sgn(gmod.v) == 0) continue;
            for (const uint32_t xLimbs : {1u, n, 3 * n}) {
                const Limbs x = RandomLimbs(xLimbs, ++seed);
                Limbs r(n);
                ReduceLimbsBitwise(r.data(), x.data(), xLimbs, modulus->data(), n, scratch.data());
                ToMpz(x, ga);
                mpz_mod(want, ga, gmod);
                EXPECT_EQ(r, FromMpz(want, n)) << xLimbs << " limbs";
            }
        }
    }
}

}  // namespace JUV_TEST_FILE
