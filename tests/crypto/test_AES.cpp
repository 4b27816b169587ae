/*
 * Tests the AES library: the block functions against published vectors, the buffer and file forms
 * against OpenSSL as an independent oracle, and the return codes, output sizes and on-disk results
 * of refused or failed calls. Encrypt and Decrypt allocate output of exactly the size the caller
 * must provide, so AddressSanitizer reports any write past it. ThroughFile runs the file forms in
 * a temporary folder. The AESPath tests run once per cipher path from CryptoPaths, while the plain
 * AES tests check rules that do not depend on the path. Tests that swap the random source restore
 * the previous one before they return.
 */
#include "crypto/AES.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "crypto/CpuFeatures.h"
#include "crypto/Random.h"
#include "support/CryptoPaths.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::Concat;
using juvtest::FromHex;
using juvtest::Hex;
using juvtest::NonNull;
using juvtest::SameBytes;
using juvtest::SeededBytes;

namespace {

// Modes are used directly as indexes into kModeNames and into OpenSSLCipher's table, so those
// lookups line up only while ECB, CBC, OFB and CTR have the values 0 to 3 in this order. Mode 4 is
// used below as a value the library must refuse.
constexpr uint32_t kModes[] = {kAESModeECB, kAESModeCBC, kAESModeOFB, kAESModeCTR};
const char* const kModeNames[] = {"ECB", "CBC", "OFB", "CTR"};

// Heap memory of exactly the size the caller must provide: AddressSanitizer flags any write past it.
struct Exact {
    // make_unique of an array value-initialises, so the buffer starts zeroed. A size of zero still
    // gives a valid pointer to pass as an output of length zero.
    explicit Exact(size_t n) : p(std::make_unique<uint8_t[]>(n)) {}
    // Copies the first n bytes. n must not exceed the size given to the constructor, which here is
    // always the length the library reported.
    Bytes Take(size_t n) const { return Bytes(p.get(), p.get() + n); }
    std::unique_ptr<uint8_t[]> p;
};

// With padding, the length is rounded down to a whole block and one full block is added, so an
// aligned input gains a whole pad block: 0 gives 16, 15 gives 16, 16 gives 32, 17 gives 32.
// Without padding the length is unchanged. A front IV adds 16 more.
size_t EncryptedSize(size_t n, bool ivInFront, bool padding) {
    return (padding ? (n & ~size_t{15}) + 16 : n) + (ivInFront ? 16 : 0);
}

// A return code paired with the bytes the call reported writing.
struct Result {
    int rc;
    Bytes data;
};

// Sizes the output from the flags. A random IV is placed in front only outside ECB, so ECB with
// randomIV set still gets no prefix (17 bytes padded gives 32). On success the reported length
// must equal that size exactly. On failure the data is left empty.
Result Encrypt(const Bytes& in, const Bytes& key, uint8_t randomIV, const uint8_t* iv, uint8_t padding, uint32_t mode) {
    const size_t size = EncryptedSize(in.size(), randomIV != 0 && mode != kAESModeECB, padding != 0);
    Exact out(size);
    uint32_t length = 0;
    const int rc = AESEncryptBuffer(NonNull(in), static_cast<uint32_t>(in.size()), out.p.get(), &length, key.data(),
                                    static_cast<uint32_t>(8 * key.size()), randomIV, iv, padding, mode);
    // Checked only on success, because the length is not meaningful after a refusal.
    if (rc == 0) EXPECT_EQ(length, size);
    return {rc, rc == 0 ? out.Take(length) : Bytes{}};
}

// Passes ivInFront straight through to the library, and uses the ECB rule only to size the output.
Result Decrypt(const Bytes& in, const Bytes& key, uint8_t ivInFront, const uint8_t* iv, uint8_t padding,
               uint32_t mode) {
    const bool front = ivInFront != 0 && mode != kAESModeECB;
    // The 16-byte guard stops the subtraction from wrapping for inputs shorter than an IV. The
    // decryptor must refuse those, but the buffer still needs a sane size.
    const size_t size = front && in.size() >= 16 ? in.size() - 16 : in.size();
    Exact out(size);
    uint32_t length = 0;
    const int rc = AESDecryptBuffer(NonNull(in), static_cast<uint32_t>(in.size()), out.p.get(), &length, key.data(),
                                    static_cast<uint32_t>(8 * key.size()), ivInFront, iv, padding, mode);
    // Keeps whatever length was reported even when rc is nonzero, so PadCountByte can see the
    // blocks written before a refusal.
    return {rc, out.Take(length)};
}

// ---- OpenSSL, the independent oracle ----

const EVP_CIPHER* OpenSSLCipher(uint32_t mode, size_t keyBytes) {
    // Rows follow the mode constants and columns follow the key size. keyBytes / 8 - 2 maps 16, 24
    // and 32 to 0, 1 and 2, and any other size indexes outside the table.
    const EVP_CIPHER* table[4][3] = {
        {EVP_aes_128_ecb(), EVP_aes_192_ecb(), EVP_aes_256_ecb()},
        {EVP_aes_128_cbc(), EVP_aes_192_cbc(), EVP_aes_256_cbc()},
        {EVP_aes_128_ofb(), EVP_aes_192_ofb(), EVP_aes_256_ofb()},
        {EVP_aes_128_ctr(), EVP_aes_192_ctr(), EVP_aes_256_ctr()},
    };
    // Callers here pass only 16-, 24- or 32-byte keys and mode values 0 to 3.
    return table[mode][keyBytes / 8 - 2];
}

// One EVP context does both directions, selected by the encrypt flag. The output is sized as the
// input plus two blocks so that a pad block always fits, then trimmed to what Update and Final
// actually produced.
Bytes OpenSSLCrypt(bool encrypt, uint32_t mode, const Bytes& key, const uint8_t* iv, const Bytes& in, bool padding) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // EXPECT rather than ASSERT: a helper that returns a value cannot use ASSERT. A setup failure
    // shows up as a test failure and then as a mismatch with the expected bytes.
    EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), OpenSSLCipher(mode, key.size()), nullptr, key.data(), iv, encrypt), 1);
    // Padding off lets the tests compare raw block output, or strip a pad by hand as the
    // Wycheproof and tail checks do.
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
    Bytes out(in.size() + 32);
    int n1 = 0, n2 = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &n1, NonNull(in), static_cast<int>(in.size())), 1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2), 1);
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

// CBC encryption with padding on, the cipher in the system's stored form. The key size comes from
// the key, and every caller passes 32 bytes.
Bytes OpenSSLCbc256(const Bytes& key, const uint8_t* iv, const Bytes& in) {
    return OpenSSLCrypt(true, kAESModeCBC, key, iv, in, true);
}

