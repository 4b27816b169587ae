/*
 * Tests the AES-CMAC routines: tags over a byte buffer, a NUL-terminated string and a file, the
 * verification of each, subkey derivation and bit truncation. Mac, Verify and ThroughFile wrap
 * each form and hand back the library's code or tag. OpenSSLCmac computes a reference tag through
 * OpenSSL's EVP_MAC. The parameterised tests run once per CryptoPaths parameter and check
 * published vectors, OpenSSL and Wycheproof, and they check that the buffer, text and file forms
 * agree. The plain tests check truncation, bitwise verification, and the error codes and which one
 * wins when a call has two faults.
 */
#include "crypto/CMAC.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "crypto/AES.h"
#include "support/CryptoPaths.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::FromHex;
using juvtest::Hex;
using juvtest::NonNull;
using juvtest::SeededBytes;

namespace {

// Key length in bits, as the API takes it: 16 bytes give 128 and 32 give 256. An empty key gives
// 0, which the library refuses with kAESKeySize.
uint32_t Bits(const Bytes& key) { return static_cast<uint32_t>(8 * key.size()); }

// A tag of tagBits into memory of exactly (tagBits + 7) / 8 bytes, so that a write past it trips
// AddressSanitizer.
Bytes Mac(const Bytes& data, const Bytes& key, uint32_t tagBits = 128) {
    Bytes tag((tagBits + 7) / 8);
    // A 0-bit tag leaves the vector empty, and its data() may be null, so this byte keeps the tag
    // pointer non-null and the call off the kAESNullPointer refusal.
    uint8_t none = 0;
    EXPECT_EQ(AESCMAC(NonNull(data), static_cast<uint32_t>(data.size()), key.data(), Bits(key),
                      tag.empty() ? &none : tag.data(), tagBits),
              0);
    return tag;
}

// Returns the library's code unchecked, so callers can expect either 0 or kAESMacMismatch.
int Verify(const Bytes& data, const Bytes& key, const Bytes& tag, uint32_t tagBits = 128) {
    return AESCMACVerify(NonNull(data), static_cast<uint32_t>(data.size()), key.data(), Bits(key), NonNull(tag),
                         tagBits);
}

// The file form over bytes, through a private folder: the tag and the verification of `expected`.
struct FileResult {
    Bytes tag;
    int verify;
};

FileResult ThroughFile(const Bytes& data, const Bytes& key, const Bytes& expected) {
    // The folder lives only for this call, and the tag leaves it as a value inside the returned
    // struct.
    juvtest::TempDir dir;
    const std::string path = dir.file("data");
    juvtest::WriteFile(path, data);
    Bytes tag(16);
    // The file forms are always asked for a full 128-bit tag, so callers compare them with a
    // 128-bit Mac.
    EXPECT_EQ(AESCMACFile(path.c_str(), key.data(), Bits(key), tag.data(), 128), 0);
    return {tag, AESCMACVerifyFile(path.c_str(), key.data(), Bits(key), expected.data(), 128)};
}

// OpenSSL's EVP_MAC CMAC, the independent oracle.
Bytes OpenSSLCmac(const Bytes& data, const Bytes& key) {
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "CMAC", nullptr), EVP_MAC_free);
    // Declared after mac, so the context is destroyed before the algorithm it came from, on every
    // return path.
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()), EVP_MAC_CTX_free);
    // The cipher name follows the key size, so a 24-byte key gives "AES-192-CBC".
    std::string cipher = "AES-" + std::to_string(8 * key.size()) + "-CBC";
    // A buffer size of 0 makes OpenSSL take the string's length from its terminator.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher.data(), 0),
                                 OSSL_PARAM_construct_end()};
    Bytes tag(16);
    size_t length = 0;
    EXPECT_EQ(EVP_MAC_init(ctx.get(), key.data(), key.size(), params), 1);
    EXPECT_EQ(EVP_MAC_update(ctx.get(), NonNull(data), data.size()), 1);
    EXPECT_EQ(EVP_MAC_final(ctx.get(), tag.data(), &length, tag.size()), 1);
    // An AES block is 16 bytes, so the final call must report a full 16-byte tag.
    EXPECT_EQ(length, 16u);
    return tag;
}

// Four 16-byte blocks, whose prefixes of 0, 16, 40 and 64 bytes are the sample messages.
const Bytes kMessage = FromHex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");

}  // namespace

// An empty subclass, so that TEST_P files these tests under CMACPath and they get its parameters.
class CMACPath : public juvtest::CryptoPaths {};
JUV_INSTANTIATE_CRYPTO_PATHS(CMACPath);

