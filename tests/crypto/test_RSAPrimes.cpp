#include "crypto/RSAPrimes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "RSATestSupport.h"
#include "crypto/Random.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace rsatest;

namespace {

BigInt FromMpz(mpz_srcptr v, uint32_t spare = 0) {
    BigInt r;
    EXPECT_EQ(BigInt_Init(&r, static_cast<uint32_t>((mpz_sizeinbase(v, 2) + 15) / 16) + spare), 0);
    size_t written = 0;
    if (mpz_sgn(v) != 0) mpz_export(r.words, &written, -1, sizeof(uint16_t), 0, 0, v);
    return r;
}

BigInt FromText(const char* text, int base = 10) {
    Mpz v;
    mpz_set_str(v, text, base);
    return FromMpz(v);
}

size_t Bits(const BigInt& a) {
    Mpz v;
    ToMpz(a, v);
    return mpz_sgn(v.v) == 0 ? 0 : mpz_sizeinbase(v, 2);
}

// A random source that replays a counter, so that a test knows every byte drawn.
uint8_t gNextByte = 0;
bool CountingSource(uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = gNextByte++;
    return true;
}

class CountingRandom {
public:
    CountingRandom() { gNextByte = 0, previous_ = SetRandomSource(CountingSource); }
    ~CountingRandom() { SetRandomSource(previous_); }

private:
    RandomSource previous_;
};

// Trial division up to the square root: the certificate check's ground truth for small numbers.
bool IsPrimeByTrialDivision(uint64_t n) {
    if (n < 2) return false;
    for (uint64_t p = 2; p * p <= n; ++p) {
        if (n % p == 0) return false;
    }
    return true;
}

// Checks Maurer's certificate level by level with GMP: every level is n = 2 R q + 1 with q the level
// below, R < 2q + 2 (so a composite n is impossible), a^(n-1) = 1 and gcd(a^(2R) - 1, n) = 1 mod n
// (Pocklington); the deepest q is checked by trial division.
struct MaurerChain {
    struct Step {
        std::string n, q, R, a;
    };
    std::vector<Step> steps;

    MaurerStepObserver Observer() {
        return [this](const BigInt& n, const BigInt& q, const BigInt& R, const BigInt& a) {
            steps.push_back({Text(n), Text(q), Text(R), Text(a)});
        };
    }

    static std::string Text(const BigInt& v) {
        Mpz m;
        ToMpz(v, m);
        char* s = mpz_get_str(nullptr, 16, m);
        std::string out(s);
        free(s);
        return out;
    }

    void ExpectProves(const BigInt& prime) const {
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back().n, Text(prime));
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("level " + std::to_string(i));
            Mpz n, q, R, a, t, g;
            mpz_set_str(n, steps[i].n.c_str(), 16);
            mpz_set_str(q, steps[i].q.c_str(), 16);
            mpz_set_str(R, steps[i].R.c_str(), 16);
            mpz_set_str(a, steps[i].a.c_str(), 16);
            if (i == 0) {
                ASSERT_LE(mpz_sizeinbase(q, 2), 20u);
                EXPECT_TRUE(IsPrimeByTrialDivision(mpz_get_ui(q)));
            } else {
                EXPECT_EQ(steps[i].q, steps[i - 1].n) << "q is the prime proven one level down";
            }
            mpz_mul(t, R, q);
            mpz_mul_2exp(t, t, 1);
            mpz_add_ui(t, t, 1);
            EXPECT_EQ(mpz_cmp(t, n), 0) << "n = 2 R q + 1";
            mpz_mul_2exp(t, q, 1);
            mpz_add_ui(t, t, 2);
            EXPECT_LT(mpz_cmp(R, t), 0) << "R < 2q + 2";
            mpz_sub_ui(t, n, 1);
            mpz_powm(t, a, t, n);
            EXPECT_EQ(mpz_cmp_ui(t.v, 1), 0) << "a^(n-1) = 1";
            mpz_mul_2exp(t, R, 1);
            mpz_powm(t, a, t, n);
            mpz_sub_ui(t, t, 1);
            mpz_gcd(g, t, n);
            EXPECT_EQ(mpz_cmp_ui(g.v, 1), 0) << "gcd(a^(2R) - 1, n) = 1";
        }
    }
};

}  // namespace

