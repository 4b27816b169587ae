/*
 * Checks PBKDF2Derive and the TPBKDF2KeyDerivation object against published vectors, a JSON vector
 * suite, OpenSSL's PKCS5_PBKDF2_HMAC and a Python script, and pins down their error codes and edge
 * cases. Derive and OpenSslPbkdf2 wrap the two implementations, so each test compares hex strings
 * of equal-length outputs. The parameterized suite calls ForcePortableCrypto in SetUp and turns it
 * off in TearDown, so every TEST_P case runs once on the portable hash code and once on the fast
 * paths. The object tests show that the constructor keeps its first refusal, and that a refused
 * setter leaves the previous value in force while reporting its own code.
 */
#include "crypto/PBKDF2.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/CpuFeatures.h"
#include "crypto/SHA2.h"
#include "crypto/SHA3.h"
#include "crypto/SHA3Hash.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::AsBytes;
using juvtest::Bytes;
using juvtest::FromHex;
using juvtest::Hex;
using juvtest::NonNull;

namespace {

// Runs PBKDF2Derive for outLength bytes, passing the length in bits (8 * outLength) and expecting
// code 0; a failure is only recorded and the buffer is still returned, so the comparison that
// follows shows the mismatch.
Bytes Derive(const Bytes& password, const Bytes& salt, uint32_t iterations, uint32_t family, uint32_t bits,
             size_t outLength) {
    Bytes out(outLength);
    uint8_t none = 0;  // the output of an empty key must still be a pointer
    EXPECT_EQ(PBKDF2Derive(NonNull(password), static_cast<uint32_t>(password.size()), NonNull(salt),
                           static_cast<uint32_t>(salt.size()), iterations, family, bits,
                           static_cast<uint32_t>(8 * outLength), out.empty() ? &none : out.data()),
              0);
    return out;
}

// Reference derivation through OpenSSL: bits picks SHA-256 when 256 and SHA-512 for any other
// value, and OpenSSL reports success as 1, unlike the 0 of the code under test.
Bytes OpenSslPbkdf2(const Bytes& password, const Bytes& salt, uint32_t iterations, uint32_t bits, size_t outLength) {
    Bytes out(outLength);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(NonNull(password)), static_cast<int>(password.size()),
                                NonNull(salt), static_cast<int>(salt.size()), static_cast<int>(iterations),
                                bits == 256 ? EVP_sha256() : EVP_sha512(), static_cast<int>(outLength), out.data()),
              1);
    return out;
}

// An empty byte string is written as "-", so each line sent to the Python script keeps five
// space-separated fields even when a password or salt is empty.
std::string Field(const Bytes& b) { return b.empty() ? "-" : Hex(b); }

// Every test runs on the portable SHA-256 and SHA-512 code and on the processor's fast paths.
class PBKDF2 : public ::testing::TestWithParam<bool> {
protected:
    // true forces the portable code; TearDown turns forcing off, so later suites do not inherit
    // the portable path.
    void SetUp() override { ForcePortableCrypto(GetParam()); }
    void TearDown() override { ForcePortableCrypto(false); }
};

// The lambda names the two instantiations Portable and Fast in test output.
INSTANTIATE_TEST_SUITE_P(Paths, PBKDF2, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Portable" : "Fast"; });

}  // namespace

// RFC 7914 section 11: both need two output blocks.
TEST_P(PBKDF2, Rfc7914Vectors) {
    // Each expected key is 64 bytes, two 32-byte SHA-256 blocks, so the derivation's second block
    // index is exercised.
    const struct {
        const char *password, *salt;
        uint32_t iterations;
        const char* key;
    } cases[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30"
         "bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d"
         "078478f62b397f33c8d"},
    };
    // kHashFamilySHA2 with 256 bits selects HMAC-SHA-256, and 64 output bytes ask for blocks 1 and
    // 2.
    for (const auto& c : cases)
        EXPECT_EQ(Hex(Derive(AsBytes(c.password), AsBytes(c.salt), c.iterations, kHashFamilySHA2, 256, 64)),
                  Hex(FromHex(c.key)))
            << c.password;
}

// Every case of the suite: all are valid derivations our plain function can express (empty passwords
// and salts, passwords with zero bytes, outputs of 0 to 65 bytes).
TEST_P(PBKDF2, WycheproofSuite) {
    // Every case must be marked valid, because Derive expects code 0; any other result stops this
    // callback through ASSERT_EQ.
    juvtest::ForEachWycheproofCase("pbkdf2_hmacsha256_test.json", [](const nlohmann::json&, const nlohmann::json& t) {
        ASSERT_EQ(t["result"], "valid");
        const Bytes key = Derive(FromHex(t["password"]), FromHex(t["salt"]), t["iterationCount"].get<uint32_t>(),
                                 kHashFamilySHA2, 256, t["dkLen"].get<size_t>());
        EXPECT_EQ(Hex(key), Hex(FromHex(t["dk"])));
    });
}

