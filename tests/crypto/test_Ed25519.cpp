// Ed25519: the RFC 8032 order against RFC 8032, Wycheproof and OpenSSL (the first two also with the
// fast paths turned off); the system's own word order against fixtures from the python reference
// (tests/gen/gen_edwards_vectors.py).
#include "crypto/Ed25519.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "crypto/Codecs.h"
#include "crypto/CpuFeatures.h"
#include "crypto/Random.h"
#include "support/SignatureCases.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::FixedRandom;
using juvtest::Hex;

namespace {

const juvtest::SignatureScheme kSystem = {32, Ed25519_GenerateKeyPair, Ed25519_Sign, Ed25519_Verify};
const juvtest::SignatureScheme kRfc = {32, Ed25519_GenerateKeyPairLE, Ed25519_SignLE, Ed25519_VerifyLE};
const uint8_t* Ptr(const Bytes& b) { return juvtest::NonNull(b); }

// The system's byte order exchanges the bytes of every pair against RFC 8032.
Bytes SwapPairs(Bytes b) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
}

struct OpenSSLKey {
    EVP_PKEY* key;
    explicit OpenSSLKey(const Bytes& seed)
        : key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size())) {}
    ~OpenSSLKey() { EVP_PKEY_free(key); }

    Bytes PublicKey() const {
        Bytes out(32);
        size_t n = out.size();
        EXPECT_EQ(EVP_PKEY_get_raw_public_key(key, out.data(), &n), 1);
        return out;
    }

    Bytes Sign(const Bytes& message) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        Bytes out(64);
        size_t n = out.size();
        EXPECT_EQ(EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key), 1);
        EXPECT_EQ(EVP_DigestSign(ctx, out.data(), &n, Ptr(message), message.size()), 1);
        EVP_MD_CTX_free(ctx);
        return out;
    }

    bool Verify(const Bytes& message, const Bytes& signature) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EXPECT_EQ(EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key), 1);
        const int ok = EVP_DigestVerify(ctx, signature.data(), signature.size(), Ptr(message), message.size());
        EVP_MD_CTX_free(ctx);
        return ok == 1;
    }
};

// Runs check on the arithmetic this processor runs fastest, then on the portable one.
void OnBothPaths(const std::function<void()>& check) {
    for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable ? "portable arithmetic" : "fastest arithmetic");
        ForcePortableCrypto(portable);
        check();
    }
    ForcePortableCrypto(false);
}

// An element of 32 words as the 32 bytes of a key or S' in the system's order.
Bytes WordBytes(const uint16_t* words) {
    Bytes out(32);
    WordsToBytesBE(words, 16, out.data());
    return out;
}

// Runs first in this program, so the base table is built while several threads ask for it at once.
TEST(Ed25519, ThreadsSigningAtOnceAgreeWithOneThread) {
    const auto cases = juvtest::ReadSignatureCases("vectors/edwards/ed25519_words.txt");
    std::vector<Bytes> results(cases.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < cases.size(); ++i) {
        threads.emplace_back([&, i] {
            results[i].resize(64);
            Ed25519_Sign(Ptr(cases[i].message), static_cast<uint32_t>(cases[i].message.size()), cases[i].seed.data(),
                         cases[i].publicKey.data(), results[i].data());
        });
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Hex(results[i]), Hex(cases[i].signature)) << i;
}

TEST(Ed25519, Rfc8032VectorsThroughTheLittleEndianOperations) {
    const auto cases = juvtest::ReadSignatureCases("vectors/edwards/rfc8032_ed25519.txt");
    OnBothPaths([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(Hex(c.seed));
            EXPECT_EQ(Hex(kRfc.PublicKeyOf(c.seed)), Hex(c.publicKey));
            EXPECT_EQ(Hex(kRfc.Sign(c.seed, c.publicKey, c.message)), Hex(c.signature));
            EXPECT_EQ(kRfc.Verify(c.publicKey, c.message, c.signature), 0);
            // The system's own operations neither verify them nor make them.
            EXPECT_NE(kSystem.Verify(SwapPairs(c.publicKey), c.message, c.signature), 0);
            EXPECT_NE(Hex(kSystem.Sign(c.seed, c.publicKey, c.message)), Hex(c.signature));
        }
    });
}

