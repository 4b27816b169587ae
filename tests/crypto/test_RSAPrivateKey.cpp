// The private operation prepared for the Chinese remainder theorem: factors recovered from n, e and d
// of keys made by OpenSSL (full-size and one-bit-short moduli, d modulo lambda(n) and modulo phi(n)),
// results against GMP, keys that are no keys, the check of each result, and threads sharing a key.
#include "crypto/RSAPrivateKey.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <thread>
#include <vector>

#include "RSATestSupport.h"
#include "crypto/RSA.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace rsatest;

namespace {

constexpr int kFailure = -9999;  // what the caller asks to hear when the key or a result is wrong

// A key as numbers, with the factors for the GMP checks.
struct Key {
    uint32_t limbs = 0;  // of the key's nominal size
    BigInt n, e, d, p, q;
};

void FromMpz(mpz_srcptr x, BigInt* out, uint32_t words) {
    BigInt_Init(out, words);
    mpz_export(out->words, nullptr, -1, sizeof(uint16_t), 0, 0, x);
}

void Param(EVP_PKEY* pkey, const char* name, mpz_ptr out) {
    BIGNUM* bn = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(pkey, name, &bn), 1) << name;
    char* hex = BN_bn2hex(bn);
    mpz_set_str(out, hex, 16);
    OPENSSL_free(hex);
    BN_free(bn);
}

// A key of `bits` bits from OpenSSL (e = 65537, d modulo lambda(n)), or with d modulo phi(n).
void OpenSSLKey(uint32_t bits, bool dModPhi, Key* key) {
    EVP_PKEY* pkey = EVP_RSA_gen(bits);
    ASSERT_NE(pkey, nullptr);
    Mpz n, e, d, p, q, phi, t;
    Param(pkey, OSSL_PKEY_PARAM_RSA_N, n);
    Param(pkey, OSSL_PKEY_PARAM_RSA_E, e);
    Param(pkey, OSSL_PKEY_PARAM_RSA_D, d);
    Param(pkey, OSSL_PKEY_PARAM_RSA_FACTOR1, p);
    Param(pkey, OSSL_PKEY_PARAM_RSA_FACTOR2, q);
    EVP_PKEY_free(pkey);
    mpz_sub_ui(phi, p, 1);
    mpz_sub_ui(t, q, 1);
    mpz_mul(phi, phi, t);
    if (dModPhi) mpz_invert(d, e, phi);
    key->limbs = (bits + 63) / 64;
    const uint32_t words = 4 * key->limbs;
    FromMpz(n, &key->n, words);
    FromMpz(e, &key->e, 16);
    FromMpz(d, &key->d, words);
    FromMpz(p, &key->p, words);
    FromMpz(q, &key->q, words);
}

// x^d mod n by key for a few x (0, 1, n - 1, random, and random ones at or above n), each against GMP.
void ExpectPowers(const RSAPrivateKey& key, const Key& k, uint64_t seed) {
    Mpz n, d, x, want, got;
    ToMpz(k.n, n);
    ToMpz(k.d, d);
    std::vector<Bytes> inputs = {Bytes(8 * k.limbs, 0), Bytes(8 * k.limbs, 0), Bytes(8 * k.limbs, 0xFF)};
    inputs[1][0] = 1;
    Mpz nMinusOne;
    mpz_sub_ui(nMinusOne, n, 1);
    Bytes last(8 * k.limbs, 0);
    mpz_export(last.data(), nullptr, -1, 1, 0, 0, nMinusOne);
    inputs.push_back(last);
    inputs.push_back(juvtest::SeededBytes(8 * k.limbs, seed));
    for (const Bytes& in : inputs) {
        BigInt bx, by;
        BigInt_FromBytes(in.data(), &bx, static_cast<uint32_t>(in.size()));
        ASSERT_EQ(key.Power(bx, &by, kFailure), 0);
        ToMpz(in, x);
        mpz_powm(want, x, d, n);
        ToMpz(by, got);
        EXPECT_EQ(mpz_cmp(got, want), 0);
    }
}

}  // namespace

TEST(RSAPrivateKey, RecoversTheFactorsOfForeignKeys) {
    struct Case {
        uint32_t bits;
        int keys;
    };
    // One-bit-short moduli are what other programs make for a nominal size more often than not.
    const Case cases[] = {{2048, 4}, {2047, 6}, {1024, 4}, {1023, 4}, {3072, 1}, {4096, 1}};
    uint64_t seed = 1;
    for (const Case& c : cases) {
        for (int i = 0; i < c.keys; ++i) {
            for (const bool dModPhi : {false, true}) {
                SCOPED_TRACE(std::to_string(c.bits) + " bits, d mod " + (dModPhi ? "phi" : "lambda"));
                Key k;
                OpenSSLKey(c.bits, dModPhi, &k);
                RSAPrivateKey key;
                ASSERT_EQ(key.Load(k.n, k.e, k.d, k.limbs, kFailure), 0);
                ExpectPowers(key, k, ++seed);
            }
        }
    }
}