// Seeded passwords around the block size (kept, or hashed first), salts of many lengths and outputs
// that cut their last block, against OpenSSL.
TEST_P(PBKDF2, Sha2AgreesWithOpenSSL) {
    // Each password and salt gets its own seed, so no two draws repeat, yet every run sees the
    // same bytes.
    uint64_t seed = 1;
    // Password lengths straddle the HMAC block sizes of 64 bytes for SHA-256 and 128 for SHA-512:
    // 64 stays a SHA-256 key as it is, while 129 and 255 are hashed first by both. Each output
    // cuts its last block: with SHA-256, 33 bytes is one full 32-byte block plus 1 byte of the
    // second; with SHA-512, 100 bytes is 64 plus 36.
    for (uint32_t bits : {256u, 512u})
        for (size_t passwordLength : {size_t{0}, size_t{1}, size_t{64}, size_t{129}, size_t{255}})
            for (size_t saltLength : {size_t{0}, size_t{32}, size_t{61}, size_t{200}})
                for (auto [iterations, outLength] : {std::pair{1u, 1u}, {2u, 33u}, {97u, 64u}, {1000u, 100u}}) {
                    const Bytes password = juvtest::SeededBytes(passwordLength, ++seed);
                    const Bytes salt = juvtest::SeededBytes(saltLength, ++seed);
                    // ASSERT stops at the first disagreement, and the message names the parameters
                    // that produced it.
                    ASSERT_EQ(Hex(Derive(password, salt, iterations, kHashFamilySHA2, bits, outLength)),
                              Hex(OpenSslPbkdf2(password, salt, iterations, bits, outLength)))
                        << bits << " bits, password " << passwordLength << ", salt " << saltLength << ", " << iterations
                        << " iterations, " << outLength << " bytes";
                }
}

// hashlib for SHA-2 and SHA-3, and PBKDF2 over python's HMAC-SHAKE128 for the other SHA-3 family sizes.
TEST(PBKDF2Oracle, AgreesWithPython) {
    // family 0 is SHA-2 and 1 the SHA-3 family, whose SHAKE128 rows use widths of 8, 200 and 1344
    // bits that no fixed SHA-3 size offers.
    struct Case {
        std::string name;
        uint32_t family, bits, iterations;
        size_t passwordLength, saltLength, outLength;
    };
    const std::vector<Case> cases = {
        {"sha256", 0, 256, 10000, 12, 32, 32},    {"sha256", 0, 256, 3, 0, 0, 70},
        {"sha512", 0, 512, 50, 150, 17, 130},     {"sha3_224", 1, 224, 4, 200, 9, 29},
        {"sha3_256", 1, 256, 20, 32, 32, 64},     {"sha3_384", 1, 384, 2, 0, 5, 1},
        {"sha3_512", 1, 512, 7, 73, 0, 130},      {"SHAKE128-8", 1, 8, 3, 5, 5, 3},
        {"SHAKE128-200", 1, 200, 2, 170, 10, 51}, {"SHAKE128-1344", 1, 1344, 2, 30, 32, 200},
    };
    // One line per case goes to the script: name, iterations, output length, password hex and salt
    // hex.
    std::string input;
    std::vector<Bytes> passwords, salts;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Seeds 100 + i and 200 + i keep each case's password and salt distinct.
        passwords.push_back(juvtest::SeededBytes(cases[i].passwordLength, 100 + i));
        salts.push_back(juvtest::SeededBytes(cases[i].saltLength, 200 + i));
        input += cases[i].name + " " + std::to_string(cases[i].iterations) + " " + std::to_string(cases[i].outLength) +
                 " " + Field(passwords[i]) + " " + Field(salts[i]) + "\n";
    }
    // The script answers one hex line per case in input order, so the i-th line belongs to
    // cases[i].
    std::istringstream answer(juvtest::RunPython("tools/pbkdf2_oracle.py", {}, input));
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string expected;
        // ASSERT ends the loop if the script printed fewer lines than there are cases.
        ASSERT_TRUE(std::getline(answer, expected));
        const Case& c = cases[i];
        EXPECT_EQ(Hex(Derive(passwords[i], salts[i], c.iterations, c.family, c.bits, c.outLength)),
                  Hex(FromHex(expected)))
            << c.name;
    }
}