// Every case of the suite through the little-endian verification. The function takes exactly 64
// signature bytes, so a signature of another length is refused before the call, as a caller must.
// One case meets a rule of the system's own that the suite does not share: an R of y = 1 with the sign
// bit set decodes to X = p, the neutral point, instead of failing, so case 151 (whose S was computed for
// that R) is valid here. (S equal to L would pass the range test too, but no case depends on it.)
TEST(Ed25519, WycheproofThroughTheLittleEndianVerification) {
    const std::set<int> validByTheSystemsRule = {151};
    std::ifstream in(juvtest::TestPath("vectors/wycheproof/ed25519_test.json"));
    const auto suite = nlohmann::json::parse(in);
    int count = 0;
    for (const auto& group : suite["testGroups"]) {
        const Bytes publicKey = juvtest::FromHex(group["publicKey"]["pk"].get<std::string>());
        ASSERT_EQ(publicKey.size(), 32u);
        for (const auto& test : group["tests"]) {
            const Bytes message = juvtest::FromHex(test["msg"].get<std::string>());
            const Bytes signature = juvtest::FromHex(test["sig"].get<std::string>());
            const bool valid = test["result"] == "valid" || validByTheSystemsRule.count(test["tcId"].get<int>()) > 0;
            SCOPED_TRACE("tcId " + std::to_string(test["tcId"].get<int>()) + ": " + test["comment"].get<std::string>());
            ++count;
            if (signature.size() != 64) {
                EXPECT_NE(test["result"], "valid");
                continue;
            }
            OnBothPaths([&] {
                const int rc = kRfc.Verify(publicKey, message, signature);
                if (valid) {
                    EXPECT_EQ(rc, 0);
                } else {
                    EXPECT_NE(rc, 0);
                }
            });
        }
    }
    EXPECT_EQ(count, suite["numberOfTests"].get<int>());
}

TEST(Ed25519, KeysAndSignaturesAgreeWithOpenSSL) {
    for (uint64_t i = 0; i < 40; ++i) {
        const Bytes seed = juvtest::SeededBytes(32, i), message = juvtest::SeededBytes(i * 7, i + 1000);
        const OpenSSLKey peer(seed);
        const Bytes rfcKey = peer.PublicKey();
        EXPECT_EQ(Hex(kSystem.PublicKeyOf(seed)), Hex(SwapPairs(rfcKey)));
        EXPECT_EQ(Hex(kRfc.PublicKeyOf(seed)), Hex(rfcKey));
        const Bytes ours = kRfc.Sign(seed, rfcKey, message);
        EXPECT_EQ(Hex(ours), Hex(peer.Sign(message)));
        EXPECT_TRUE(peer.Verify(message, ours));
        EXPECT_EQ(kRfc.Verify(rfcKey, message, peer.Sign(message)), 0);
    }
}

TEST(Ed25519, SystemOrderMatchesThePythonReference) {
    const auto cases = juvtest::ReadSignatureCases("vectors/edwards/ed25519_words.txt");
    kSystem.ExpectFixtures(cases);
    for (const auto& c : cases) EXPECT_NE(kRfc.Verify(c.publicKey, c.message, c.signature), 0);
}

TEST(Ed25519, EveryOneByteChangeIsRefused) {
    const auto cases = juvtest::ReadSignatureCases("vectors/edwards/ed25519_words.txt");
    kSystem.ExpectEveryOneByteChangeRefused(
        *std::find_if(cases.begin(), cases.end(), [](const auto& c) { return c.message.size() == 33; }), -408);
}

// Public keys and signatures built by hand, in the system's order, and the codes they give.
TEST(Ed25519, CodesOfTheEdgeCases) {
    const auto c = juvtest::ReadSignatureCases("vectors/edwards/ed25519_words.txt")[2];
    uint16_t words[16] = {};
    auto key = [&](std::initializer_list<std::pair<int, uint16_t>> set) {
        std::fill(std::begin(words), std::end(words), 0);
        for (auto [i, w] : set) words[i] = w;
        return WordBytes(words);
    };
    const Bytes neutral = key({{0, 1}});  // y = 1, x = 0
    const Bytes yZero = key({});          // -912 inside: the point stays zero and fails at an addition
    const Bytes noRoot = key({{0, 2}});
    Ed25519Point point;
    ASSERT_EQ(Ed25519_DecodePoint(words, point), -407);  // (4 - 1) / (4d + 1) is no square
    std::copy(Curve25519::kP.begin(), Curve25519::kP.end(), words);
    words[0] += 1;
    const Bytes yAboveP = WordBytes(words);
    std::copy(Curve25519::kL.begin(), Curve25519::kL.end(), words);
    const Bytes lWords = WordBytes(words);
    words[0] += 1;
    const Bytes lPlusOne = WordBytes(words);
    auto signature = [](const Bytes& s, const Bytes& r) {
        Bytes out = s;
        out.insert(out.end(), r.begin(), r.end());
        return out;
    };
    const Bytes zero32(32, 0);
    kSystem.ExpectCodes(
        c.message,
        {
            {"valid", c.publicKey, c.signature, 0},
            {"S above L", c.publicKey, signature(lPlusOne, Bytes(c.signature.begin() + 32, c.signature.end())), -408},
            // With the neutral point as key and as R, [8][S]B must be the neutral point: S = L and S = 0 pass.
            {"S = L, neutral key and R", neutral, signature(lWords, neutral), 0},
            {"S = 0, neutral key and R", neutral, signature(zero32, neutral), 0},
            {"S = L + 1, neutral key and R", neutral, signature(lPlusOne, neutral), -408},
            {"key without a point", noRoot, c.signature, -408},
            {"key y above p", yAboveP, c.signature, -405},
            {"key y zero", yZero, c.signature, -405},
            {"R without a point", c.publicKey, signature(Bytes(c.signature.begin(), c.signature.begin() + 32), noRoot),
             -408},
            {"R y above p", c.publicKey, signature(Bytes(c.signature.begin(), c.signature.begin() + 32), yAboveP),
             -405},
            {"halves swapped", c.publicKey,
             signature(Bytes(c.signature.begin() + 32, c.signature.end()),
                       Bytes(c.signature.begin(), c.signature.begin() + 32)),
             -408},
        });

    Bytes out(64);
    EXPECT_EQ(Ed25519_Sign(nullptr, 0, c.seed.data(), c.publicKey.data(), out.data()), -401);
    EXPECT_EQ(Ed25519_Verify(nullptr, 0, c.publicKey.data(), c.signature.data()), -401);
    EXPECT_EQ(Ed25519_SignLE(nullptr, 0, c.seed.data(), c.publicKey.data(), out.data()), -401);
    EXPECT_EQ(Ed25519_VerifyLE(nullptr, 0, c.publicKey.data(), c.signature.data()), -401);
}

