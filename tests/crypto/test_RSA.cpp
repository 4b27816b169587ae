/*
 * Tests the OAEP encryption and PSS signature functions on raw key bytes against a Python oracle.
 * Keys of 1024 to 4096 bits come once per suite from OracleKeys into a map keyed by bit size; the
 * helpers call the functions under test with K-byte buffers, while Request, OracleEncrypt and
 * OracleSign build JSON requests that AskOracle answers in request order. Decrypt surrounds its
 * output with sentinel bytes, so every decryption also checks that nothing is written past the
 * message or on failure. The tests cover round trips in both directions, size limits, faults that
 * must all map to one refusal code, freshness, null arguments and unusable keys.
 */
#include "crypto/RSA.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "RSATestSupport.h"
#include "crypto/BigInt.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace rsatest;

namespace {

// Fill byte for output buffers; any byte still equal to it was not written.
constexpr uint8_t kSentinel = 0xEE;

// A non-null pointer for an empty message, as the functions refuse null ones.
const uint8_t* Ptr(const Bytes& b) {
    // Static, so the pointer stays valid after the function returns.
    static const uint8_t kNone = 0;
    return b.empty() ? &kNone : b.data();
}

// Modulus length in bytes, e.g. 256 for a 2048-bit key; ciphertexts and signatures are this long.
uint32_t K(const KeyBytes& key) { return key.bits / 8; }

// The ciphertext buffer is K bytes; the label is a C string, empty by default.
Bytes Encrypt(const KeyBytes& key, const Bytes& m, const char* label = "") {
    Bytes c(K(key));
    EXPECT_EQ(
        RSAEncryptOAEP(Ptr(m), static_cast<uint32_t>(m.size()), label, c.data(), key.n.data(), key.e.data(), key.bits),
        0);
    return c;
}

// Decrypts into a buffer of capacity bytes followed by sentinels; nothing past the message, and
// nothing at all on failure, may be written.
struct Decrypted {
    // Return code of the decryption; m holds only the bytes it reported as written.
    int rc;
    Bytes m;
};

// capacity defaults to kRSAMaxBytes; 16 extra sentinel bytes follow it, so a write past capacity
// is caught.
Decrypted Decrypt(const KeyBytes& key, const Bytes& c, const char* label = "", uint32_t capacity = kRSAMaxBytes) {
    Bytes out(capacity + 16, kSentinel);
    // 12345 is a marker that any failed call must leave in place.
    uint32_t length = 12345;
    const int rc = RSADecryptOAEP(c.data(), label, out.data(), capacity, &length, key.n.data(), key.e.data(),
                                  key.d.data(), key.bits);
    // On success only the first length bytes may change and on failure none, so every byte from
    // written onward must still be kSentinel.
    const uint32_t written = rc == 0 ? length : 0;
    EXPECT_TRUE(std::all_of(out.begin() + written, out.end(), [](uint8_t b) { return b == kSentinel; }));
    if (rc != 0) EXPECT_EQ(length, 12345u) << "the length is written only on success";
    return {rc, Bytes(out.begin(), out.begin() + written)};
}

// Signatures are K bytes; a failed signing is only recorded and the buffer still returned.
Bytes Sign(const KeyBytes& key, const Bytes& m) {
    Bytes s(K(key));
    EXPECT_EQ(RSASignPSS(Ptr(m), static_cast<uint32_t>(m.size()), s.data(), key.n.data(), key.e.data(), key.d.data(),
                         key.bits),
              0);
    return s;
}

int Verify(const KeyBytes& key, const Bytes& m, const Bytes& s) {
    return RSAVerifyPSS(Ptr(m), static_cast<uint32_t>(m.size()), s.data(), key.n.data(), key.e.data(), key.bits);
}

// The oracle receives n, e and d as hex, and each test adds its operation's own fields to this
// object.
json Request(const char* op, const KeyBytes& key) {
    return {{"op", op}, {"bits", key.bits}, {"n", HexOf(key.n)}, {"e", HexOf(key.e)}, {"d", HexOf(key.d)}};
}

// fault asks the oracle for a deliberately broken encoding; the empty default asks for a
// well-formed one.
json OracleEncrypt(const KeyBytes& key, const Bytes& m, const std::string& fault = "", const std::string& label = "") {
    json r = Request("encrypt", key);
    r["m"] = HexOf(m);
    r["fault"] = fault;
    r["label"] = label;
    return r;
}

json OracleSign(const KeyBytes& key, const Bytes& m, const std::string& fault = "") {
    json r = Request("sign", key);
    r["m"] = HexOf(m);
    r["fault"] = fault;
    return r;
}

class RSAWithOracleKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Each key is moved into keys_ under its bit count; Key uses at(), so asking for a size
        // not loaded here throws.
        for (auto& key : OracleKeys({1024, 2048, 3072, 4096})) keys_[key.bits] = std::move(key);
    }
    // Clearing at suite end releases the keys before static destruction.
    static void TearDownTestSuite() { keys_.clear(); }

    static const KeyBytes& Key(uint32_t bits) { return keys_.at(bits); }

    static std::map<uint32_t, KeyBytes> keys_;
};