// Each row calls PBKDF2Derive with a 2-byte password and 2 iterations; only the argument the row
// names departs from a valid SHA-256 call.
TEST(PBKDF2Errors, CodesAndEdges) {
    const Bytes password = AsBytes("pw"), salt = AsBytes("salt");
    uint8_t out[64];
    const struct {
        const char* what;
        const uint8_t *password, *salt;
        uint32_t saltLength, family, bits, outputBits;
        uint8_t* out;
        int code;
    } cases[] = {
        {"null password", nullptr, salt.data(), 4, 0, 256, 256, out, kPBKDF2NullPointer},
        {"null output", password.data(), salt.data(), 4, 0, 256, 256, nullptr, kPBKDF2NullPointer},
        {"null salt with a length", password.data(), nullptr, 4, 0, 256, 256, out, kPBKDF2NullPointer},
        {"family 2", password.data(), salt.data(), 4, 2, 256, 256, out, kPBKDF2BadFamily},
        {"SHA-2 of 384 bits", password.data(), salt.data(), 4, 0, 384, 256, out, kSHA2BadSize},
        {"SHA-3 family of 0 bits", password.data(), salt.data(), 4, 1, 0, 256, out, kSHA3BadOutputSize},
        {"SHA-3 family of 12 bits", password.data(), salt.data(), 4, 1, 12, 256, out, kSHA3BadOutputSize},
        {"null salt of no length", password.data(), nullptr, 0, 0, 256, 256, out, 0},
    };
    // The rows show a null salt refused with length 4 but accepted with length 0, and an unknown
    // family (2) or a size its family lacks refused with that family's own code.
    for (const auto& c : cases)
        EXPECT_EQ(PBKDF2Derive(c.password, 2, c.salt, c.saltLength, 2, c.family, c.bits, c.outputBits, c.out), c.code)
            << c.what;

    // An output of 0 bits writes nothing; one of 20 bits writes two bytes; 0 iterations count as 1.
    uint8_t untouched[4] = {1, 2, 3, 4};
    EXPECT_EQ(PBKDF2Derive(password.data(), 2, salt.data(), 4, 5, 0, 256, 0, untouched), 0);
    EXPECT_EQ(Hex(untouched, 4), "01020304");
    // 20 bits round down to 2 whole bytes: the first two bytes equal a 2-byte OpenSSL output and
    // the last two keep 03 and 04.
    EXPECT_EQ(PBKDF2Derive(password.data(), 2, salt.data(), 4, 5, 0, 256, 20, untouched), 0);
    EXPECT_EQ(Hex(untouched, 4), Hex(OpenSslPbkdf2(password, salt, 5, 256, 2)) + "0304");
    // Iterations 0 and 1 must give the same 40 bytes, one full SHA-256 block and 8 bytes of the
    // second.
    EXPECT_EQ(Hex(Derive(password, salt, 0, 0, 256, 40)), Hex(Derive(password, salt, 1, 0, 256, 40)));
}

// The system's derivation: 32-byte salt, 10,000 iterations, 32 bytes of PBKDF2-HMAC-SHA-256.
TEST_P(PBKDF2, KeyDerivationObjectWithTheSystemParameters) {
    const Bytes salt = juvtest::SeededBytes(32, 7);
    // Arguments are output bits, salt pointer and length, iterations, hash family and hash bits,
    // as the refusals in SettingsAndRefusals bear out.
    TPBKDF2KeyDerivation kdf(256, salt.data(), 32, 10000, kHashFamilySHA2, 256);
    // ASSERT keeps Derive from running on an object whose constructor refused a setting.
    ASSERT_EQ(kdf.GetError(), 0);
    uint8_t key[32];
    // Derive takes a zero-terminated text password and writes 256 / 8 = 32 bytes.
    EXPECT_EQ(kdf.Derive("correct horse", key), 0);
    EXPECT_EQ(Hex(key, 32), Hex(OpenSslPbkdf2(AsBytes("correct horse"), salt, 10000, 256, 32)));
}