TEST(RSAPrimes, DivideBySmallPrimes) {
    struct Case {
        BigInt n;
        uint32_t count;
        int want;
    };
    std::vector<Case> cases;
    cases.push_back({FromText("0"), 6000, 0});
    cases.push_back({FromText("2"), 6000, 0});
    cases.push_back({FromText("4"), 6000, 0});
    cases.push_back({FromText("1"), 6000, 1});
    cases.push_back({FromText("3"), 6000, 1});
    cases.push_back({FromText("59359"), 6000, 1});
    cases.push_back({FromText("3523490881"), 5999, 0});  // 59359^2
    cases.push_back({FromText("3523490881"), 5998, 1});
    cases.push_back({FromText("3523490881"), 100000, 0});
    // A small prime in a record wider than its value is still a prime.
    cases.push_back({FromText("59359"), 6000, 1});
    BigInt_Grow(&cases.back().n, 8);
    for (const auto& c : cases) {
        EXPECT_EQ(DivideBySmallPrimes(c.n, c.count), c.want) << MaurerChain::Text(c.n) << " count " << c.count;
    }

    // Against GMP on numbers with and without small factors, over the word boundaries.
    std::mt19937_64 rng(1);
    for (int i = 0; i < 400; ++i) {
        Mpz n;
        const uint64_t words = 1 + rng() % 40;
        std::vector<uint16_t> w(words);
        for (auto& x : w) x = static_cast<uint16_t>(rng());
        mpz_import(n, words, -1, sizeof(uint16_t), 0, 0, w.data());
        if (i % 2 == 0) mpz_nextprime(n, n);
        if (i % 4 == 1) mpz_mul_ui(n, n, SmallPrimes[rng() % 5999]);
        const uint32_t count = static_cast<uint32_t>(rng() % 6001);
        int want = mpz_odd_p(n.v) ? 1 : 0;
        for (uint32_t j = 0; want == 1 && j < std::min(count, 5999u); ++j) {
            if (mpz_cmp_ui(n.v, SmallPrimes[j]) <= 0) break;
            if (mpz_divisible_ui_p(n, SmallPrimes[j]) != 0) want = 0;
        }
        EXPECT_EQ(DivideBySmallPrimes(FromMpz(n, static_cast<uint32_t>(rng() % 3)), count), want)
            << MaurerChain::Text(FromMpz(n)) << " count " << count;
    }
}

TEST(RSAPrimes, MillerRabinAndIsProbablePrimeAgreeWithGmp) {
    // Carmichael numbers and strong pseudoprimes to small bases fool weaker tests.
    const char* composites[] = {"1",
                                "9",
                                "561",
                                "2047",
                                "41041",
                                "825265",
                                "3215031751",
                                "3825123056546413051",
                                "318665857834031151167461",
                                "170141183460469231731687303715884105721"};
    // The last one is the Mersenne prime 2^521 - 1.
    const char* primes[] = {
        "3",
        "5",
        "7",
        "65537",
        "170141183460469231731687303715884105727",
        ("686479766013060971498190079908139321726943530014330540939446345918554318339765605212255964"
         "0661454554977296311391480858037121987999716643812574028291115057151")};
    // The bases are random and a quarter of them can lie for these numbers: 64 rounds make a lie
    // out of reach, where 5 let one through now and then.
    for (const char* c : composites) {
        EXPECT_EQ(MillerRabin(FromText(c), 64), 0) << c;
        EXPECT_EQ(IsProbablePrime(FromText(c), 64, 2048), 0) << c;
    }
    for (const char* p : primes) {
        EXPECT_EQ(MillerRabin(FromText(p), 5), 1) << p;
        EXPECT_EQ(IsProbablePrime(FromText(p), 5, 4096), 1) << p;
    }
    std::mt19937_64 rng(2);
    for (int i = 0; i < 60; ++i) {
        Mpz n, p2;
        std::vector<uint16_t> w(2 + rng() % 30);
        for (auto& x : w) x = static_cast<uint16_t>(rng());
        mpz_import(n, w.size(), -1, sizeof(uint16_t), 0, 0, w.data());
        mpz_nextprime(n, n);
        if (i % 2 == 1) {
            // A product of two primes above the small-prime table, so Miller-Rabin has to find it.
            mpz_set_ui(p2, 60000 + rng() % 1000000);
            mpz_nextprime(p2, p2);
            mpz_mul(n, n, p2);
        }
        const int want = mpz_probab_prime_p(n, 30) > 0 ? 1 : 0;
        EXPECT_EQ(MillerRabin(FromMpz(n), 5), want);
        EXPECT_EQ(IsProbablePrime(FromMpz(n), 4, 3072), want);
    }
}