std::map<uint32_t, KeyBytes> RSAWithOracleKeys::keys_;

}  // namespace

// Every message the python encoder makes, we decode and verify, and the other way round; the oracle
// also confirms that our seeds and salts have their top bit set.
TEST_F(RSAWithOracleKeys, OursAndTheOracleReadEachOther) {
    struct Case {
        uint32_t bits;
        Bytes m;
    };
    // Bytes of value 0 and 1 only, the values OAEP uses for its zero padding and its separator, so
    // a decoder confused by such bytes next to the separator would return the wrong message.
    const Bytes zerosAndOnes = {0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 1,
                                1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // K - 66 is the longest OAEP message for a 32-byte hash, K - 2·32 - 2: at 2048 bits, 256 - 66
    // = 190 bytes.
    const std::vector<Case> cases = {
        {2048, {}},
        {2048, {0x00}},
        {2048, {0x01}},
        {2048, juvtest::SeededBytes(32, 1)},
        {2048, zerosAndOnes},
        {2048, juvtest::SeededBytes(2048 / 8 - 66, 2)},
        {1024, juvtest::SeededBytes(1024 / 8 - 66, 3)},
        {3072, juvtest::SeededBytes(3072 / 8 - 66, 4)},
        {4096, juvtest::SeededBytes(4096 / 8 - 66, 5)},
    };
    std::vector<json> requests;
    for (const auto& c : cases) {
        const KeyBytes& key = Key(c.bits);
        json decrypt = Request("decrypt", key), verify = Request("verify", key);
        decrypt["c"] = HexOf(Encrypt(key, c.m));
        verify["m"] = HexOf(c.m);
        verify["s"] = HexOf(Sign(key, c.m));
        // Four requests per case, in this order: the oracle decrypts our ciphertext, verifies our
        // signature, then encrypts and signs for us.
        requests.insert(requests.end(), {decrypt, verify, OracleEncrypt(key, c.m), OracleSign(key, c.m)});
    }
    const auto answers = AskOracle(requests);
    for (size_t i = 0; i < cases.size(); ++i) {
        const KeyBytes& key = Key(cases[i].bits);
        const Bytes& m = cases[i].m;
        SCOPED_TRACE(std::to_string(key.bits) + " bits, " + std::to_string(m.size()) + " bytes");
        // a points at this case's four answers, a[0] to a[3] in the insert order above.
        const json* a = &answers[4 * i];
        // A refusal carries no "m", so the default "refused" makes the mismatch readable.
        EXPECT_EQ(a[0].value("m", "refused"), HexOf(m)) << a[0].dump();
        // seed_high and salt_high are the oracle's reports on the top bit of our seed and salt; a
        // missing field counts as false.
        EXPECT_TRUE(a[0].value("seed_high", false));
        EXPECT_EQ(a[1]["code"], 0);
        EXPECT_TRUE(a[1].value("salt_high", false));
        // The oracle's ciphertext and signature go through our own decoder and verifier.
        const Decrypted theirs = Decrypt(key, BytesOf(a[2]["c"]));
        EXPECT_EQ(theirs.rc, 0);
        EXPECT_EQ(theirs.m, m);
        EXPECT_EQ(Verify(key, m, BytesOf(a[3]["s"])), 0);
    }
}

TEST_F(RSAWithOracleKeys, MessagesOverTheLimitAreRefused) {
    for (const uint32_t bits : {1024u, 2048u, 3072u, 4096u}) {
        const KeyBytes& key = Key(bits);
        // longest is K - 66 bytes and over one byte more; c starts as sentinels.
        const Bytes longest(K(key) - 66, 0x42), over(K(key) - 65, 0x42);
        Bytes c(K(key), kSentinel);
        EXPECT_EQ(RSAEncryptOAEP(longest.data(), K(key) - 66, "", c.data(), key.n.data(), key.e.data(), bits), 0);
        // One byte over the limit is refused with kRSAMessageTooLong.
        EXPECT_EQ(RSAEncryptOAEP(over.data(), K(key) - 65, "", c.data(), key.n.data(), key.e.data(), bits),
                  kRSAMessageTooLong);
        // PSS takes messages up to the modulus length (the system signs 32-byte digests).
        const Bytes full(K(key), 0x42), beyond(K(key) + 1, 0x42);
        // A K-byte message signs and verifies; K + 1 bytes is refused.
        EXPECT_EQ(Verify(key, full, Sign(key, full)), 0);
        Bytes s(K(key));
        EXPECT_EQ(RSASignPSS(beyond.data(), K(key) + 1, s.data(), key.n.data(), key.e.data(), key.d.data(), bits),
                  kRSAMessageTooLong);
    }
    const KeyBytes& key = Key(2048);
    // The oracle applies the same limit and reports the same code for a 2048-bit key.
    EXPECT_EQ(AskOracle({OracleEncrypt(key, Bytes(K(key) - 65, 0x42))})[0]["code"], kRSAMessageTooLong);
}

TEST_F(RSAWithOracleKeys, DecryptionRefusesEveryFaultWithOneCode) {
    const KeyBytes& key = Key(2048);
    const Bytes m = juvtest::SeededBytes(32, 7);
    // Each name asks the oracle for a ciphertext broken in that way.
    const std::vector<std::string> faults = {"top", "separator", "noseparator", "lhash"};
    std::vector<json> requests;
    for (const auto& fault : faults)
        requests.push_back(OracleEncrypt(key, fault == "noseparator" ? Bytes{} : m, fault));
    // A well-formed slot that holds more than the caller's buffer takes.
    requests.push_back(OracleEncrypt(key, juvtest::SeededBytes(K(key) - 66, 8)));
    const auto answers = AskOracle(requests);
    for (size_t i = 0; i < faults.size(); ++i) {
        // All four faults yield kRSADecryptFailed, so the code does not tell which check failed.
        EXPECT_EQ(Decrypt(key, BytesOf(answers[i]["c"])).rc, kRSADecryptFailed) << faults[i];
    }
    // 190 bytes into a capacity of 32 fails with the same code as a malformed ciphertext, and
    // Decrypt checks that nothing was written.
    EXPECT_EQ(Decrypt(key, BytesOf(answers.back()["c"]), "", 32).rc, kRSADecryptFailed);

    const Bytes c = Encrypt(key, m);
    // A wrong label is refused with the same code.
    EXPECT_EQ(Decrypt(key, c, "other").rc, kRSADecryptFailed);
    // A 32-byte message needs capacity 32: 31 is refused, while 32 gives back exactly the message.
    EXPECT_EQ(Decrypt(key, c, "", 31).rc, kRSADecryptFailed);
    const Decrypted exact = Decrypt(key, c, "", 32);
    EXPECT_EQ(exact.rc, 0);
    EXPECT_EQ(exact.m, m);
    // The ciphertext is 256 bytes, so 0 and 255 are its first and last; a single flipped bit
    // anywhere must be refused.
    for (const size_t at : {0u, 1u, 100u, 200u, 254u, 255u}) {
        Bytes changed = c;
        changed[at] ^= 0x01;
        EXPECT_EQ(Decrypt(key, changed).rc, kRSADecryptFailed) << "byte " << at;
    }
    // 256 seeded bytes that no encoder produced.
    Bytes random = juvtest::SeededBytes(K(key), 9);
    random.back() = 0;
    EXPECT_EQ(Decrypt(key, random).rc, kRSADecryptFailed);

    // Labels: the encoder takes any; the decoder refuses one over 32 characters.
    const std::string label32(32, 'L'), label33(33, 'L');
    // A 32-character label round-trips; at 33 the encoder still works and only the decoder
    // refuses.
    EXPECT_EQ(Decrypt(key, Encrypt(key, m, label32.c_str()), label32.c_str()).m, m);
    EXPECT_EQ(Decrypt(key, Encrypt(key, m, label33.c_str()), label33.c_str()).rc, kRSADecryptFailed);
}

TEST_F(RSAWithOracleKeys, VerificationRefusesEveryFault) {
    const KeyBytes& key = Key(2048);
    const Bytes m = juvtest::SeededBytes(32, 10), beyond = juvtest::SeededBytes(K(key) + 1, 11);
    // Signature faults the oracle introduces one at a time; "nolimit" signs a K + 1-byte message,
    // past our limit.
    const std::vector<std::string> faults = {"trailer", "separator", "padding", "topbit"};
    std::vector<json> requests;
    for (const auto& fault : faults) requests.push_back(OracleSign(key, m, fault));
    requests.push_back(OracleSign(key, beyond, "nolimit"));
    const auto answers = AskOracle(requests);
    for (size_t i = 0; i < faults.size(); ++i) {
        EXPECT_EQ(Verify(key, m, BytesOf(answers[i]["s"])), kRSABadSignature) << faults[i];
    }
    // Our verifier reports such a signature as kRSABadSignature, though Sign refuses the same
    // message with kRSAMessageTooLong.
    EXPECT_EQ(Verify(key, beyond, BytesOf(answers.back()["s"])), kRSABadSignature);

    const Bytes s = Sign(key, m);
    // A valid signature fails for a different 32-byte message.
    EXPECT_EQ(Verify(key, juvtest::SeededBytes(32, 12), s), kRSABadSignature);
    // Bit b flips bit b % 8 of byte b / 8, e.g. bit 2047 is 0x80 of byte 255; either code is
    // accepted, since a flip can also lift the value to or above the modulus.
    for (const uint32_t bit : {0u, 7u, 1000u, 2039u, 2046u, 2047u}) {
        Bytes flipped = s;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        const int rc = Verify(key, m, flipped);
        EXPECT_TRUE(rc == kRSABadSignature || rc == kRSAMessageTooLong) << "bit " << bit << ": " << rc;
    }
    // K bytes of 0xFF form 2^2048 − 1, which no 2048-bit modulus exceeds, so it is refused as too
    // long.
    EXPECT_EQ(Verify(key, m, Bytes(K(key), 0xFF)), kRSAMessageTooLong);
}

TEST_F(RSAWithOracleKeys, EncryptionsAndSignaturesAreFreshEachTime) {
    const KeyBytes& key = Key(2048);
    const Bytes m = juvtest::SeededBytes(32, 13);
    // OAEP seeds and PSS salts are drawn afresh, so equal inputs are expected to give different
    // outputs; equal results would point to a repeated random draw.
    EXPECT_NE(Encrypt(key, m), Encrypt(key, m));
    EXPECT_NE(Sign(key, m), Sign(key, m));
}

TEST_F(RSAWithOracleKeys, ArgumentsSizesAndUnusableKeys) {
    const KeyBytes& key = Key(2048);
    // Every call below uses this valid 2048-bit key except for the one argument its row names.
    const uint8_t *n = key.n.data(), *e = key.e.data(), *d = key.d.data();
    const Bytes m(32, 1), c = Encrypt(key, m), s = Sign(key, m);
    Bytes out(K(key));
    uint32_t len = 0;
    uint8_t* o = out.data();
    const uint8_t* mm = m.data();
    struct Case {
        const char* what;
        int rc;
        int want;
    };
    // Each call runs while the vector is built, and its row pairs the returned code with the
    // expected one; the sizes 2047, 1000, 0 and 8192 bits are all refused with kRSABadSize.
    const std::vector<Case> cases = {
        {"encrypt null m", RSAEncryptOAEP(nullptr, 0, "", o, n, e, 2048), kRSANullPointer},
        {"encrypt null label", RSAEncryptOAEP(mm, 32, nullptr, o, n, e, 2048), kRSANullPointer},
        {"encrypt null out", RSAEncryptOAEP(mm, 32, "", nullptr, n, e, 2048), kRSANullPointer},
        {"encrypt null n", RSAEncryptOAEP(mm, 32, "", o, nullptr, e, 2048), kRSANullPointer},
        {"encrypt null e", RSAEncryptOAEP(mm, 32, "", o, n, nullptr, 2048), kRSANullPointer},
        {"encrypt size", RSAEncryptOAEP(mm, 32, "", o, n, e, 2047), kRSABadSize},
        {"decrypt null c", RSADecryptOAEP(nullptr, "", o, 32, &len, n, e, d, 2048), kRSANullPointer},
        {"decrypt null label", RSADecryptOAEP(c.data(), nullptr, o, 32, &len, n, e, d, 2048), kRSANullPointer},
        {"decrypt null out", RSADecryptOAEP(c.data(), "", nullptr, 32, &len, n, e, d, 2048), kRSANullPointer},
        {"decrypt null length", RSADecryptOAEP(c.data(), "", o, 32, nullptr, n, e, d, 2048), kRSANullPointer},
        {"decrypt null d", RSADecryptOAEP(c.data(), "", o, 32, &len, n, e, nullptr, 2048), kRSANullPointer},
        {"decrypt size", RSADecryptOAEP(c.data(), "", o, 32, &len, n, e, d, 1000), kRSABadSize},
        {"sign null m", RSASignPSS(nullptr, 32, o, n, e, d, 2048), kRSANullPointer},
        {"sign null d", RSASignPSS(mm, 32, o, n, e, nullptr, 2048), kRSANullPointer},
        {"sign size", RSASignPSS(mm, 32, o, n, e, d, 0), kRSABadSize},
        {"verify null s", RSAVerifyPSS(mm, 32, nullptr, n, e, 2048), kRSANullPointer},
        {"verify null e", RSAVerifyPSS(mm, 32, s.data(), n, nullptr, 2048), kRSANullPointer},
        {"verify size", RSAVerifyPSS(mm, 32, s.data(), n, e, 8192), kRSABadSize},
    };
    for (const auto& cs : cases) EXPECT_EQ(cs.rc, cs.want) << cs.what;

    // An all-zero key, as a key object holds before it is filled.
    const Bytes zero(K(key), 0), zeroE(32, 0);
    // With a zero modulus, encryption and decryption report kBigIntZeroModulus, while signing and
    // verification report kRSAMessageTooLong.
    EXPECT_EQ(RSAEncryptOAEP(mm, 32, "", o, zero.data(), zeroE.data(), 2048), kBigIntZeroModulus);
    EXPECT_EQ(RSADecryptOAEP(c.data(), "", o, 32, &len, zero.data(), zeroE.data(), zero.data(), 2048),
              kBigIntZeroModulus);
    EXPECT_EQ(RSASignPSS(mm, 32, o, zero.data(), zeroE.data(), zero.data(), 2048), kRSAMessageTooLong);
    EXPECT_EQ(RSAVerifyPSS(mm, 32, s.data(), zero.data(), zeroE.data(), 2048), kRSAMessageTooLong);
    // Private operations blind with e: a key without its public exponent is refused.
    EXPECT_EQ(RSADecryptOAEP(c.data(), "", o, 32, &len, n, zeroE.data(), d, 2048), kRSABadExponent);
    // Signing without e is refused like decryption.
    EXPECT_EQ(RSASignPSS(mm, 32, o, n, zeroE.data(), d, 2048), kRSABadExponent);
    // A modulus far below its nominal size lies below the encoding.
    Bytes tiny(K(key), 0);
    // A top byte of 3 gives a 2042-bit modulus against the nominal 2048.
    tiny[0] = 3;
    EXPECT_EQ(RSASignPSS(mm, 32, o, tiny.data(), e, d, 2048), kRSAMessageTooLong);
}

TEST(RSA, GeneratedKeyPairIsSoundAndReadByTheOracle) {
    // Each buffer starts as sentinels so leftovers would show below; at 1024 bits n and d take 128
    // bytes, e 32.
    KeyBytes key{1024, Bytes(128, kSentinel), Bytes(32, kSentinel), Bytes(128, kSentinel)};
    ASSERT_EQ(RSAGenerateKeyPair(1024, key.n.data(), key.e.data(), key.d.data()), 0);
    const Bytes m = juvtest::SeededBytes(40, 14);
    // The oracle decrypts a message encrypted with the new key and reports the factors that
    // ExpectSoundKey checks.
    json decrypt = Request("decrypt", key), factors = Request("factors", key);
    decrypt["c"] = HexOf(Encrypt(key, m));
    const auto answers = AskOracle({decrypt, factors});
    EXPECT_EQ(answers[0].value("m", ""), HexOf(m));

    ExpectSoundKey(key, answers[1]);

    // A size of 1000 bits and a null exponent buffer are refused.
    EXPECT_EQ(RSAGenerateKeys(1000, key.n.data(), key.e.data(), key.d.data()), kRSABadSize);
    EXPECT_EQ(RSAGenerateKeys(1024, key.n.data(), nullptr, key.d.data()), kRSANullPointer);
}

}  // namespace JUV_TEST_FILE