// The file forms over bytes, through a private folder.
Result ThroughFile(bool encrypt, const Bytes& in, const Bytes& key, uint8_t ivFlag, const uint8_t* iv, uint8_t padding,
                   uint32_t mode) {
    // The folder and everything in it belong to this call, so repeated calls never see each
    // other's files.
    juvtest::TempDir dir;
    const std::string inPath = dir.file("in"), outPath = dir.file("out");
    juvtest::WriteFile(inPath, in);
    const auto bits = static_cast<uint32_t>(8 * key.size());
    const int rc = encrypt
                       ? AESEncryptFile(inPath.c_str(), outPath.c_str(), key.data(), bits, ivFlag, iv, padding, mode)
                       : AESDecryptFile(inPath.c_str(), outPath.c_str(), key.data(), bits, ivFlag, iv, padding, mode);
    // An absent output file becomes empty bytes. That lets a refusal, which must leave no file, be
    // compared with an empty expectation.
    return {rc, std::filesystem::exists(outPath) ? juvtest::ReadFile(outPath) : Bytes{}};
}

// Installed through SetRandomSource to make random IV generation fail. It fills nothing and
// reports failure.
bool FailingSource(uint8_t*, size_t) { return false; }

// A table of calls and the code each must return.
struct CodeCase {
    const char* name;
    int expected;
    // Wrapped in a function so each call runs only inside ExpectCodes, in table order, after any
    // earlier case has restored shared state.
    std::function<int()> call;
};

void ExpectCodes(const std::vector<CodeCase>& cases) {
    // The case name is streamed into the failure message, so a wrong code names the case that
    // produced it.
    for (const CodeCase& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
}

}  // namespace

// ---- Both block cipher paths ----

class AESPath : public juvtest::CryptoPaths {};
// Runs every TEST_P(AESPath, ...) once for each parameter CryptoPaths supplies. FilesMatchOpenSSL
// reads that parameter through GetParam().
JUV_INSTANTIATE_CRYPTO_PATHS(AESPath);

// FIPS-197 Appendix C through the block functions, also in place.
TEST_P(AESPath, Fips197Blocks) {
    // Key and expected ciphertext in hex. Every case encrypts the same plaintext block.
    struct Case {
        const char* key;
        const char* cipher;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        const Bytes key = FromHex(c.key);
        // Sized for the largest schedule, so one buffer serves all three key sizes.
        uint8_t xk[kAESExpandedKeyBytes];
        // The number of 32-bit key words: 16, 24 and 32 bytes give 4, 6 and 8.
        const auto nk = static_cast<uint32_t>(key.size() / 4);
        ASSERT_EQ(AESKeyExpansion(key.data(), xk, nk), 0);
        uint8_t block[16];
        ASSERT_EQ(AESEncryptBlock(plain.data(), block, xk, nk), 0);
        EXPECT_EQ(Hex(block, 16), Hex(FromHex(c.cipher))) << c.key;
        // Input and output are the same array, so block decryption must work in place.
        ASSERT_EQ(AESDecryptBlock(block, block, xk, nk), 0);
        EXPECT_EQ(Bytes(block, block + 16), plain) << c.key;
    }
}