// NIST SP 800-38B Appendix D (the AES-128 ones are RFC 4493's too): subkeys, and messages of 0
// (no data), 16 and 64 (complete last block) and 40 bytes (partial last block), through every form.
TEST_P(CMACPath, Sp80038bExamples) {
    struct Case {
        const char* key;
        const char* k1;
        const char* k2;
        const char* tags[4];  // messages of 0, 16, 40 and 64 bytes
    };
    const Case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "fbeed618357133667c85e08f7236a8de",
         "f7ddac306ae266ccf90bc11ee46d513b",
         {"bb1d6929e95937287fa37d129b756746", "070a16b46b4d4144f79bdd9dd04a287c", "dfa66747de9ae63030ca32611497c827",
          "51f0bebf7e3b9d92fc49741779363cfe"}},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "448a5b1c93514b273ee6439dd4daa296",
         "8914b63926a2964e7dcc873ba9b5452c",
         {"d17ddf46adaacde531cac483de7a9367", "9e99a7bf31e710900662f65e617c5184", "8a1de5be2eb31aad089a82e6ee908b0e",
          "a1d5df0eed790f794d77589659f39a11"}},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "cad1ed03299eedac2e9a99808621502f",
         "95a3da06533ddb585d3533010c42a0d9",
         {"028962f61b7bf89efc6b551f4667d983", "28a7023f452e8f82bd4bf28d8c37c35c", "aaf3d8f1de5640c232f5b169b9c911e6",
          "e1992190549f6ed5696a2c056c315410"}},
    };
    // The same order as tags[] in each Case.
    const size_t lengths[] = {0, 16, 40, 64};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Bytes key = FromHex(c.key);
        uint8_t k1[16], k2[16];
        // The second argument is the key length in 32-bit words: 16 bytes give 4, 24 give 6 and 32
        // give 8.
        ASSERT_EQ(CMACSubkeys(key.data(), static_cast<uint32_t>(key.size() / 4), k1, k2), 0);
        EXPECT_EQ(Hex(k1, 16), Hex(FromHex(c.k1)));
        EXPECT_EQ(Hex(k2, 16), Hex(FromHex(c.k2)));
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE("length " + std::to_string(lengths[i]));
            // A 40-byte prefix ends inside the third block and so takes the padded path with K2.
            // The 16- and 64-byte prefixes end on a block boundary and use K1.
            const Bytes data(kMessage.begin(), kMessage.begin() + static_cast<long>(lengths[i]));
            const Bytes expected = FromHex(c.tags[i]);
            EXPECT_EQ(Hex(Mac(data, key)), Hex(expected));
            EXPECT_EQ(Verify(data, key, expected), 0);
            const FileResult file = ThroughFile(data, key, expected);
            EXPECT_EQ(Hex(file.tag), Hex(expected));
            EXPECT_EQ(file.verify, 0);
        }
    }
}

// Every length up to 100 bytes and a few longer ones, for the three key sizes, against OpenSSL.
TEST_P(CMACPath, MatchesOpenSSL) {
    for (size_t keyBytes : {16, 24, 32}) {
        // The key is seeded by its own length, so each key size gets a different key.
        const Bytes key = SeededBytes(keyBytes, keyBytes);
        // Lengths 0 to 100 cover the empty message and every partial or complete last block across
        // six blocks.
        for (size_t n = 0; n <= 100; ++n) {
            const Bytes data = SeededBytes(n, 1000 + n);
            ASSERT_EQ(Hex(Mac(data, key)), Hex(OpenSSLCmac(data, key))) << keyBytes << " " << n;
        }
        // Lengths around 4096 bytes, one more than a block past it, and one long input.
        for (size_t n : {4095, 4096, 4097, 4113, 70000}) {
            const Bytes data = SeededBytes(n, n);
            ASSERT_EQ(Hex(Mac(data, key)), Hex(OpenSSLCmac(data, key))) << keyBytes << " " << n;
        }
    }
}

