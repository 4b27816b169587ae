#include "crypto/AESClass.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <type_traits>

#include "crypto/AES.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::Concat;
using juvtest::Hex;
using juvtest::SeededBytes;

namespace {

// OpenSSL over a whole input, the oracle for the object's output.
Bytes OpenSSLCrypt(const EVP_CIPHER* cipher, bool encrypt, const Bytes& key, const uint8_t* iv, const Bytes& in,
                   bool padding) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0), 1);
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
    Bytes out(in.size() + 32);
    int n1 = 0, n2 = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &n1, in.data(), static_cast<int>(in.size())), 1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2), 1);
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

struct Output {
    Bytes data;
    uint32_t length;
};

// Runs one buffer operation into memory of exactly the size the caller must provide.
Output Encrypt(TAESEncryption& aes, const Bytes& in, size_t size) {
    Output out{Bytes(size), 0};
    uint8_t nothing = 0;
    aes.EncryptBuffer(in.empty() ? &nothing : in.data(), static_cast<uint32_t>(in.size()), out.data.data(), out.length);
    return out;
}

Output Decrypt(TAESEncryption& aes, const Bytes& in, size_t size) {
    Output out{Bytes(size + 1), 0};  // one spare byte: empty plaintexts still get a non-null buffer
    aes.DecryptBuffer(in.data(), static_cast<uint32_t>(in.size()), out.data.data(), out.length);
    out.data.resize(aes.GetLastError() == 0 ? out.length : 0);
    return out;
}

}  // namespace

// AES-128/192/256 in CBC, buffer and file: a random IV, then exactly OpenSSL's padded CBC; and back.
TEST(TAESEncryption, SystemFormMatchesOpenSSL) {
    const EVP_CIPHER* ciphers[] = {EVP_aes_128_cbc(), EVP_aes_192_cbc(), EVP_aes_256_cbc()};
    juvtest::TempDir dir;
    const std::string plainPath = dir.file("plain"), cipherPath = dir.file("cipher"), backPath = dir.file("back");
    for (uint32_t sizeCode = 0; sizeCode < 3; ++sizeCode) {
        const Bytes key = SeededBytes(16 + 8 * sizeCode, sizeCode);  // exact length: only that much is read
        TAESEncryption aes(key.data(), sizeCode, kAESModeCBC);
        for (size_t n : {0, 15, 16, 17, 100}) {
            SCOPED_TRACE("size code " + std::to_string(sizeCode) + " length " + std::to_string(n));
            const Bytes plain = SeededBytes(n, n);
            const Output enc = Encrypt(aes, plain, (n & ~size_t{15}) + 32);
            ASSERT_EQ(aes.GetLastError(), 0);
            ASSERT_EQ(enc.length, enc.data.size());
            const uint8_t* iv = enc.data.data();
            EXPECT_EQ(Hex(enc.data),
                      Hex(Concat(Bytes(iv, iv + 16), OpenSSLCrypt(ciphers[sizeCode], true, key, iv, plain, true))));
            const Output dec = Decrypt(aes, enc.data, enc.data.size() - 16);
            ASSERT_EQ(aes.GetLastError(), 0);
            EXPECT_EQ(dec.data, plain);

            juvtest::WriteFile(plainPath, plain);
            aes.EncryptFile(plainPath.c_str(), cipherPath.c_str());
            ASSERT_EQ(aes.GetLastError(), 0);
            const Bytes file = juvtest::ReadFile(cipherPath);
            ASSERT_EQ(file.size(), enc.data.size());
            EXPECT_EQ(Hex(file), Hex(Concat(Bytes(file.begin(), file.begin() + 16),
                                            OpenSSLCrypt(ciphers[sizeCode], true, key, file.data(), plain, true))));
            aes.DecryptFile(cipherPath.c_str(), backPath.c_str());
            ASSERT_EQ(aes.GetLastError(), 0);
            EXPECT_EQ(juvtest::ReadFile(backPath), plain);
        }
    }
}

// AES-128 in ECB writes no IV: 20 bytes become OpenSSL's two padded ECB blocks, and come back.
TEST(TAESEncryption, EcbWritesNoIV) {
    const Bytes key = SeededBytes(16, 1), plain = SeededBytes(20, 2);
    TAESEncryption aes(key.data(), 0, kAESModeECB);
    const Output enc = Encrypt(aes, plain, 32);
    ASSERT_EQ(aes.GetLastError(), 0);
    EXPECT_EQ(Hex(enc.data), Hex(OpenSSLCrypt(EVP_aes_128_ecb(), true, key, nullptr, plain, true)));
    const Output dec = Decrypt(aes, enc.data, 32);
    ASSERT_EQ(aes.GetLastError(), 0);
    EXPECT_EQ(dec.data, plain);
}