// The last small prime that a size divides by refuses its multiple at once; the first one beyond it lets
// the multiple through to Miller-Rabin, whose failing random source then shows that it was reached.
TEST(RSAPrimes, IsProbablePrimeDividesByAsManySmallPrimesAsTheSizeSays) {
    const struct {
        uint32_t bits, count;
    } sizes[] = {{2048, 1500}, {3072, 3000}, {140, 700}, {170, 800}, {200, 900}, {4096, 5999}, {1024, 5999}};
    const RandomSource previous = SetRandomSource([](uint8_t*, size_t) { return false; });
    for (const auto& size : sizes) {
        for (const uint32_t index : {size.count - 1, size.count}) {
            if (index >= 5999) continue;
            Mpz n;
            mpz_set_str(n, "2305843009213693951", 10);  // 2^61 - 1, a prime above the table
            mpz_mul_ui(n, n, SmallPrimes[index]);
            EXPECT_EQ(IsProbablePrime(FromMpz(n), 4, size.bits), index < size.count ? 0 : kRandomFailure)
                << size.bits << " bits, prime " << SmallPrimes[index];
        }
    }
    SetRandomSource(previous);
}

TEST(RSAPrimes, MillerRabinRounds) {
    EXPECT_EQ(RSAMillerRabinRounds(1024), 5);
    EXPECT_EQ(RSAMillerRabinRounds(2048), 5);
    EXPECT_EQ(RSAMillerRabinRounds(3072), 4);
    EXPECT_EQ(RSAMillerRabinRounds(4096), 4);
    EXPECT_EQ(RSAMillerRabinRounds(1000), kRSABadSize);
}

TEST(RSAPrimes, RandomNumbersOfAnExactSize) {
    {
        // Bit i of RandomBits is the low bit of random byte i; the top bit is always set.
        CountingRandom counting;
        BigInt r;
        ASSERT_EQ(RandomBits(&r, 20), 0);
        EXPECT_EQ(MaurerChain::Text(r), "aaaaa");
        EXPECT_EQ(gNextByte, 19) << "k - 1 bytes are drawn";
    }
    for (const uint32_t k : {1u, 2u, 15u, 16u, 17u, 31u, 256u, 1023u, 1024u}) {
        BigInt r, odd;
        ASSERT_EQ(RandomBits(&r, k), 0);
        EXPECT_EQ(Bits(r), k);
        ASSERT_EQ(RandomOddBits(k, &odd), 0);
        EXPECT_EQ(Bits(odd), k);
        EXPECT_EQ(BigInt_TestBit(odd, 0), 1);
    }
    BigInt r;
    ASSERT_EQ(RandomBits(&r, 0), 0);
    EXPECT_EQ(BigInt_IsZero(r), 1);
}

TEST(RSAPrimes, PublicExponentIsOddAndBetweenTheBounds) {
    for (int i = 0; i < 200; ++i) {
        BigInt e;
        ASSERT_EQ(RSARandomPublicExponent(&e), 0);
        EXPECT_EQ(BigInt_TestBit(e, 0), 1);
        EXPECT_GE(Bits(e), 17u) << "above 2^16";
        EXPECT_LE(Bits(e), 256u) << "below 2^256";
    }
    EXPECT_EQ(RSARandomPublicExponent(nullptr), kRSANullPointer);
}