// The Wycheproof AES-CMAC suite, every case: valid tags are computed and verified; modified tags
// are refused with -205; keys of 0, 8, 64, 160 and 320 bits (given with an empty tag) with -206.
TEST_P(CMACPath, Wycheproof) {
    juvtest::ForEachWycheproofCase("aes_cmac_test.json", [](const nlohmann::json& group, const nlohmann::json& t) {
        const auto tagBits = group["tagSize"].get<uint32_t>();
        const Bytes key = FromHex(t["key"]), msg = FromHex(t["msg"]), tag = FromHex(t["tag"]);
        // The key is wrapped too, since some cases carry an empty key.
        const int rc = AESCMACVerify(NonNull(msg), static_cast<uint32_t>(msg.size()), NonNull(key), Bits(key),
                                     NonNull(tag), tagBits);
        // A key of any other size expects kAESKeySize whatever the case's result, so invalid and
        // valid cases alike land here.
        if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
            EXPECT_EQ(rc, kAESKeySize);
        } else if (t["result"] == "valid") {
            EXPECT_EQ(rc, 0);
            // Valid cases also regenerate the tag at the group's size, which may be shorter than
            // 128 bits.
            EXPECT_EQ(Hex(Mac(msg, key, tagBits)), Hex(tag));
        } else {
            // Every non-valid case with a legal key expects the mismatch code.
            EXPECT_EQ(rc, kAESMacMismatch);
        }
    });
}

// Buffer, text and file forms give the same tag around the file chunk of 16,000,000 bytes; the slow
// portable cipher takes the short sizes only (the chunking does not depend on the cipher path).
TEST_P(CMACPath, FormsAgree) {
    const Bytes key = SeededBytes(32, 5);
    // 0, 1, 31 and 32 cover empty, partial and two-block input; 16000000 and 16000001 sit on and
    // just past the chunk size.
    for (size_t n : {size_t{0}, size_t{1}, size_t{31}, size_t{32}, size_t{16000000}, size_t{16000001}}) {
        // A non-zero parameter marks the portable path, which skips every size above 1000.
        if (GetParam() && n > 1000) continue;
        SCOPED_TRACE("size " + std::to_string(n));
        Bytes data = SeededBytes(n, n + 7);
        for (uint8_t& b : data) b |= 1;  // no zero byte, so the text form sees it all
        const Bytes tag = Mac(data, key);
        const FileResult file = ThroughFile(data, key, tag);
        EXPECT_EQ(file.tag, tag);
        EXPECT_EQ(file.verify, 0);
        // The text is built from the same bytes. No byte is zero, so c_str()'s terminator marks
        // exactly n bytes.
        const std::string text(data.begin(), data.end());
        Bytes fromText(16);
        // 256 bits, matching the 32-byte key.
        ASSERT_EQ(AESCMACString(text.c_str(), key.data(), 256, fromText.data(), 128), 0);
        EXPECT_EQ(fromText, tag);
        EXPECT_EQ(AESCMACVerifyString(text.c_str(), key.data(), 256, tag.data(), 128), 0);
        // The two large inputs are also checked against OpenSSL, since MatchesOpenSSL stops at
        // 70000 bytes.
        if (n >= 16000000) EXPECT_EQ(tag, OpenSSLCmac(data, key));
    }
}

// ---- Tag lengths ----

// Truncated tags are the leading bits of the full tag, in memory of exactly (t + 7) / 8 bytes.
TEST(CMAC, TruncatedTags) {
    const Bytes key = SeededBytes(16, 6), data = SeededBytes(40, 7);
    const Bytes full = Mac(data, key);
    struct Case {
        uint32_t bits;
        Bytes expected;
    };
    const Case cases[] = {
        {128, full},
        {64, Bytes(full.begin(), full.begin() + 8)},
        {12, {full[0], static_cast<uint8_t>(full[1] & 0xF0)}},
        {1, {static_cast<uint8_t>(full[0] & 0x80)}},
        {127,
         [&] {
             Bytes b = full;
             // 127 bits drop only the lowest bit of the last byte.
             b[15] &= 0xFE;
             return b;
         }()},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(Mac(data, key, c.bits), c.expected);
        EXPECT_EQ(Verify(data, key, c.expected, c.bits), 0);
    }
}