TEST(TAESEncryption, DestructorWipesTheKey) {
    static_assert(std::is_standard_layout_v<TAESEncryption>, "the key is the object's first field");
    const Bytes key = SeededBytes(32, 3);
    alignas(TAESEncryption) unsigned char storage[sizeof(TAESEncryption)];
    auto* aes = new (storage) TAESEncryption(key.data(), 2, kAESModeCBC);
    ASSERT_EQ(Bytes(storage, storage + 32), key);
    aes->~TAESEncryption();
    EXPECT_EQ(Bytes(storage, storage + 32), Bytes(32, 0));
}

// Every operation starts again from error 0, and a failure does not stop the next one.
TEST(TAESEncryption, ErrorIsResetByEachOperation) {
    juvtest::TempDir dir;
    const Bytes key = SeededBytes(32, 4), plain = SeededBytes(40, 5);
    TAESEncryption aes(key.data(), 2, kAESModeCBC);
    Decrypt(aes, plain, 24);
    EXPECT_EQ(aes.GetLastError(), kAESCipherLength);
    const Output enc = Encrypt(aes, plain, 64);
    EXPECT_EQ(aes.GetLastError(), 0);
    aes.EncryptFile(dir.file("missing").c_str(), dir.file("out").c_str());
    EXPECT_EQ(aes.GetLastError(), kAESFileFailed);
    EXPECT_EQ(Decrypt(aes, enc.data, 48).data, plain);
    EXPECT_EQ(aes.GetLastError(), 0);
    Decrypt(aes, Bytes(enc.data.begin(), enc.data.begin() + 16), 0);
    EXPECT_EQ(aes.GetLastError(), kAESTooShort);
}

// A wrong key is not detected as such: -208 exactly when the last decrypted byte exceeds 16,
// otherwise a wrong plaintext with error 0. The IV is random, so keys are tried until both turned up
// (about one key in 15 garbles).
TEST(TAESEncryption, WrongKey) {
    const Bytes key = SeededBytes(32, 6), plain = SeededBytes(30, 7);
    TAESEncryption good(key.data(), 2, kAESModeCBC);
    const Output enc = Encrypt(good, plain, 48);
    int refused = 0, garbled = 0;
    for (uint64_t seed = 100; seed < 2100 && (refused == 0 || garbled == 0); ++seed) {
        const Bytes wrongKey = SeededBytes(32, seed);
        TAESEncryption wrong(wrongKey.data(), 2, kAESModeCBC);
        const Output dec = Decrypt(wrong, enc.data, 32);
        const Bytes raw = OpenSSLCrypt(EVP_aes_256_cbc(), false, wrongKey, enc.data.data(),
                                       Bytes(enc.data.begin() + 16, enc.data.end()), false);
        if (raw.back() > 16) {
            EXPECT_EQ(wrong.GetLastError(), kAESBadPadding);
            ++refused;
        } else {
            EXPECT_EQ(wrong.GetLastError(), 0);
            EXPECT_NE(dec.data, plain);
            ++garbled;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(garbled, 0);
}

// A size code outside 0..2 leaves no key: every operation reports -206. A mode outside 0..3 calls
// nothing: -209, the output untouched.
TEST(TAESEncryption, UnknownSizeCodeOrMode) {
    juvtest::TempDir dir;
    const Bytes key = SeededBytes(32, 8), plain = SeededBytes(16, 9);
    const std::string plainPath = dir.file("plain"), outPath = dir.file("out");
    juvtest::WriteFile(plainPath, plain);

    TAESEncryption noSize(key.data(), 3, kAESModeCBC);
    Encrypt(noSize, plain, 48);
    EXPECT_EQ(noSize.GetLastError(), kAESKeySize);
    noSize.EncryptFile(plainPath.c_str(), outPath.c_str());
    EXPECT_EQ(noSize.GetLastError(), kAESKeySize);

    TAESEncryption noMode(key.data(), 2, 4);
    uint8_t out[48];
    std::memset(out, 0x5A, sizeof out);
    uint32_t length = 7;
    noMode.EncryptBuffer(plain.data(), 16, out, length);
    EXPECT_EQ(noMode.GetLastError(), kAESBadMode);
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(Bytes(out, out + 48), Bytes(48, 0x5A));
    std::filesystem::remove(outPath);
    noMode.DecryptFile(plainPath.c_str(), outPath.c_str());
    EXPECT_EQ(noMode.GetLastError(), kAESBadMode);
    EXPECT_FALSE(std::filesystem::exists(outPath));
}

}  // namespace JUV_TEST_FILE