// Every level of the construction is checked as a Pocklington certificate, independently of our code.
TEST(RSAPrimes, MaurerPrimesCarryAValidCertificate) {
    for (const uint32_t k : {21u, 40u, 41u, 64u, 100u, 300u, 512u, 1024u}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        MaurerChain chain;
        BigInt n;
        ASSERT_EQ(MaurerProvablePrime(k, &n, chain.Observer()), 0);
        chain.ExpectProves(n);
        // R = I - 1 or I gives one bit less; rare enough to ignore from 100 bits up.
        EXPECT_TRUE(Bits(n) == k || (k < 100 && Bits(n) == k - 1)) << Bits(n);
    }
    for (uint32_t k = 2; k <= 20; ++k) {
        BigInt n;
        ASSERT_EQ(MaurerProvablePrime(k, &n), 0);
        EXPECT_EQ(Bits(n), k);
        Mpz v;
        ToMpz(n, v);
        EXPECT_TRUE(IsPrimeByTrialDivision(mpz_get_ui(v))) << mpz_get_ui(v);
    }
    BigInt n;
    EXPECT_EQ(MaurerProvablePrime(1, &n), kRSABadSize);
}

TEST(RSAPrimes, GeneratedPrimesMakeAModulusOfExactlyTheSize) {
    BigInt p, q;
    ASSERT_EQ(RSAGeneratePrimes(1024, &p, &q), 0);
    EXPECT_EQ(Bits(p), 512u);
    EXPECT_EQ(Bits(q), 512u);
    EXPECT_TRUE(RSAPrimesFit(p, q, 1024));
    Mpz mp, mq, t;
    ToMpz(p, mp);
    ToMpz(q, mq);
    mpz_mul(t, mp, mq);
    EXPECT_EQ(mpz_sizeinbase(t, 2), 1024u);
    mpz_sub(t, mp, mq);
    mpz_abs(t, t);
    EXPECT_GT(mpz_sizeinbase(t, 2), 412u) << "p and q lie more than 2^412 apart";
    EXPECT_GT(mpz_probab_prime_p(mp, 30), 0);
    EXPECT_GT(mpz_probab_prime_p(mq, 30), 0);
    EXPECT_EQ(RSAGeneratePrimes(1000, &p, &q), kRSABadSize);
}

TEST(RSAPrimes, PrimesThatDoNotFitAreReplacedByLargerOnes) {
    Mpz low, low2, high, high2, large;
    // Just above 2^511: the product has 1023 bits, one short of the size.
    mpz_setbit(low, 511);
    mpz_nextprime(low, low);
    mpz_nextprime(low2, low);
    EXPECT_FALSE(RSAPrimesFit(FromMpz(low2), FromMpz(low), 1024));
    // Just below 2^512: a full-size product, but the two are too near each other.
    mpz_setbit(high, 512);
    mpz_sub_ui(high, high, 1u << 30);
    mpz_nextprime(high, high);
    mpz_nextprime(high2, high);
    EXPECT_FALSE(RSAPrimesFit(FromMpz(high2), FromMpz(high), 1024));
    mpz_setbit(large, 511);
    mpz_setbit(large, 510);
    mpz_nextprime(large, large);
    EXPECT_TRUE(RSAPrimesFit(FromMpz(high), FromMpz(large), 1024));

    // A first draw of primes that cannot fit: generation goes on until the two largest do.
    static int draws;
    draws = 0;
    const RSAPrimeDraw shortFirst = [](uint32_t k, BigInt* a, BigInt* b) {
        if (draws++ > 0) return RSADrawPrimePair(k, a, b);
        Mpz v;
        mpz_setbit(v, k - 1);
        mpz_nextprime(v, v);
        *a = FromMpz(v);
        mpz_nextprime(v, v);
        *b = FromMpz(v);
        return 0;
    };
    BigInt p, q;
    ASSERT_EQ(RSAGeneratePrimePair(1024, &p, &q, shortFirst), 0);
    EXPECT_GE(draws, 2);
    EXPECT_TRUE(RSAPrimesFit(p, q, 1024));
}

}  // namespace JUV_TEST_FILE
