#include "crypto/SHA3Hash.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/SHA3.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::Hex;

namespace {

Bytes OpenSslSha3_256(const std::string& message) {
    Bytes out(32);
    EXPECT_EQ(EVP_Digest(message.data(), message.size(), out.data(), nullptr, EVP_sha3_256(), nullptr), 1);
    return out;
}

// A zero-terminated 8-bit text in a heap block of exactly its size, so a read past it is caught.
std::unique_ptr<char[]> CText(const std::string& bytes) {
    auto text = std::make_unique<char[]>(bytes.size() + 1);
    std::copy(bytes.begin(), bytes.end(), text.get());
    text[bytes.size()] = '\0';
    return text;
}

}  // namespace

// The object gives what the plain functions give (tested against FIPS 202, CAVP and OpenSSL).
TEST(TSHA3Hash, EverySizeAndModeIsThePlainFunction) {
    const struct {
        uint32_t bits, mode, version;
    } cases[] = {{224, TSHA3Hash::kSHA3, 0},   {256, TSHA3Hash::kSHA3, 0},  {384, TSHA3Hash::kSHA3, 0},
                 {512, TSHA3Hash::kSHA3, 0},   {8, TSHA3Hash::kSHAKE, 256}, {2000, TSHA3Hash::kSHAKE, 256},
                 {256, TSHA3Hash::kSHAKE, 512}};
    for (const auto& c : cases) {
        for (uint32_t n : {0u, 1u, 135u, 136u, 300u}) {
            const Bytes message = juvtest::SeededBytes(n, n);
            static const uint8_t kNone = 0;
            const uint8_t* data = n == 0 ? &kNone : message.data();
            TSHA3Hash hash(c.bits, c.mode, c.version);
            ASSERT_EQ(hash.GetError(), 0);
            Bytes out(c.bits / 8), expected(c.bits / 8);
            EXPECT_EQ(hash.Hash(data, n, out.data()), 0);
            if (c.mode == TSHA3Hash::kSHA3)
                SHA3Hash(data, n, c.bits, expected.data());
            else
                SHA3XOF(data, n, c.bits, c.version, expected.data());
            EXPECT_EQ(Hex(out), Hex(expected)) << c.bits << " bits, mode " << c.mode << ", " << n << " bytes";
        }
    }
}

// Refused sizes stay the error after construction and come back from every hash, instead of a hash
// that writes nothing and reports success.
TEST(TSHA3Hash, RefusalsAndTheirCodes) {
    const struct {
        const char* what;
        uint32_t bits, mode, version;
        int32_t constructed, hashed;
    } cases[] = {
        {"SHA-3 size 200", 200, TSHA3Hash::kSHA3, 0, kSHA3BadOutputSize, kSHA3BadOutputSize},
        {"SHAKE size 12", 12, TSHA3Hash::kSHAKE, 256, kSHA3HashBadShakeSize, kSHA3HashBadShakeSize},
        {"SHAKE without a version", 256, TSHA3Hash::kSHAKE, 0, 0, kSHA3BadVersion},
        {"SHAKE version 384", 256, TSHA3Hash::kSHAKE, 384, 0, kSHA3BadVersion},
    };
    for (const auto& c : cases) {
        TSHA3Hash hash(c.bits, c.mode, c.version);
        EXPECT_EQ(hash.GetError(), c.constructed) << c.what;
        uint8_t out[64] = {};
        EXPECT_EQ(hash.Hash(out, 4, out), c.hashed) << c.what;
        EXPECT_EQ(hash.GetError(), c.hashed) << c.what;
        EXPECT_EQ(hash.GetErrorText([](int32_t code) { return "text of " + std::to_string(code); }),
                  "text of " + std::to_string(c.hashed));
    }

    TSHA3Hash sha3(256, TSHA3Hash::kSHA3);
    uint8_t out[32];
    EXPECT_EQ(sha3.Hash(nullptr, 1, out), kSHA3NullPointer);
    EXPECT_EQ(sha3.Hash(out, 1, nullptr), kSHA3NullPointer);
    EXPECT_EQ(sha3.HashString(nullptr, out), kSHA3NullPointer);
    EXPECT_EQ(sha3.Hash(out, 0, out), 0);  // each operation starts afresh

    // Another mode checks nothing and hashes nothing.
    TSHA3Hash other(256, 2);
    uint8_t untouched[32] = {7};
    EXPECT_EQ(other.GetError(), 0);
    EXPECT_EQ(other.Hash(untouched, 1, untouched), 0);
    EXPECT_EQ(untouched[0], 7);
}

// The password form: the bytes before the first zero, at most 255 of them, never read beyond 256.
TEST(TSHA3Hash, HashStringTakesAPasswordUpToItsFirstZero) {
    const struct {
        const char* what;
        std::string text;    // what the 8-bit buffer holds before its terminator
        std::string hashed;  // the bytes whose digest is expected; ignored when refused
        int32_t code;
    } cases[] = {
        {"empty", "", "", 0},
        {"three letters, no padding", "abc", "abc", 0},
        {"high bytes", "\xE9\x41\xFF", "\xE9\x41\xFF", 0},
        {"stops at an inner zero", std::string("ab\0cd", 5), "ab", 0},
        {"255 bytes", std::string(255, 'x'), std::string(255, 'x'), 0},
        {"256 bytes", std::string(256, 'x'), "", kSHA3HashPasswordTooLong},
        {"1000 bytes", std::string(1000, 'y'), "", kSHA3HashPasswordTooLong},
        {"long after an early zero", std::string("k\0", 2) + std::string(400, 'z'), "k", 0},
    };
    for (const auto& c : cases) {
        TSHA3Hash hash(256, TSHA3Hash::kSHA3);
        uint8_t out[32] = {};
        EXPECT_EQ(hash.HashString(CText(c.text).get(), out), c.code) << c.what;
        if (c.code == 0) EXPECT_EQ(Hex(out, 32), Hex(OpenSslSha3_256(c.hashed))) << c.what;
    }

    // 256 bytes and no terminator at all: refused without reading past the block.
    auto unterminated = std::make_unique<char[]>(256);
    std::fill_n(unterminated.get(), 256, 'p');
    TSHA3Hash hash(256, TSHA3Hash::kSHA3);
    uint8_t out[32];
    EXPECT_EQ(hash.HashString(unterminated.get(), out), kSHA3HashPasswordTooLong);
}

}  // namespace JUV_TEST_FILE