// The password is the 8-bit text before its first zero, at most 255 bytes, and never read beyond 256.
TEST(KeyDerivationObject, PasswordForms) {
    const Bytes salt = juvtest::SeededBytes(32, 8);
    // Three iterations keep each case quick; one object serves every case, so its error has to
    // follow each Derive call.
    TPBKDF2KeyDerivation kdf(256, salt.data(), 32, 3, kHashFamilySHA2, 256);
    const struct {
        const char* what;
        std::string text;
        std::string used;
        int32_t code;
    } cases[] = {
        {"empty", "", "", 0},
        {"stops at an inner zero", std::string("ab\0cd", 5), "ab", 0},
        {"255 bytes", std::string(255, '\xE9'), std::string(255, '\xE9'), 0},
        {"256 bytes", std::string(256, 'x'), "", kPBKDF2PasswordTooLong},
    };
    for (const auto& c : cases) {
        // The text is copied into a heap buffer exactly one byte longer than it, so any read past
        // the terminator leaves the allocation.
        auto text = std::make_unique<char[]>(c.text.size() + 1);
        std::memcpy(text.get(), c.text.data(), c.text.size());
        text[c.text.size()] = '\0';
        uint8_t key[32] = {};
        EXPECT_EQ(kdf.Derive(text.get(), key), c.code) << c.what;
        EXPECT_EQ(kdf.GetError(), c.code) << c.what;
        // Only successful cases are compared; c.used is the part before the first zero byte, "ab"
        // for "ab\0cd".
        if (c.code == 0) EXPECT_EQ(Hex(key, 32), Hex(OpenSslPbkdf2(AsBytes(c.used), salt, 3, 256, 32))) << c.what;
    }
    auto unterminated = std::make_unique<char[]>(256);
    std::memset(unterminated.get(), 'q', 256);
    uint8_t key[32];
    // Refused with the same code as a terminated 256-byte password.
    EXPECT_EQ(kdf.Derive(unterminated.get(), key), kPBKDF2PasswordTooLong);
    // A null text gets its own code rather than a length error.
    EXPECT_EQ(kdf.Derive(nullptr, key), kPBKDF2NullPointer);
}

// The constructor keeps the first refusal; a refused setting leaves the previous one.
TEST(KeyDerivationObject, SettingsAndRefusals) {
    const Bytes salt = AsBytes("salt");
    EXPECT_EQ(TPBKDF2KeyDerivation(256, salt.data(), 4, 1, kHashFamilySHA2, 384).GetError(), kSHA2BadSize);
    EXPECT_EQ(TPBKDF2KeyDerivation(256, salt.data(), 4, 1, kHashFamilySHA3, 12).GetError(), kSHA3BadOutputSize);
    // With a bad output size and a bad hash together, the constructor reports
    // kPBKDF2BadOutputSize, while the same 384-bit SHA-2 hash alone gives kSHA2BadSize.
    EXPECT_EQ(TPBKDF2KeyDerivation(12, salt.data(), 4, 1, kHashFamilySHA2, 384).GetError(), kPBKDF2BadOutputSize);
    // A null salt with length 4 is refused.
    EXPECT_EQ(TPBKDF2KeyDerivation(256, nullptr, 4, 1, kHashFamilySHA2, 256).GetError(), kPBKDF2NullPointer);

    // A refused hash leaves no usable hash: the derivation says so instead of writing nothing.
    TPBKDF2KeyDerivation noHash(256, salt.data(), 4, 1, kHashFamilySHA2, 384);
    uint8_t key[32];
    // Derive returns the constructor's kept error instead of deriving with no hash.
    EXPECT_EQ(noHash.Derive("pw", key), kSHA2BadSize);

    TPBKDF2KeyDerivation kdf(256, salt.data(), 4, 2, kHashFamilySHA2, 256);
    // SHA-2 has no 100-bit size, so SHA-256 stays in force.
    kdf.SetHash(kHashFamilySHA2, 100);
    EXPECT_EQ(kdf.GetError(), kSHA2BadSize);
    // 13 bits is refused and the output stays at 256 bits; GetError now reports this later
    // refusal, not the earlier one.
    kdf.SetOutputBits(13);
    EXPECT_EQ(kdf.GetError(), kPBKDF2BadOutputSize);
    // Derive succeeds despite the stored refusals, since both settings kept their valid values.
    EXPECT_EQ(kdf.Derive("pw", key), 0);  // still SHA-256 with 256 bits
    EXPECT_EQ(Hex(key, 32), Hex(OpenSslPbkdf2(AsBytes("pw"), salt, 2, 256, 32)));

    const Bytes otherSalt = AsBytes("other salt");
    // Salt, hash and output size change together: 512 output bits with SHA-512 fill 64 bytes,
    // checked against OpenSSL with the new salt.
    kdf.SetSalt(otherSalt.data(), static_cast<uint32_t>(otherSalt.size()));
    kdf.SetHash(kHashFamilySHA2, 512);
    kdf.SetOutputBits(512);
    uint8_t longKey[64];
    EXPECT_EQ(kdf.Derive("pw", longKey), 0);
    EXPECT_EQ(Hex(longKey, 64), Hex(OpenSslPbkdf2(AsBytes("pw"), otherSalt, 2, 512, 64)));

    // 0 output bits is accepted here, unlike 12 or 13, and Derive then writes nothing.
    kdf.SetOutputBits(0);
    uint8_t untouched[1] = {9};
    EXPECT_EQ(kdf.Derive("pw", untouched), 0);
    EXPECT_EQ(untouched[0], 9);
}

}  // namespace JUV_TEST_FILE