TEST(RSAPrivateKey, NumbersThatAreNoKeyAreRefused) {
    Key k;
    OpenSSLKey(1024, false, &k);
    BigInt wrongD, evenN, zero, one;
    BigInt_Copy(k.d, &wrongD);
    BigInt_AddTwo(&wrongD);
    BigInt_Copy(k.n, &evenN);
    BigInt_ClearBit(&evenN, 0);
    BigInt_Init(&zero, 4 * k.limbs);
    BigInt_SetInt(&one, 1);
    struct Case {
        const char* what;
        const BigInt &n, &d;
    };
    const Case cases[] = {
        {"d that does not invert e", k.n, wrongD},
        {"d = 0", k.n, zero},
        {"d = 1", k.n, one},
        {"an even modulus", evenN, k.d},
        {"a prime as modulus", k.p, k.d},
    };
    for (const Case& c : cases) {
        RSAPrivateKey key;
        EXPECT_EQ(key.Load(c.n, k.e, c.d, k.limbs, kFailure), kFailure) << c.what;
        EXPECT_FALSE(key.Loaded()) << c.what;
    }
    RSAPrivateKey key;
    EXPECT_EQ(key.LoadFactors(k.n, k.e, k.d, k.p, k.p, k.limbs, kFailure), kFailure) << "p p is not n";
    EXPECT_EQ(key.LoadFactors(k.n, k.e, k.d, k.n, one, k.limbs, kFailure), kFailure) << "1 is no factor";
}

// A d that is right modulo p - 1 but wrong modulo q - 1 spoils one half of every result, as a fault
// would: the check refuses each one and no result leaves.
TEST(RSAPrivateKey, AResultSpoiledInOneHalfIsRefused) {
    Key k;
    OpenSSLKey(2048, false, &k);
    BigInt pMinusOne, spoiled;
    BigInt_CopyMinusOne(k.p, &pMinusOne);
    BigInt_Add(k.d, pMinusOne, &spoiled);
    RSAPrivateKey sound, faulty;
    ASSERT_EQ(sound.LoadFactors(k.n, k.e, k.d, k.p, k.q, k.limbs, kFailure), 0);
    ASSERT_EQ(faulty.LoadFactors(k.n, k.e, spoiled, k.p, k.q, k.limbs, kFailure), 0);
    ExpectPowers(sound, k, 7);
    const Bytes in = juvtest::SeededBytes(255, 8);
    BigInt x, y;
    BigInt_FromBytes(in.data(), &x, 255);
    EXPECT_EQ(faulty.Power(x, &y, kFailure), kFailure);
    EXPECT_EQ(y.count, 0u) << "nothing is written";

    // Through the RSA functions, with the codes of each.
    const uint32_t k256 = 256;
    Bytes n(k256), e(32), d(k256);
    BigInt_ToBytes(k.n, n.data(), k256);
    BigInt_ToBytes(k.e, e.data(), 32);
    BigInt_ToBytes(k.d, d.data(), k256);
    Bytes s(k256, 0xEE), c(k256), out(32);
    uint32_t length = 0;
    ASSERT_EQ(RSAEncryptOAEP(in.data(), 32, "", c.data(), n.data(), e.data(), 2048), 0);
    EXPECT_EQ(RSASignPSSWith(faulty, in.data(), 32, s.data(), n.data(), e.data(), d.data(), 2048), kRSABadSignature);
    EXPECT_EQ(s, Bytes(k256, 0xEE));
    EXPECT_EQ(RSADecryptOAEPWith(faulty, c.data(), "", out.data(), 32, &length, n.data(), e.data(), d.data(), 2048),
              kRSADecryptFailed);
    EXPECT_EQ(RSADecryptOAEPWith(sound, c.data(), "", out.data(), 32, &length, n.data(), e.data(), d.data(), 2048), 0);
    EXPECT_EQ(out, Bytes(in.begin(), in.begin() + 32));
}

// Threads share one key: its blinding pair moves on under a lock, and every result stays right.
TEST(RSAPrivateKey, ThreadsShareAKey) {
    Key k;
    OpenSSLKey(1024, false, &k);
    RSAPrivateKey key;
    ASSERT_EQ(key.Load(k.n, k.e, k.d, k.limbs, kFailure), 0);
    std::vector<std::thread> threads;
    for (uint64_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (uint64_t i = 0; i < 5; ++i) ExpectPowers(key, k, 100 * t + i);
        });
    }
    for (auto& thread : threads) thread.join();
}

}  // namespace JUV_TEST_FILE