// Verification compares every requested bit, a partial last byte on its leading bits only, and
// refuses a tag that differs anywhere among them.
TEST(CMAC, VerifyComparesEveryRequestedBit) {
    const Bytes key = SeededBytes(32, 8), data = SeededBytes(33, 9);
    const Bytes full = Mac(data, key);
    struct Case {
        const char* name;
        size_t byte;
        uint8_t flip;
        uint32_t bits;
        int expected;
    };
    const Case cases[] = {
        {"last byte of a 128-bit tag", 15, 0x01, 128, kAESMacMismatch},
        {"first byte of a 128-bit tag", 0, 0x80, 128, kAESMacMismatch},
        {"byte 8 beyond a 64-bit tag", 8, 0xFF, 64, 0},
        {"byte 7 of a 64-bit tag", 7, 0x01, 64, kAESMacMismatch},
        {"a leading bit of the partial byte of a 12-bit tag", 1, 0x10, 12, kAESMacMismatch},
        {"a trailing bit of the partial byte of a 12-bit tag", 1, 0x08, 12, 0},
        {"the only bit of a 1-bit tag", 0, 0x80, 1, kAESMacMismatch},
        {"any byte of a 0-bit tag", 0, 0xFF, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes tag = full;
        tag[c.byte] ^= c.flip;
        EXPECT_EQ(Verify(data, key, tag, c.bits), c.expected) << c.name;
    }
}

// ---- Refusals ----

TEST(CMAC, Errors) {
    juvtest::TempDir dir;
    const std::string file = dir.file("data"), missing = dir.file("missing");
    juvtest::WriteFile(file, SeededBytes(20, 10));
    const Bytes key = SeededBytes(32, 11), data = SeededBytes(20, 12);
    const uint8_t *k = key.data(), *d = data.data();
    // 17 bytes, which is (129 + 7) / 8, so the 129-bit cases have room.
    uint8_t tag[17] = {};
    const char* f = file.c_str();
    const char* m = missing.c_str();
    struct Case {
        const char* name;
        int expected;
        std::function<int()> call;
    };
    // Cases with two faults fix which check wins. A null tag with a 100-bit key shows that null
    // pointers are reported before the key size. A missing file with a 100-bit key shows that the
    // file failure comes first.
    const std::vector<Case> cases = {
        {"null data, length 0", kAESNullPointer, [&] { return AESCMAC(nullptr, 0, k, 256, tag, 128); }},
        {"null key", kAESNullPointer, [&] { return AESCMAC(d, 20, nullptr, 256, tag, 128); }},
        {"null tag", kAESNullPointer, [&] { return AESCMAC(d, 20, k, 256, nullptr, 128); }},
        {"null tag before the key size", kAESNullPointer, [&] { return AESCMAC(d, 20, k, 100, nullptr, 128); }},
        {"null text", kAESNullPointer, [&] { return AESCMACString(nullptr, k, 256, tag, 128); }},
        {"null path", kAESNullPointer, [&] { return AESCMACFile(nullptr, k, 256, tag, 128); }},
        {"verify, null expected tag", kAESNullPointer, [&] { return AESCMACVerify(d, 20, k, 256, nullptr, 128); }},
        {"verify text, null text", kAESNullPointer, [&] { return AESCMACVerifyString(nullptr, k, 256, tag, 128); }},
        {"verify file, null key", kAESNullPointer, [&] { return AESCMACVerifyFile(f, nullptr, 256, tag, 128); }},
        {"tag of 129 bits", kAESTagLength, [&] { return AESCMAC(d, 20, k, 256, tag, 129); }},
        {"verify, tag of 129 bits", kAESTagLength, [&] { return AESCMACVerify(d, 20, k, 256, tag, 129); }},
        {"file, tag of 129 bits", kAESTagLength, [&] { return AESCMACFile(f, k, 256, tag, 129); }},
        {"missing file", kAESFileFailed, [&] { return AESCMACFile(m, k, 256, tag, 128); }},
        {"missing file before the key size", kAESFileFailed, [&] { return AESCMACFile(m, k, 100, tag, 128); }},
        {"verify, missing file", kAESFileFailed, [&] { return AESCMACVerifyFile(m, k, 256, tag, 128); }},
        {"a folder for a file", kAESFileFailed, [&] { return AESCMACFile(dir.path().c_str(), k, 256, tag, 128); }},
        {"100-bit key", kAESKeySize, [&] { return AESCMAC(d, 20, k, 100, tag, 128); }},
        {"text, 64-bit key", kAESKeySize, [&] { return AESCMACString("abc", k, 64, tag, 128); }},
        {"file, 100-bit key", kAESKeySize, [&] { return AESCMACFile(f, k, 100, tag, 128); }},
        {"verify, 100-bit key", kAESKeySize, [&] { return AESCMACVerify(d, 20, k, 100, tag, 128); }},
        {"subkeys, Nk 5", kAESKeySize, [&] { return CMACSubkeys(k, 5, tag, tag); }},
        {"subkeys, null key", kAESNullPointer, [&] { return CMACSubkeys(nullptr, 4, tag, tag); }},
        {"truncate to 129 bits", kAESTagLength, [&] { return TruncateBits(129, d, tag); }},
    };
    // Each lambda captures locals by reference, so the calls run here, while dir, key and data are
    // alive; the name labels a failure.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
}

}  // namespace JUV_TEST_FILE
