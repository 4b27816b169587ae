// Ed511187 against fixtures from the independent python reference (tests/gen/gen_edwards_vectors.py),
// and the codes of its edge cases.
#include "crypto/Ed511187.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "crypto/Codecs.h"
#include "support/SignatureCases.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::Hex;

namespace {

const juvtest::SignatureScheme kScheme = {64, Ed511187_GenerateKeyPair, Ed511187_Sign, Ed511187_Verify};

std::vector<juvtest::SignatureCase> Cases() { return juvtest::ReadSignatureCases("vectors/edwards/ed511187.txt"); }

// 32 words as the 64 bytes of a key or of S' in the system's order.
Bytes WordBytes(const uint16_t* words) {
    Bytes out(64);
    WordsToBytesBE(words, 32, out.data());
    return out;
}

Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

TEST(Ed511187, MatchesThePythonReference) { kScheme.ExpectFixtures(Cases()); }

TEST(Ed511187, EveryOneByteChangeIsRefused) {
    const auto cases = Cases();
    kScheme.ExpectEveryOneByteChangeRefused(
        *std::find_if(cases.begin(), cases.end(), [](const auto& c) { return c.message.size() == 33; }), -908);
}

// The public key decodes to a B, a the clamped scalar of the seed.
TEST(Ed511187, KeyGenerationFillsBothKeysWithAPointOfTheSeed) {
    Bytes publicKey(64, 0), privateKey(64, 0);
    ASSERT_EQ(Ed511187_GenerateKeyPair(publicKey.data(), privateKey.data()), 0);
    EXPECT_NE(privateKey, Bytes(64, 0));
    uint16_t scalar[64], encoding[32];
    Bytes prefix(64);
    ASSERT_EQ(Ed511187_ExpandSecret(privateKey.data(), prefix.data(), scalar), 0);
    EXPECT_EQ(scalar[0] & 7, 0);
    EXPECT_EQ(scalar[31] >> 14, 1);  // bit 510 set, bit 511 clear
    EXPECT_EQ(std::count(scalar + 32, scalar + 64, 0), 32);
    Ed511187Point expected, decoded;
    ASSERT_EQ(Ed511187_ScalarMultBase(scalar, expected), 0);
    BytesToWordsBE(publicKey.data(), 64, encoding);
    ASSERT_EQ(Ed511187_DecodePoint(encoding, decoded), 0);
    EXPECT_EQ(Ed511187_PointsEqual(expected, decoded), 1);
    uint16_t alone[64];
    ASSERT_EQ(Ed511187_SecretScalar(privateKey.data(), alone), 0);
    ASSERT_EQ(Ed511187_ExpandSecret(privateKey.data(), prefix.data(), scalar), 0);
    EXPECT_EQ(0, std::memcmp(scalar, alone, sizeof scalar));
    EXPECT_EQ(Ed511187_ExpandSecret(privateKey.data(), nullptr, scalar), -901);

    juvtest::FixedRandom failing({}, true);
    EXPECT_EQ(Ed511187_GenerateKeyPair(publicKey.data(), privateKey.data()), -12);
}

TEST(Ed511187, CodesOfTheEdgeCases) {
    const auto c = Cases()[2];
    const Bytes sPart(c.signature.begin(), c.signature.begin() + 64),
        rPart(c.signature.begin() + 64, c.signature.end());
    uint16_t words[32] = {};
    Ed511187Point point;
    words[0] = 1;
    const Bytes neutral = WordBytes(words);
    words[0] = 0;
    const Bytes yZero = WordBytes(words);
    words[0] = 2;
    ASSERT_EQ(Ed511187_DecodePoint(words, point), -907);  // (4 - 1) / (4d + 1) is no square
    const Bytes noRoot = WordBytes(words);
    std::copy(Curve511187::kP.begin(), Curve511187::kP.end(), words);
    words[0] += 1;
    const Bytes yAboveP = WordBytes(words);
    std::copy(Curve511187::kL.begin(), Curve511187::kL.end(), words);
    const Bytes l = WordBytes(words);
    words[0] += 1;
    const Bytes lPlusOne = WordBytes(words);
    kScheme.ExpectCodes(
        c.message,
        {
            {"valid", c.publicKey, c.signature, 0},
            {"halves swapped", c.publicKey, Join(rPart, sPart), -908},
            {"S above L", c.publicKey, Join(lPlusOne, rPart), -908},
            // With the neutral point as key and as R, [8][S]B must be the neutral point: S = L and S = 0 pass.
            {"S = L, neutral key and R", neutral, Join(l, neutral), 0},
            {"S = 0, neutral key and R", neutral, Join(Bytes(64, 0), neutral), 0},
            {"S = L + 1, neutral key and R", neutral, Join(lPlusOne, neutral), -908},
            {"key without a point", noRoot, c.signature, -908},
            {"key y above p", yAboveP, c.signature, -904},
            {"key y zero", yZero, c.signature, -912},
            {"R without a point", c.publicKey, Join(sPart, noRoot), -908},
            {"R y above p", c.publicKey, Join(sPart, yAboveP), -904},
        });

    Bytes out(128);
    EXPECT_EQ(Ed511187_Sign(nullptr, 0, c.seed.data(), c.publicKey.data(), out.data()), -901);
    EXPECT_EQ(Ed511187_Verify(nullptr, 0, c.publicKey.data(), c.signature.data()), -901);
}

// The key handed to the signing is not trusted: a wrong one gives the same signature as the right one.
TEST(Ed511187, SigningDerivesThePublicKeyFromTheSeed) {
    const auto cases = Cases();
    EXPECT_EQ(Hex(kScheme.Sign(cases[5].seed, cases[6].publicKey, cases[5].message)), Hex(cases[5].signature));
}

}  // namespace

}  // namespace JUV_TEST_FILE