// The key handed to the signing is not trusted: a wrong one gives the same signature as the right one.
TEST(Ed25519, SigningDerivesThePublicKeyFromTheSeed) {
    const auto c = juvtest::ReadSignatureCases("vectors/edwards/ed25519_words.txt")[5];
    const Bytes wrongKey = juvtest::ReadSignatureCases("vectors/edwards/ed25519_words.txt")[6].publicKey;
    EXPECT_EQ(Hex(kSystem.Sign(c.seed, wrongKey, c.message)), Hex(c.signature));
    EXPECT_EQ(
        Ed25519_Sign(Ptr(c.message), static_cast<uint32_t>(c.message.size()), c.seed.data(), nullptr, Bytes(64).data()),
        0);
    const OpenSSLKey peer(c.seed);
    EXPECT_EQ(Hex(kRfc.Sign(c.seed, wrongKey, c.message)), Hex(peer.Sign(c.message)));
}

TEST(Ed25519, SecretExpansionAndKeyGeneration) {
    const Bytes seed = juvtest::SeededBytes(32, 77);
    Bytes digest(64);
    unsigned n = 0;
    ASSERT_EQ(EVP_Digest(seed.data(), seed.size(), digest.data(), &n, EVP_sha512(), nullptr), 1);
    uint16_t scalar[32], alone[32];
    Bytes prefix(32);
    ASSERT_EQ(Ed25519_ExpandSecret(seed.data(), prefix.data(), scalar), 0);
    ASSERT_EQ(Ed25519_SecretScalar(seed.data(), alone), 0);
    EXPECT_EQ(Hex(prefix), Hex(Bytes(digest.begin() + 32, digest.end())));
    Bytes clamped(digest.begin(), digest.begin() + 32);
    clamped[0] &= 0xf8;
    clamped[31] = static_cast<uint8_t>((clamped[31] & 0x3f) | 0x40);
    Bytes scalarBytes(64);
    WordsToBytesLE(scalar, 32, scalarBytes.data());
    EXPECT_EQ(Hex(Bytes(scalarBytes.begin(), scalarBytes.begin() + 32)), Hex(clamped));
    EXPECT_EQ(Hex(Bytes(scalarBytes.begin() + 32, scalarBytes.end())), Hex(Bytes(32, 0)));
    EXPECT_EQ(0, std::memcmp(scalar, alone, sizeof scalar));
    EXPECT_EQ(Ed25519_ExpandSecret(seed.data(), nullptr, scalar), -401);

    Bytes publicKey(32), privateKey(32);
    {
        FixedRandom failing({}, true);
        EXPECT_EQ(Ed25519_GenerateKeyPair(publicKey.data(), privateKey.data()), -12);
    }
    ASSERT_EQ(Ed25519_GenerateKeyPair(publicKey.data(), privateKey.data()), 0);
    const Bytes message = juvtest::SeededBytes(100, 5);
    EXPECT_EQ(kSystem.Verify(publicKey, message, kSystem.Sign(privateKey, publicKey, message)), 0);
    EXPECT_EQ(Hex(SwapPairs(publicKey)), Hex(OpenSSLKey(privateKey).PublicKey()));
}

}  // namespace

}  // namespace JUV_TEST_FILE