// NIST SP 800-38A Appendix F through the buffer functions, padding off, caller IV; then through the
// block runs in place, split in two calls so that the register must carry over.
TEST_P(AESPath, Sp80038aModes) {
    // Four blocks, 64 bytes, shared by every mode and key in the table.
    const Bytes plain = FromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const char* k128 = "2b7e151628aed2a6abf7158809cf4f3c";
    const char* k192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
    const char* k256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
    const char* iv = "000102030405060708090a0b0c0d0e0f";
    // The initial counter block for the CTR cases. The other modes use iv.
    const char* counter = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
    struct Case {
        uint32_t mode;
        const char* key;
        const char* iv;
        const char* cipher;
    };
    const Case cases[] = {
        {kAESModeECB, k128, iv,
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
        {kAESModeECB, k192, iv,
         "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
         "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
        {kAESModeECB, k256, iv,
         "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
         "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
        {kAESModeCBC, k128, iv,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {kAESModeCBC, k192, iv,
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {kAESModeCBC, k256, iv,
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
        {kAESModeOFB, k128, iv,
         "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
         "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
        {kAESModeOFB, k192, iv,
         "cdc80d6fddf18cab34c25909c99a4174fcc28b8d4c63837c09e81700c1100401"
         "8d9a9aeac0f6596f559c6d4daf59a5f26d9f200857ca6c3e9cac524bd9acc92a"},
        {kAESModeOFB, k256, iv,
         "dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d"
         "71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484"},
        {kAESModeCTR, k128, counter,
         "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
         "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
        {kAESModeCTR, k192, counter,
         "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
         "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
        {kAESModeCTR, k256, counter,
         "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
         "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kModeNames[c.mode]) + " key " + c.key);
        const Bytes key = FromHex(c.key), ivBytes = FromHex(c.iv), cipher = FromHex(c.cipher);
        // Caller IV, no front IV and no padding, so the output is exactly the 64 published bytes.
        const Result enc = Encrypt(plain, key, 0, ivBytes.data(), 0, c.mode);
        ASSERT_EQ(enc.rc, 0);
        EXPECT_EQ(Hex(enc.data), Hex(cipher));
        const Result dec = Decrypt(cipher, key, 0, ivBytes.data(), 0, c.mode);
        ASSERT_EQ(dec.rc, 0);
        EXPECT_EQ(dec.data, plain);

        // The schedule is built from the key length in bits, and the block-run functions take its
        // words and nk.
        AESKeySchedule ks;
        ASSERT_EQ(ks.Expand(key.data(), static_cast<uint32_t>(8 * key.size())), 0);
        Bytes buffer = plain;
        // The chaining register. Each block-run call reads it and leaves it updated, which is how
        // state passes from one call to the next.
        uint8_t reg[16];
        std::memcpy(reg, ivBytes.data(), 16);
        // Encrypts one block, then the remaining three, both in place. The second call matches the
        // published bytes only if the first left the register advanced.
        ASSERT_EQ(AESEncryptBlocks(buffer.data(), 16, buffer.data(), ks.words(), ks.nk(), reg, c.mode), 0);
        ASSERT_EQ(AESEncryptBlocks(buffer.data() + 16, 48, buffer.data() + 16, ks.words(), ks.nk(), reg, c.mode), 0);
        EXPECT_EQ(buffer, cipher);
        // The register is reset to the IV before decrypting, since encryption left it at the state
        // after block four.
        std::memcpy(reg, ivBytes.data(), 16);
        // Splits 48 then 16, the opposite of the encryption split, so a carry fault at either
        // block boundary would show.
        ASSERT_EQ(AESDecryptBlocks(buffer.data(), 48, buffer.data(), ks.words(), ks.nk(), reg, c.mode), 0);
        ASSERT_EQ(AESDecryptBlocks(buffer.data() + 48, 16, buffer.data() + 48, ks.words(), ks.nk(), reg, c.mode), 0);
        EXPECT_EQ(buffer, plain);
    }
}

// Every mode and key size against OpenSSL over runs long enough for the eight-block pipelines and
// their tails; CTR counters that carry across the 64-bit halves and wrap around the whole block.
TEST_P(AESPath, ModesMatchOpenSSL) {
    // 37 blocks: enough for four eight-block runs plus a five-block tail.
    const Bytes plain = SeededBytes(16 * 37, 1);
    // The second IV has upper half 00000000000000ff and lower half fffffffffffffffd. Three
    // increments wrap the lower half and carry, making the upper half 0000000000000100. The third
    // IV wraps the whole block to zero after three increments. In OFB and CBC they are simply
    // three IVs.
    const Bytes ivs[] = {SeededBytes(16, 2), FromHex("00000000000000fffffffffffffffffd"),
                         FromHex("fffffffffffffffffffffffffffffffd")};
    for (size_t keyBytes : {16, 24, 32}) {
        const Bytes key = SeededBytes(keyBytes, keyBytes);
        for (uint32_t mode : kModes) {
            for (const Bytes& iv : ivs) {
                // Sizes chosen around the eight-block runs: none, one, just under eight, exactly
                // eight, one over, two full runs, and 37 with its tail.
                for (size_t blocks : {0, 1, 7, 8, 9, 16, 37}) {
                    SCOPED_TRACE(std::string(kModeNames[mode]) + " key bytes " + std::to_string(keyBytes) + " iv " +
                                 Hex(iv) + " blocks " + std::to_string(blocks));
                    const Bytes in(plain.begin(), plain.begin() + static_cast<long>(16 * blocks));
                    // Inputs are whole blocks, so OpenSSL needs no padding and its output is the
                    // oracle for both directions.
                    const Bytes expected = OpenSSLCrypt(true, mode, key, iv.data(), in, false);
                    const Result enc = Encrypt(in, key, 0, iv.data(), 0, mode);
                    ASSERT_EQ(enc.rc, 0);
                    // ASSERT stops the nested loops at the first mismatch, so one fault yields one
                    // trace instead of hundreds.
                    ASSERT_EQ(Hex(enc.data), Hex(expected));
                    const Result dec = Decrypt(expected, key, 0, iv.data(), 0, mode);
                    ASSERT_EQ(dec.rc, 0);
                    ASSERT_EQ(dec.data, in);
                }
            }
        }
    }
}

// The system's form: AES-256-CBC, random IV in front, padding: exactly IV + OpenSSL's output.
TEST_P(AESPath, CbcRandomIVMatchesOpenSSL) {
    // Lengths 0 to 200 cover every remainder modulo 16 many times over.
    const Bytes key = SeededBytes(32, 7);
    for (size_t n = 0; n <= 200; ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        const Bytes plain = SeededBytes(n, 100 + n);
        // randomIV 1 with a null IV: the library draws the IV itself and writes it in front.
        const Result enc = Encrypt(plain, key, 1, nullptr, 1, kAESModeCBC);
        ASSERT_EQ(enc.rc, 0);
        // For example, n = 0 gives 32 (IV plus one pad block), n = 15 gives 32 and n = 16 gives
        // 48.
        ASSERT_EQ(enc.data.size(), 16 + (n & ~size_t{15}) + 16);
        // The IV is read back from the output, which lets OpenSSL reproduce the rest without
        // knowing the random value in advance.
        const Bytes iv(enc.data.begin(), enc.data.begin() + 16);
        ASSERT_EQ(Hex(enc.data), Hex(Concat(iv, OpenSSLCbc256(key, iv.data(), plain))));
        // The decryptor takes the IV from the first 16 bytes of its input.
        const Result dec = Decrypt(enc.data, key, 1, nullptr, 1, kAESModeCBC);
        ASSERT_EQ(dec.rc, 0);
        ASSERT_EQ(dec.data, plain);
    }
}

// Output sizes in the exact memory the caller provides, and the way back.
TEST_P(AESPath, OutputSizes) {
    // Each row gives a mode, a plaintext length, the random-IV flag, the padding flag and the
    // exact output size. That size is also what Encrypt allocates.
    struct Case {
        uint32_t mode;
        size_t length;
        uint8_t randomIV;
        uint8_t padding;
        size_t size;
    };
    // Traced: CTR with 33 bytes pads to 48 and adds a 16-byte IV, giving 64. OFB with 32 bytes, an
    // IV and no padding gives 48. CBC with 0 bytes, an IV and no padding gives 16, only the IV.
    // ECB ignores the IV flag, so 17 padded bytes give 32 and 0 unpadded bytes give 0.
    const Case cases[] = {
        {kAESModeCBC, 0, 1, 1, 32},  {kAESModeCBC, 15, 1, 1, 32}, {kAESModeCBC, 16, 1, 1, 48},
        {kAESModeCBC, 17, 1, 1, 48}, {kAESModeECB, 17, 1, 1, 32}, {kAESModeECB, 16, 0, 1, 32},
        {kAESModeCTR, 33, 1, 1, 64}, {kAESModeOFB, 32, 1, 0, 48}, {kAESModeCBC, 0, 1, 0, 16},
        {kAESModeECB, 0, 0, 0, 0},
    };
    const Bytes key = SeededBytes(32, 3), iv = SeededBytes(16, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kModeNames[c.mode]) + " length " + std::to_string(c.length));
        const Bytes plain = SeededBytes(c.length, 5);
        const Result enc = Encrypt(plain, key, c.randomIV, iv.data(), c.padding, c.mode);
        ASSERT_EQ(enc.rc, 0);
        EXPECT_EQ(enc.data.size(), c.size);
        // The random-IV flag is passed back as the IV-in-front flag, matching how the output was
        // laid out.
        const Result dec = Decrypt(enc.data, key, c.randomIV, iv.data(), c.padding, c.mode);
        ASSERT_EQ(dec.rc, 0);
        EXPECT_EQ(dec.data, plain);
    }
}

// Files of the sizes around the chunk boundary: IV + OpenSSL's AES-256-CBC, and the way back. The
// buffer form under the same IV gives the same bytes; that is chunking, not cipher, so the slow
// portable path checks it on the small sizes only.
TEST_P(AESPath, FilesMatchOpenSSL) {
    const Bytes key = SeededBytes(32, 9);
    // Empty, under one block and exactly one block, then one size just below sixteen million
    // bytes, one at it and one a block above.
    for (size_t n : {size_t{0}, size_t{15}, size_t{16}, size_t{15999999}, size_t{16000000}, size_t{16000016}}) {
        SCOPED_TRACE("size " + std::to_string(n));
        const Bytes plain = SeededBytes(n, n);
        // ivFlag 1 with a null IV: a random IV in front, as in the buffer form.
        const Result enc = ThroughFile(true, plain, key, 1, nullptr, 1, kAESModeCBC);
        ASSERT_EQ(enc.rc, 0);
        ASSERT_EQ(enc.data.size(), 16 + (n & ~size_t{15}) + 16);
        const Bytes iv(enc.data.begin(), enc.data.begin() + 16);
        // SameBytes rather than EXPECT_EQ, presumably so that a mismatch between multi-megabyte
        // buffers is not printed in full.
        ASSERT_TRUE(SameBytes(enc.data, Concat(iv, OpenSSLCbc256(key, iv.data(), plain))));
        // With a zero parameter the buffer comparison runs at every size. Otherwise it runs only
        // on sizes below kAESFileChunk.
        if (!GetParam() || n < kAESFileChunk) {
            // The IV taken from the file's output is passed as the caller IV. The buffer output
            // then carries no IV, so the IV is added back before comparing.
            const Result buffer = Encrypt(plain, key, 0, iv.data(), 1, kAESModeCBC);
            ASSERT_EQ(buffer.rc, 0);
            ASSERT_TRUE(SameBytes(Concat(iv, buffer.data), enc.data));
        }
        const Result dec = ThroughFile(false, enc.data, key, 1, nullptr, 1, kAESModeCBC);
        ASSERT_EQ(dec.rc, 0);
        ASSERT_TRUE(SameBytes(dec.data, plain));
    }
}

// File and buffer forms agree in every mode, except that with padding the file's final block is
// chained as in CBC, which changes it in OFB and CTR only. Each form takes its own output back.
TEST_P(AESPath, FileAndBufferForms) {
    const Bytes key = SeededBytes(16, 10), iv = SeededBytes(16, 11);
    for (uint32_t mode : kModes) {
        for (uint8_t padding : {0, 1}) {
            SCOPED_TRACE(std::string(kModeNames[mode]) + (padding != 0 ? " padding" : " no padding"));
            // 100 bytes pads to 112. Without padding the input must be whole blocks, so 96 is
            // used.
            const Bytes plain = SeededBytes(padding != 0 ? 100 : 96, 12);
            // Both forms use the caller's IV with nothing in front, so their outputs are directly
            // comparable.
            const Result file = ThroughFile(true, plain, key, 0, iv.data(), padding, mode);
            const Result buffer = Encrypt(plain, key, 0, iv.data(), padding, mode);
            ASSERT_EQ(file.rc, 0);
            ASSERT_EQ(buffer.rc, 0);
            ASSERT_EQ(file.data.size(), buffer.data.size());
            const bool lastDiffers = padding != 0 && (mode == kAESModeOFB || mode == kAESModeCTR);
            // Every block but the last must always match.
            const auto body = static_cast<long>(file.data.size() - 16);
            EXPECT_TRUE(std::equal(file.data.begin(), file.data.begin() + body, buffer.data.begin()));
            // Compared with !lastDiffers rather than merely allowed to differ, so the final block
            // must differ in OFB and CTR with padding and must match everywhere else.
            EXPECT_EQ(std::equal(file.data.begin() + body, file.data.end(), buffer.data.begin() + body), !lastDiffers);

            // Each form decrypts only its own output, since with padding in OFB and CTR the two
            // outputs differ.
            const Result fromFile = ThroughFile(false, file.data, key, 0, iv.data(), padding, mode);
            ASSERT_EQ(fromFile.rc, 0);
            EXPECT_EQ(fromFile.data, plain);
            const Result fromBuffer = Decrypt(buffer.data, key, 0, iv.data(), padding, mode);
            ASSERT_EQ(fromBuffer.rc, 0);
            EXPECT_EQ(fromBuffer.data, plain);
        }
    }
}

// A CTR ciphertext that ends in a partial block (no encryptor of ours writes one) decrypts as
// SP 800-38A's CTR does when padding is off.
TEST_P(AESPath, CtrPartialLastBlockWithoutPadding) {
    // 24 bytes: one whole block and half of another.
    const Bytes key = SeededBytes(32, 13), iv = SeededBytes(16, 14), plain = SeededBytes(24, 15);
    // OpenSSL's CTR with padding off gives exactly 24 bytes. With the IV in front that makes 40.
    const Bytes cipher = Concat(iv, OpenSSLCrypt(true, kAESModeCTR, key, iv.data(), plain, false));
    ASSERT_EQ(cipher.size(), 40u);
    // IV in front and no padding, so Decrypt sizes the output as 40 - 16 = 24.
    const Result dec = Decrypt(cipher, key, 1, nullptr, 0, kAESModeCTR);
    ASSERT_EQ(dec.rc, 0);
    EXPECT_EQ(dec.data, plain);
}

// The Wycheproof AES-CBC-PKCS5 suite, every case. Valid cases encrypt and decrypt exactly. The
// decryptor examines only the last pad byte (the stored format), so an invalid case is refused
// exactly when that byte exceeds 16 or no whole block is there, and is otherwise taken with the
// length the byte gives; the counts are printed.
TEST_P(AESPath, WycheproofCbcPkcs5) {
    // Counts reported at the end of the test: valid cases passed, invalid ones refused, and
    // invalid ones accepted by the last-byte check.
    int valid = 0, refused = 0, accepted = 0;
    // Called once per test case. The first argument, the group, is not used.
    juvtest::ForEachWycheproofCase("aes_cbc_pkcs5_test.json", [&](const nlohmann::json&, const nlohmann::json& t) {
        const Bytes key = FromHex(t["key"]), iv = FromHex(t["iv"]), msg = FromHex(t["msg"]), ct = FromHex(t["ct"]);
        // The same ciphertext is decrypted with a caller IV and again with the IV placed in front.
        // Both must give the same code and bytes.
        const Result dec = Decrypt(ct, key, 0, iv.data(), 1, kAESModeCBC);
        const Result front = Decrypt(Concat(iv, ct), key, 1, nullptr, 1, kAESModeCBC);
        EXPECT_EQ(front.rc, dec.rc);
        EXPECT_EQ(front.data, dec.data);
        // Only for valid cases is encryption with the published IV required to reproduce the
        // published ciphertext byte for byte.
        if (t["result"] == "valid") {
            ++valid;
            const Result enc = Encrypt(msg, key, 0, iv.data(), 1, kAESModeCBC);
            ASSERT_EQ(enc.rc, 0);
            EXPECT_EQ(Hex(enc.data), Hex(ct));
            ASSERT_EQ(dec.rc, 0);
            EXPECT_EQ(dec.data, msg);
            return;
        }
        // The expected code is derived from the ciphertext. Empty gives kAESTooShort, a length
        // that is not a whole number of blocks gives kAESCipherLength, and otherwise the decision
        // rests on the last byte of the raw, unpadded decryption.
        int expected = 0;
        Bytes raw;
        if (ct.empty()) {
            expected = kAESTooShort;
        } else if (ct.size() % 16 != 0) {
            expected = kAESCipherLength;
        } else {
            raw = OpenSSLCrypt(false, kAESModeCBC, key, iv.data(), ct, false);
            // Only a final byte above 16 is refused. A byte of 0, or one whose other pad bytes
            // disagree, is accepted.
            if (raw.back() > 16) expected = kAESBadPadding;
        }
        EXPECT_EQ(dec.rc, expected);
        if (expected != 0) {
            ++refused;
            return;
        }
        ++accepted;
        // The accepted output is the raw plaintext shortened by the last byte's value. For
        // example, a final 05 drops five bytes whatever the four before it hold.
        EXPECT_EQ(dec.data, Bytes(raw.begin(), raw.end() - raw.back()));
    });
    std::cout << "Wycheproof AES-CBC-PKCS5: " << valid << " valid passed, " << refused << " invalid refused, "
              << accepted << " invalid taken by the last-byte pad check\n";
}

// Only the last byte of the padding is examined, 0 keeping the whole block; above 16 is -208, with
// every earlier block already written in the buffer form and no file written in the file form.
TEST_P(AESPath, PadCountByte) {
    struct Case {
        uint8_t last;
        int rc;
        size_t kept;
    };
    // Each row gives the final plaintext byte, the expected code, and how many leading bytes must
    // be in the output. 0 keeps all 32, 5 keeps 27, and 17 and 255 are refused with the first
    // block still written.
    const Case cases[] = {
        {0, 0, 32}, {1, 0, 31}, {5, 0, 27}, {16, 0, 16}, {17, kAESBadPadding, 16}, {255, kAESBadPadding, 16}};
    const Bytes key = SeededBytes(32, 16), iv = SeededBytes(16, 17);
    for (const Case& c : cases) {
        SCOPED_TRACE("last byte " + std::to_string(c.last));
        // 32 bytes: a seeded block, fifteen bytes of 0xAA, then the byte under test as the last.
        Bytes plain = SeededBytes(16, 18);
        plain.resize(31, 0xAA);
        plain.push_back(c.last);
        // No padding, so the 32 bytes are encrypted as they are, including the chosen final byte,
        // giving 48 bytes with the random IV in front.
        const Result enc = Encrypt(plain, key, 1, nullptr, 0, kAESModeCBC);
        ASSERT_EQ(enc.rc, 0);
        const Bytes expected(plain.begin(), plain.begin() + static_cast<long>(c.kept));

        // Exactly the 48 - 16 bytes the decryptor may write.
        uint8_t out[32];
        uint32_t length = 0;
        EXPECT_EQ(AESDecryptBuffer(enc.data.data(), 48, out, &length, key.data(), 256, 1, nullptr, 1, kAESModeCBC),
                  c.rc);
        // Checked even on refusal, so the first block must already be in out when kAESBadPadding
        // comes back.
        EXPECT_EQ(Bytes(out, out + c.kept), expected);
        // The length is compared only on success.
        if (c.rc == 0) EXPECT_EQ(length, c.kept);

        const Result file = ThroughFile(false, enc.data, key, 1, nullptr, 1, kAESModeCBC);
        EXPECT_EQ(file.rc, c.rc);
        // On refusal the file form must leave no output file, which ThroughFile reports as empty
        // bytes.
        EXPECT_EQ(file.data, c.rc == 0 ? expected : Bytes{});
    }
}

// ---- Errors, refusals and sizes, independent of the cipher path ----

TEST(AES, BufferErrors) {
    const Bytes key = SeededBytes(32, 20), iv = SeededBytes(16, 21), data = SeededBytes(64, 22);
    const uint8_t *k = key.data(), *v = iv.data(), *d = data.data();
    // 96 bytes is larger than any output these cases could need, so a case fails by its code and
    // not by overflowing the array.
    uint8_t out[96];
    uint32_t n = 0;
    // Named locals keep every lambda's mode argument the same type as the literal 4 used for the
    // invalid mode.
    const uint32_t ecb = kAESModeECB, cbc = kAESModeCBC, ofb = kAESModeOFB, ctr = kAESModeCTR;
    // Several rows show which check comes first. A 17-byte unpadded encryption with a null input
    // gives kAESPlainLength, not kAESNullPointer. Mode 4 is refused even with nothing to encrypt.
    // A 40-byte OFB decryption is kAESCipherLength, while CTR with padding and a partial block is
    // kAESBadPadding. An IV-only unpadded decryption succeeds with an empty result.
    ExpectCodes({
        {"encrypt without padding, 17 bytes, null input", kAESPlainLength,
         [&] { return AESEncryptBuffer(nullptr, 17, out, &n, k, 256, 1, v, 0, cbc); }},
        {"encrypt, null input", kAESNullPointer,
         [&] { return AESEncryptBuffer(nullptr, 16, out, &n, k, 256, 1, v, 1, cbc); }},
        {"encrypt, null output", kAESNullPointer,
         [&] { return AESEncryptBuffer(d, 16, nullptr, &n, k, 256, 1, v, 1, cbc); }},
        {"encrypt, null length", kAESNullPointer,
         [&] { return AESEncryptBuffer(d, 16, out, nullptr, k, 256, 1, v, 1, cbc); }},
        {"encrypt, null key", kAESNullPointer,
         [&] { return AESEncryptBuffer(d, 16, out, &n, nullptr, 256, 1, v, 1, cbc); }},
        {"encrypt, caller IV missing", kAESNullPointer,
         [&] { return AESEncryptBuffer(d, 16, out, &n, k, 256, 0, nullptr, 1, cbc); }},
        {"encrypt ECB needs no IV", 0, [&] { return AESEncryptBuffer(d, 16, out, &n, k, 256, 0, nullptr, 1, ecb); }},
        {"encrypt string, null text", kAESNullPointer,
         [&] { return AESEncryptString(nullptr, out, &n, k, 256, 1, v, 1, cbc); }},
        {"encrypt, 100-bit key", kAESKeySize, [&] { return AESEncryptBuffer(d, 16, out, &n, k, 100, 1, v, 1, cbc); }},
        {"encrypt, mode 4", kAESBadMode, [&] { return AESEncryptBuffer(d, 16, out, &n, k, 256, 1, v, 1, 4); }},
        {"encrypt, mode 4, nothing to encrypt", kAESBadMode,
         [&] { return AESEncryptBuffer(d, 0, out, &n, k, 256, 0, v, 0, 4); }},
        {"encrypt, random source fails", kRandomFailure,
         [&] {
             // FailingSource is installed only for this one call. The previous source is restored
             // before the lambda returns, so later cases and tests draw IVs normally.
             const RandomSource previous = SetRandomSource(FailingSource);
             const int rc = AESEncryptBuffer(d, 16, out, &n, k, 256, 1, nullptr, 1, cbc);
             SetRandomSource(previous);
             return rc;
         }},
        {"decrypt CBC, 40 bytes", kAESCipherLength,
         [&] { return AESDecryptBuffer(d, 40, out, &n, k, 256, 1, v, 1, cbc); }},
        {"decrypt ECB, 40 bytes", kAESCipherLength,
         [&] { return AESDecryptBuffer(d, 40, out, &n, k, 256, 0, v, 0, ecb); }},
        {"decrypt OFB, 40 bytes", kAESCipherLength,
         [&] { return AESDecryptBuffer(d, 40, out, &n, k, 256, 1, v, 0, ofb); }},
        {"decrypt, null input", kAESNullPointer,
         [&] { return AESDecryptBuffer(nullptr, 32, out, &n, k, 256, 1, v, 1, cbc); }},
        {"decrypt, null output", kAESNullPointer,
         [&] { return AESDecryptBuffer(d, 32, nullptr, &n, k, 256, 1, v, 1, cbc); }},
        {"decrypt, null length", kAESNullPointer,
         [&] { return AESDecryptBuffer(d, 32, out, nullptr, k, 256, 1, v, 1, cbc); }},
        {"decrypt, null key", kAESNullPointer,
         [&] { return AESDecryptBuffer(d, 32, out, &n, nullptr, 256, 1, v, 1, cbc); }},
        {"decrypt, caller IV missing", kAESNullPointer,
         [&] { return AESDecryptBuffer(d, 32, out, &n, k, 256, 0, nullptr, 0, cbc); }},
        {"decrypt, 100-bit key", kAESKeySize, [&] { return AESDecryptBuffer(d, 32, out, &n, k, 100, 1, v, 1, cbc); }},
        {"decrypt, mode 4", kAESBadMode, [&] { return AESDecryptBuffer(d, 32, out, &n, k, 256, 1, v, 1, 4); }},
        {"decrypt, empty input, IV in front", kAESTooShort,
         [&] { return AESDecryptBuffer(d, 0, out, &n, k, 256, 1, v, 0, cbc); }},
        {"decrypt CTR, 8 bytes, IV in front", kAESTooShort,
         [&] { return AESDecryptBuffer(d, 8, out, &n, k, 256, 1, v, 0, ctr); }},
        {"decrypt, IV only, padding", kAESTooShort,
         [&] { return AESDecryptBuffer(d, 16, out, &n, k, 256, 1, v, 1, cbc); }},
        {"decrypt ECB, empty, padding", kAESTooShort,
         [&] { return AESDecryptBuffer(d, 0, out, &n, k, 256, 0, v, 1, ecb); }},
        {"decrypt CTR with padding, partial block", kAESBadPadding,
         [&] { return AESDecryptBuffer(d, 40, out, &n, k, 256, 1, v, 1, ctr); }},
        {"decrypt without padding, IV only", 0, [&] { return AESDecryptBuffer(d, 16, out, &n, k, 256, 1, v, 0, cbc); }},
        {"decrypt without length, CBC, 40 bytes", kAESCipherLength,
         [&] { return AESDecryptBufferNoLength(d, 40, out, k, 256, 1, v, 1, cbc); }},
    });
}

TEST(AES, EncryptStringCoversTheTextWithoutItsZero) {
    const Bytes key = SeededBytes(32, 23), iv = SeededBytes(16, 24);
    // Seventeen characters, so the two forms agree only if the terminating zero is excluded.
    // Including it would give 18 bytes and a different padded block.
    const char* text = "seventeen bytes!!";
    uint8_t fromText[48], fromBytes[48];
    uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(AESEncryptString(text, fromText, &n1, key.data(), 256, 0, iv.data(), 1, kAESModeCBC), 0);
    ASSERT_EQ(AESEncryptBuffer(reinterpret_cast<const uint8_t*>(text), 17, fromBytes, &n2, key.data(), 256, 0,
                               iv.data(), 1, kAESModeCBC),
              0);
    // 17 bytes pad to 32.
    ASSERT_EQ(n1, 32u);
    EXPECT_EQ(Bytes(fromText, fromText + n1), Bytes(fromBytes, fromBytes + n2));
    // Sized for the full padded plaintext. Without a reported length, only the first 17 bytes are
    // compared.
    uint8_t back[32];
    ASSERT_EQ(AESDecryptBufferNoLength(fromText, n1, back, key.data(), 256, 0, iv.data(), 1, kAESModeCBC), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back), 17), text);
}

TEST(AES, FileErrors) {
    juvtest::TempDir dir;
    const Bytes key = SeededBytes(32, 25), iv = SeededBytes(16, 26);
    const uint8_t *k = key.data(), *v = iv.data();
    // Writes a seeded file of the given size and returns its path. Each size is also used as the
    // seed.
    auto make = [&](const char* name, size_t size) {
        juvtest::WriteFile(dir.file(name), SeededBytes(size, size));
        return dir.file(name);
    };
    // Fixed-size inputs for the length rules. "missing" is never created, and noFolder names a
    // path in folders that do not exist.
    const std::string empty = make("empty", 0), b8 = make("b8", 8), b16 = make("b16", 16), b17 = make("b17", 17),
                      b40 = make("b40", 40), b48 = make("b48", 48), missing = dir.file("missing"),
                      out = dir.file("out"), noFolder = dir.file("no/folder/out");
    const char* o = out.c_str();
    const uint32_t ecb = kAESModeECB, cbc = kAESModeCBC, ctr = kAESModeCTR;
    // Some file rules differ from the buffer form. Unpadded CBC decryption of 17 bytes gives
    // kAESPlainLength here, and CTR decryption of 24 bytes after the IV gives kAESBlockLength with
    // or without padding.
    ExpectCodes({
        {"encrypt, null input path", kAESNullPointer, [&] { return AESEncryptFile(nullptr, o, k, 256, 1, v, 1, cbc); }},
        {"encrypt, null key", kAESNullPointer,
         [&] { return AESEncryptFile(b16.c_str(), o, nullptr, 256, 1, v, 1, cbc); }},
        {"decrypt, null output path", kAESNullPointer,
         [&] { return AESDecryptFile(b48.c_str(), nullptr, k, 256, 1, v, 1, cbc); }},
        {"encrypt, missing input", kAESFileFailed,
         [&] { return AESEncryptFile(missing.c_str(), o, k, 256, 1, v, 1, cbc); }},
        {"encrypt, output folder missing", kAESFileFailed,
         [&] { return AESEncryptFile(b16.c_str(), noFolder.c_str(), k, 256, 1, v, 1, cbc); }},
        {"decrypt, missing input", kAESFileFailed,
         [&] { return AESDecryptFile(missing.c_str(), o, k, 256, 1, v, 1, cbc); }},
        {"encrypt, caller IV missing", kAESNullPointer,
         [&] { return AESEncryptFile(b16.c_str(), o, k, 256, 0, nullptr, 1, cbc); }},
        {"encrypt, 100-bit key", kAESKeySize, [&] { return AESEncryptFile(b16.c_str(), o, k, 100, 1, v, 1, cbc); }},
        {"decrypt, 100-bit key", kAESKeySize, [&] { return AESDecryptFile(b48.c_str(), o, k, 100, 1, v, 1, cbc); }},
        {"encrypt, mode 4", kAESBadMode, [&] { return AESEncryptFile(b16.c_str(), o, k, 256, 1, v, 1, 4); }},
        {"decrypt, mode 4", kAESBadMode, [&] { return AESDecryptFile(b48.c_str(), o, k, 256, 1, v, 1, 4); }},
        {"encrypt without padding, 17 bytes", kAESPlainLength,
         [&] { return AESEncryptFile(b17.c_str(), o, k, 256, 1, v, 0, cbc); }},
        {"decrypt without padding, CBC, 17 bytes", kAESPlainLength,
         [&] { return AESDecryptFile(b17.c_str(), o, k, 256, 1, v, 0, cbc); }},
        {"decrypt, shorter than the IV", kAESTooShort,
         [&] { return AESDecryptFile(b8.c_str(), o, k, 256, 1, v, 0, ctr); }},
        {"decrypt, IV only, padding", kAESTooShort,
         [&] { return AESDecryptFile(b16.c_str(), o, k, 256, 1, v, 1, cbc); }},
        {"decrypt ECB, empty, padding", kAESTooShort,
         [&] { return AESDecryptFile(empty.c_str(), o, k, 256, 0, v, 1, ecb); }},
        {"decrypt CTR with padding, 24 bytes after the IV", kAESBlockLength,
         [&] { return AESDecryptFile(b40.c_str(), o, k, 256, 1, v, 1, ctr); }},
        {"decrypt CTR without padding, 24 bytes after the IV", kAESBlockLength,
         [&] { return AESDecryptFile(b40.c_str(), o, k, 256, 1, v, 0, ctr); }},
        {"encrypt, random source fails", kRandomFailure,
         [&] {
             // Same pattern as in BufferErrors: the failing source is installed only for this call
             // and then restored.
             const RandomSource previous = SetRandomSource(FailingSource);
             const int rc = AESEncryptFile(b16.c_str(), o, k, 256, 1, nullptr, 1, cbc);
             SetRandomSource(previous);
             return rc;
         }},
    });
}

// What a refusal leaves on disk: nothing under a new name, not even an empty file, since both
// directions write beside the output and rename only a whole result over it (an older output is
// left as it was, see above). An IV-only file without padding is an empty text.
TEST(AES, FileOutputAfterRefusals) {
    juvtest::TempDir dir;
    const Bytes key = SeededBytes(32, 27);
    const std::string in17 = dir.file("in17"), in16 = dir.file("in16"), out = dir.file("out");
    juvtest::WriteFile(in17, SeededBytes(17, 1));
    juvtest::WriteFile(in16, SeededBytes(16, 2));

    // 17 bytes cannot be encrypted without padding, and the refusal must leave no file, not even
    // an empty one.
    ASSERT_EQ(AESEncryptFile(in17.c_str(), out.c_str(), key.data(), 256, 1, nullptr, 0, kAESModeCBC), kAESPlainLength);
    EXPECT_FALSE(std::filesystem::exists(out));

    // 129 bits is not a valid key size.
    ASSERT_EQ(AESDecryptFile(in16.c_str(), out.c_str(), key.data(), 128 + 1, 1, nullptr, 1, kAESModeCBC), kAESKeySize);
    EXPECT_FALSE(std::filesystem::exists(out));

    // An older five-byte file under the output name. Decrypting an IV-only input without padding
    // must replace it with an empty file.
    juvtest::WriteFile(out, Bytes(5, 1));
    ASSERT_EQ(AESDecryptFile(in16.c_str(), out.c_str(), key.data(), 256, 1, nullptr, 0, kAESModeCBC), 0);
    EXPECT_TRUE(juvtest::ReadFile(out).empty());
}

// Either output takes its name, with mode 0600, only once it is whole (and, decrypting, its padding
// holds): every refusal or failed write leaves the file that had the name, and no temporary beside it.
TEST(AES, FileOutputsReplaceTheirNameOnlyOnSuccess) {
    // cipher and longCipher come from OpenSSL with the caller's IV. longPlain pads to 5008 bytes,
    // 5024 with the IV, well past the 100-byte limit, so both long cases fail after writing has
    // begun.
    const Bytes key = SeededBytes(32, 29), iv = SeededBytes(16, 30), plain = SeededBytes(40, 31),
                cipher = OpenSSLCbc256(key, iv.data(), plain), longPlain = SeededBytes(5000, 35),
                longCipher = Concat(iv, OpenSSLCbc256(key, iv.data(), longPlain)), b17 = SeededBytes(17, 33);
    // A final byte of 17, encrypted without padding, so the padded decryption must refuse it.
    Bytes badPad = SeededBytes(32, 32);
    badPad.back() = 17;
    const Bytes good = Concat(iv, cipher);
    const Bytes refusedPad = Concat(iv, OpenSSLCrypt(true, kAESModeCBC, key, iv.data(), badPad, false));
    enum Before {
        kNoFile,
        kOlderFile,          // mode 0640
        kOlderFileDiskFull,  // writes past 100 bytes fail: the long inputs fail midway
    };
    struct Case {
        const char* name;
        bool encrypt;  // plain to cipher with the caller's IV, or cipher with the IV in front to plain
        Bytes input;
        uint8_t padding;
        uint32_t mode;
        Before before;
        int rc;
    };
    // Every failing case starts from an older file, so after a refusal the name must still hold
    // it.
    const Case cases[] = {
        {"decrypt over an older file", false, good, 1, kAESModeCBC, kOlderFile, 0},
        {"decrypt, a new file under umask 022", false, good, 1, kAESModeCBC, kNoFile, 0},
        {"decrypt, a pad count above 16", false, refusedPad, 1, kAESModeCBC, kOlderFile, kAESBadPadding},
        {"decrypt without padding, 17 bytes", false, b17, 0, kAESModeCBC, kOlderFile, kAESPlainLength},
        {"decrypt the IV only", false, iv, 1, kAESModeCBC, kOlderFile, kAESTooShort},
        {"decrypt CTR with padding, 24 bytes after the IV", false, SeededBytes(40, 34), 1, kAESModeCTR, kOlderFile,
         kAESBlockLength},
        {"decrypt, disk full", false, longCipher, 1, kAESModeCBC, kOlderFileDiskFull, kAESFileFailed},
        {"encrypt over an older file", true, plain, 1, kAESModeCBC, kOlderFile, 0},
        {"encrypt, a new file under umask 022", true, plain, 1, kAESModeCBC, kNoFile, 0},
        {"encrypt without padding, 17 bytes", true, b17, 0, kAESModeCBC, kOlderFile, kAESPlainLength},
        {"encrypt, disk full", true, longPlain, 1, kAESModeCBC, kOlderFileDiskFull, kAESFileFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        juvtest::TempDir dir;
        const std::string in = dir.file("in"), out = dir.file("out");
        juvtest::WriteFile(in, c.input);
        // The older file has recognisable content and mode 0640, so a partial overwrite or a mode
        // change is visible.
        if (c.before != kNoFile) {
            juvtest::WriteFile(out, juvtest::AsBytes("older"));
            std::filesystem::permissions(out, std::filesystem::perms(0640));
        }
        // Under umask 022 a file created with group or other read would keep those bits, so a
        // result of 0600 means the library sets the owner-only mode itself.
        const juvtest::ScopedUmask mask(022);
        {
            // The limit is scoped to the inner block, so it is lifted before the output is read
            // back.
            std::optional<juvtest::FileSizeLimit> limit;
            if (c.before == kOlderFileDiskFull) limit.emplace(100);
            const char *i = in.c_str(), *o = out.c_str();
            EXPECT_EQ(c.encrypt ? AESEncryptFile(i, o, key.data(), 256, 0, iv.data(), c.padding, c.mode)
                                : AESDecryptFile(i, o, key.data(), 256, 1, nullptr, c.padding, c.mode),
                      c.rc);
        }
        if (c.rc == 0) {
            // Encryption here uses the caller IV with nothing in front, so success means exactly
            // OpenSSL's ciphertext without an IV.
            EXPECT_EQ(juvtest::ReadFile(out), c.encrypt ? cipher : plain);
            EXPECT_EQ(juvtest::FileMode(out), 0600u);
        } else {
            EXPECT_EQ(juvtest::ReadText(out), "older");
            EXPECT_EQ(juvtest::FileMode(out), 0640u);
        }
        // Exactly the input and the output remain in the folder, so no temporary file is left
        // behind on success or failure.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    }
}

// Sizes past 2^31 bytes: a sparse file of just over 2 GiB with marks at its start, across the 2^31
// boundary and at its end. The tail of the ciphertext is checked with OpenSSL and the decrypted file
// must hold every mark. The fast path only: the portable one would take minutes under the sanitizers.
TEST(AES, FileOver2GiB) {
    // Skipped without AES-NI.
    if (!Cpu().aesni) GTEST_SKIP() << "no AES-NI";
    juvtest::TempDir dir;
    // 2^31 + 4096 + 17 bytes: past the signed 32-bit range, and one byte into its last block,
    // since 2^31 and 4096 are multiples of 16.
    constexpr uint64_t kSize = (uint64_t{1} << 31) + 4096 + 17;
    // The plaintext, the ciphertext and the decrypted copy each need about kSize of space.
    if (std::filesystem::space(dir.path()).available < 3 * kSize) GTEST_SKIP() << "not enough disk space";
    const std::string plainPath = dir.file("plain"), cipherPath = dir.file("cipher"), backPath = dir.file("back");
    const Bytes key = SeededBytes(32, 28);
    struct Mark {
        uint64_t offset;
        Bytes bytes;
    };
    // The marks are at the start, across 2^31 (starting eight bytes before it), and over the last
    // 33 bytes. The last mark ends at kSize, which sets the file's length.
    const Mark marks[] = {
        {0, SeededBytes(16, 1)}, {(uint64_t{1} << 31) - 8, SeededBytes(16, 2)}, {kSize - 33, SeededBytes(33, 3)}};
    auto writeAt = [](std::fstream& f, uint64_t at, const Bytes& b) {
        f.seekp(static_cast<std::streamoff>(at));
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    auto readAt = [](const std::string& path, uint64_t at, size_t n) {
        std::ifstream f(path, std::ios::binary);
        f.seekg(static_cast<std::streamoff>(at));
        Bytes b(n);
        f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
        return b;
    };
    {
        // The stream is truncated and then written only at the marks. Seeking past the end leaves
        // gaps that read back as zeros, so most of the file can be sparse.
        std::fstream f(plainPath, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        for (const Mark& m : marks) writeAt(f, m.offset, m.bytes);
    }
    ASSERT_EQ(std::filesystem::file_size(plainPath), kSize);

    ASSERT_EQ(AESEncryptFile(plainPath.c_str(), cipherPath.c_str(), key.data(), 256, 1, nullptr, 1, kAESModeCBC), 0);
    // IV, plus the whole blocks, plus one final block holding the one remaining byte and its pad:
    // 16 + 2^31 + 4096 + 16 + 16.
    const uint64_t cipherSize = 16 + (kSize & ~uint64_t{15}) + 16;
    ASSERT_EQ(std::filesystem::file_size(cipherPath), cipherSize);
    // The last two blocks, chained on the one before them: the plaintext's last 17 bytes and the pad.
    const Bytes tail = readAt(cipherPath, cipherSize - 48, 48);
    // The first block of the tail serves as the IV for CBC decryption of the last two blocks, with
    // padding off so the pad bytes stay visible.
    const Bytes lastTwo = OpenSSLCrypt(false, kAESModeCBC, key, tail.data(), Bytes(tail.begin() + 16, tail.end()),
                                       false);
    Bytes expectedTail(marks[2].bytes.end() - 17, marks[2].bytes.end());
    // Seventeen data bytes leave 15 in the last block, so the PKCS#7 pad is fifteen bytes of value
    // 15.
    expectedTail.resize(32, 15);
    EXPECT_EQ(Hex(lastTwo), Hex(expectedTail));

    ASSERT_EQ(AESDecryptFile(cipherPath.c_str(), backPath.c_str(), key.data(), 256, 1, nullptr, 1, kAESModeCBC), 0);
    // The ciphertext is removed as soon as it is no longer needed, freeing its space before the
    // decrypted copy is read.
    std::filesystem::remove(cipherPath);
    ASSERT_EQ(std::filesystem::file_size(backPath), kSize);
    for (const Mark& m : marks) EXPECT_EQ(readAt(backPath, m.offset, m.bytes.size()), m.bytes) << m.offset;
    // kSize / 2 falls between the first two marks, in a gap that must decrypt back to zeros.
    EXPECT_EQ(readAt(backPath, kSize / 2, 64), Bytes(64, 0));
}

// ---- Plain block helpers ----

TEST(AES, IncrementCounterCarriesAndWraps) {
    struct Case {
        const char* before;
        const char* after;
    };
    // A 128-bit big-endian increment, traced through a carry out of one byte, a carry from the
    // lower 64-bit half into the upper one, a carry through fifteen bytes, and all ones wrapping
    // to zero.
    const Case cases[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000001"},
        {"000000000000000000000000000000ff", "00000000000000000000000000000100"},
        {"0000000000000000ffffffffffffffff", "00000000000000010000000000000000"},
        {"00ffffffffffffffffffffffffffffff", "01000000000000000000000000000000"},
        {"ffffffffffffffffffffffffffffffff", "00000000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        Bytes block = FromHex(c.before);
        IncrementCounter(block.data());
        EXPECT_EQ(Hex(block), Hex(FromHex(c.after))) << c.before;
    }
}

TEST(AES, PadBlockPKCS7) {
    struct Case {
        // r is the number of data bytes already in the block.
        uint32_t r;
        const char* after;
    };
    // r = 0 fills all 16 bytes with 0x10, r = 1 keeps one byte and writes fifteen 0x0f, and r = 15
    // writes a single 0x01. At r = 16, and beyond it as 200 shows, the block is left unchanged.
    const Case cases[] = {
        {0, "10101010101010101010101010101010"},   {1, "aa0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f"},
        {15, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa01"},  {16, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {200, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    };
    for (const Case& c : cases) {
        Bytes block(16, 0xAA);
        PadBlockPKCS7(block.data(), c.r);
        EXPECT_EQ(Hex(block), Hex(FromHex(c.after))) << c.r;
    }
}

}  // namespace JUV_TEST_FILE
