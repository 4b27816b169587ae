/*
 * Checks AES-GCM in its buffer, text and file forms against published vectors, the Wycheproof
 * suite and OpenSSL's EVP AES-GCM, and also checks the GHASH multipliers and the one-pass AES-NI
 * engine against simpler separate computations. The helpers Encrypt and Decrypt wrap the buffer
 * API: lengths of additional data, key and IV go in as bits, plaintext and ciphertext lengths as
 * bytes, and each output area has exactly the size the call must fill. OpenSSLSeal is the
 * independent reference, and ExpectMatchesOpenSSL joins the two sides into a round trip. Some
 * tests switch the global portable-crypto flag or the random source, and each one sets it back
 * before it ends.
 */
#include "crypto/GCM.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>

#include "crypto/AES.h"
#include "crypto/CMAC.h"
#include "crypto/CpuFeatures.h"
#include "crypto/GCMNI.h"
#include "crypto/GHASH.h"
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

// The buffer API takes additional data, key and IV lengths in bits: 40 bytes of additional data
// become 320.
uint32_t Bits(const Bytes& b) { return static_cast<uint32_t>(8 * b.size()); }
// The plaintext and ciphertext lengths are in bytes, cast to the 32-bit type the API takes.
uint32_t Size(const Bytes& b) { return static_cast<uint32_t>(b.size()); }

// Output memory of exactly the size the caller must provide (AddressSanitizer flags a write past
// it); an empty area still gets a non-null pointer.
uint8_t* Out(Bytes& b) {
    // One byte shared by every empty area, so an empty output is never passed as null and never
    // trips the null-pointer check that the Errors test exercises.
    static uint8_t sink;
    return b.empty() ? &sink : b.data();
}

// n must not exceed b.size(); TagLengths uses it to cut the 16-byte tag to tagBits / 8 bytes.
Bytes Prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// The return code and the outputs of one encryption, kept together so that a failed call can still
// be inspected.
struct Sealed {
    int rc;
    Bytes cipher, tag;
};

Sealed Encrypt(const Bytes& plain, const Bytes& aad, const Bytes& key, const Bytes& iv, uint32_t tagBits = 128) {
    // The tag area holds tagBits / 8 whole bytes: 100 bits give 12 bytes and 7 bits give none, so
    // the Out sink stands in for it.
    Sealed s{0, Bytes(plain.size()), Bytes(tagBits / 8)};
    s.rc = AESGCMEncryptBuffer(NonNull(plain), Size(plain), NonNull(aad), Bits(aad), Out(s.cipher), NonNull(key),
                               Bits(key), NonNull(iv), Bits(iv), Out(s.tag), tagBits);
    return s;
}

// The return code and the plaintext area of one decryption.
struct Opened {
    int rc;
    Bytes plain;
};

// The plaintext area starts as 0xAA bytes, so what a refusal leaves there is visible.
Opened Decrypt(const Bytes& cipher, const Bytes& aad, const Bytes& key, const Bytes& iv, const Bytes& tag,
               uint32_t tagBits = 128) {
    // A refused decryption must overwrite these bytes (with zeros, as the Wycheproof and TextForms
    // tests expect), so any 0xAA left over shows plaintext memory that was never wiped.
    Opened o{0, Bytes(cipher.size(), 0xAA)};
    o.rc = AESGCMDecryptBuffer(NonNull(cipher), Size(cipher), NonNull(aad), Bits(aad), Out(o.plain), NonNull(key),
                               Bits(key), NonNull(iv), Bits(iv), NonNull(tag), tagBits);
    return o;
}

// OpenSSL's EVP AES-GCM, the independent oracle; IVs of any length.
Sealed OpenSSLSeal(const Bytes& plain, const Bytes& aad, const Bytes& key, const Bytes& iv) {
    // Any key length other than 16 or 24 bytes is treated as 256-bit; the callers only pass 16, 24
    // or 32.
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_gcm()
                               : key.size() == 24 ? EVP_aes_192_gcm()
                                                  : EVP_aes_256_gcm();
    // The context is freed by the unique_ptr on every return path, including after a failed
    // EXPECT.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Sealed s{0, Bytes(plain.size()), Bytes(16)};
    int n = 0;
    // The cipher is chosen first with no key or IV, because OpenSSL accepts a different IV length
    // only before the IV is set.
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr), 1);
    // Setting the IV length lets the reference take the 1-, 8-, 17- and 60-byte IVs that
    // MatchesOpenSSL sends, not just 12 bytes.
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr), 1);
    // The key and IV are set only now, after the IV length is known.
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv.data()), 1);
    // Additional data goes in with a null output pointer; an empty input is skipped instead of
    // passed as a zero-length update.
    if (!aad.empty()) EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size())), 1);
    if (!plain.empty())
        EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), s.cipher.data(), &n, plain.data(), static_cast<int>(plain.size())), 1);
    // For GCM the final call writes no further ciphertext; it completes the tag computation, so it
    // has to come before the tag is read.
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), s.cipher.data(), &n), 1);
    // All 16 tag bytes are read; shorter tags are never compared against this reference.
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, s.tag.data()), 1);
    return s;
}

// Encrypts with ours and OpenSSL and decrypts ours back.
void ExpectMatchesOpenSSL(const Bytes& plain, const Bytes& aad, const Bytes& key, const Bytes& iv) {
    // ASSERT failures in this void helper end only the helper, so the calling loop goes on to its
    // next case while gtest records the failure.
    const Sealed ours = Encrypt(plain, aad, key, iv);
    const Sealed peer = OpenSSLSeal(plain, aad, key, iv);
    ASSERT_EQ(ours.rc, 0);
    // SameBytes is used here instead of Hex, presumably to keep failure output short on the
    // 100,000-byte inputs.
    ASSERT_TRUE(SameBytes(ours.cipher, peer.cipher));
    ASSERT_EQ(Hex(ours.tag), Hex(peer.tag));
    // The round trip decrypts our own ciphertext and tag, so a decryptor that simply mirrors a
    // wrong encryptor is still caught by the two comparisons above.
    const Opened back = Decrypt(ours.cipher, aad, key, iv, ours.tag);
    ASSERT_EQ(back.rc, 0);
    ASSERT_TRUE(SameBytes(back.plain, plain));
}

// The files of a folder, so that a test can see that no temporary file was left behind.
std::set<std::string> Listing(const juvtest::TempDir& dir) {
    // The names are kept in a sorted set, so two listings can be compared directly for equality.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// A random source that fails every request, so the random-IV forms must report kRandomFailure.
bool FailingSource(uint8_t*, size_t) { return false; }

// Values of the published GCM test cases (McGrew and Viega) shared by several cases.
const char* const kPlain64 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
const char* const kPlain60 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39";
const char* const kAAD = "feedfacedeadbeeffeedfacedeadbeefabaddad2";
const char* const kIV96 = "cafebabefacedbaddecaf888";
const char* const kIV64 = "cafebabefacedbad";
const char* const kIV480 =
    "9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728"
    "c3c0c95156809539fcf0e2429a6b525416aedbf5a0de6a57a637b39b";

}  // namespace

// Each TEST_P in this fixture runs once for every value JUV_INSTANTIATE_CRYPTO_PATHS instantiates,
// and GetParam() tells the runs apart.
class GCMPath : public juvtest::CryptoPaths {};
JUV_INSTANTIATE_CRYPTO_PATHS(GCMPath);

// The published GCM test cases 1 to 18 (McGrew and Viega), the three key sizes, with
// 96-bit, 64-bit and 480-bit IVs, through the buffer forms.
TEST_P(GCMPath, PublishedTestCases) {
    // Every field is hex text; an empty string stands for an empty byte string.
    struct Case {
        int number;
        const char* key;
        const char* plain;
        const char* aad;
        const char* iv;
        const char* cipher;
        const char* tag;
    };
    const char* k128 = "feffe9928665731c6d6a8f9467308308";
    const char* k192 = "feffe9928665731c6d6a8f9467308308feffe9928665731c";
    const char* k256 = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
    const char* zero96 = "000000000000000000000000";
    const char* zero128 = "00000000000000000000000000000000";
    const Case cases[] = {
        {1, zero128, "", "", zero96, "", "58e2fccefa7e3061367f1d57a4e7455a"},
        {2, zero128, zero128, "", zero96, "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
        {3, k128, kPlain64, "", kIV96,
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
         "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985",
         "4d5c2af327cd64a62cf35abd2ba6fab4"},
        {4, k128, kPlain60, kAAD, kIV96,
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
         "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091",
         "5bc94fbc3221a5db94fae95ae7121a47"},
        {5, k128, kPlain60, kAAD, kIV64,
         "61353b4c2806934a777ff51fa22a4755699b2a714fcdc6f83766e5f97b6c7423"
         "73806900e49f24b22b097544d4896b424989b5e1ebac0f07c23f4598",
         "3612d2e79e3b0785561be14aaca2fccb"},
        {6, k128, kPlain60, kAAD, kIV480,
         "8ce24998625615b603a033aca13fb894be9112a5c3a211a8ba262a3cca7e2ca7"
         "01e4a9a4fba43c90ccdcb281d48c7c6fd62875d2aca417034c34aee5",
         "619cc5aefffe0bfa462af43c1699d050"},
        {7, "000000000000000000000000000000000000000000000000", "", "", zero96, "", "cd33b28ac773f74ba00ed1f312572435"},
        {8, "000000000000000000000000000000000000000000000000", zero128, "", zero96, "98e7247c07f0fe411c267e4384b0f600",
         "2ff58d80033927ab8ef4d4587514f0fb"},
        {9, k192, kPlain64, "", kIV96,
         "3980ca0b3c00e841eb06fac4872a2757859e1ceaa6efd984628593b40ca1e19c"
         "7d773d00c144c525ac619d18c84a3f4718e2448b2fe324d9ccda2710acade256",
         "9924a7c8587336bfb118024db8674a14"},
        {10, k192, kPlain60, kAAD, kIV96,
         "3980ca0b3c00e841eb06fac4872a2757859e1ceaa6efd984628593b40ca1e19c"
         "7d773d00c144c525ac619d18c84a3f4718e2448b2fe324d9ccda2710",
         "2519498e80f1478f37ba55bd6d27618c"},
        {11, k192, kPlain60, kAAD, kIV64,
         "0f10f599ae14a154ed24b36e25324db8c566632ef2bbb34f8347280fc4507057"
         "fddc29df9a471f75c66541d4d4dad1c9e93a19a58e8b473fa0f062f7",
         "65dcc57fcf623a24094fcca40d3533f8"},
        {12, k192, kPlain60, kAAD, kIV480,
         "d27e88681ce3243c4830165a8fdcf9ff1de9a1d8e6b447ef6ef7b79828666e45"
         "81e79012af34ddd9e2f037589b292db3e67c036745fa22e7e9b7373b",
         "dcf566ff291c25bbb8568fc3d376a6d9"},
        {13, "0000000000000000000000000000000000000000000000000000000000000000", "", "", zero96, "",
         "530f8afbc74536b9a963b4f1c4cb738b"},
        {14, "0000000000000000000000000000000000000000000000000000000000000000", zero128, "", zero96,
         "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
        {15, k256, kPlain64, "", kIV96,
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
         "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
         "b094dac5d93471bdec1a502270e3cc6c"},
        {16, k256, kPlain60, kAAD, kIV96,
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
         "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
         "76fc6ece0f4e1768cddf8853bb2d551b"},
        {17, k256, kPlain60, kAAD, kIV64,
         "c3762df1ca787d32ae47c13bf19844cbaf1ae14d0b976afac52ff7d79bba9de0"
         "feb582d33934a4f0954cc2363bc73f7862ac430e64abe499f47c9b1f",
         "3a337dbf46a792c45e454913fe2ea8f2"},
        {18, k256, kPlain60, kAAD, kIV480,
         "5a8def2f0c9e53f1f75d7853659e2a20eeb2b22aafde6419a058ab4f6f746bf4"
         "0fc0c3b780f244452da3ebf1c5d82cdea2418997200ef82e44ae7e3f",
         "a44a8266ee1c8eb0c8b5d4cf5ae9f19a"},
    };
    // Each case is checked in both directions: our encryption must give the published ciphertext
    // and tag, and the published ciphertext must decrypt to the plaintext.
    for (const Case& c : cases) {
        SCOPED_TRACE("test case " + std::to_string(c.number));
        // FromHex of an empty string gives an empty buffer, which is how cases 1, 7 and 13 have no
        // plaintext and none of cases 1 to 3 have additional data.
        const Bytes key = FromHex(c.key), plain = FromHex(c.plain), aad = FromHex(c.aad), iv = FromHex(c.iv),
                    cipher = FromHex(c.cipher), tag = FromHex(c.tag);
        const Sealed sealed = Encrypt(plain, aad, key, iv);
        ASSERT_EQ(sealed.rc, 0);
        EXPECT_EQ(Hex(sealed.cipher), Hex(cipher));
        EXPECT_EQ(Hex(sealed.tag), Hex(tag));
        // Decryption gets the published ciphertext rather than ours, so it is tested even when
        // encryption fails the checks above.
        const Opened opened = Decrypt(cipher, aad, key, iv, tag);
        ASSERT_EQ(opened.rc, 0);
        EXPECT_EQ(opened.plain, plain);
    }
}

// Lengths around the block and eight-block boundaries, additional data and IVs of many lengths,
// the three key sizes; then long inputs, of whole blocks and one byte more, over many of the 16 KiB
// slices in which encryption and hashing alternate.
TEST_P(GCMPath, MatchesOpenSSL) {
    // The seed goes up once per combination, and the four inputs use seed to seed + 3, so no two
    // inputs of one case share a byte stream.
    uint64_t seed = 1;
    for (size_t keyBytes : {16, 24, 32}) {
        for (size_t ivBytes : {12, 1, 8, 16, 17, 60}) {
            for (size_t aadBytes : {0, 1, 16, 33}) {
                // 15, 16 and 17 surround one block, and 127, 128 and 129 surround eight blocks
                // (128 bytes); 200 is 12 blocks and 8 bytes.
                for (size_t n : {0, 1, 15, 16, 17, 127, 128, 129, 200}) {
                    SCOPED_TRACE("key " + std::to_string(keyBytes) + " iv " + std::to_string(ivBytes) + " aad " +
                                 std::to_string(aadBytes) + " length " + std::to_string(n));
                    ++seed;
                    ExpectMatchesOpenSSL(SeededBytes(n, seed), SeededBytes(aadBytes, seed + 1),
                                         SeededBytes(keyBytes, seed + 2), SeededBytes(ivBytes, seed + 3));
                }
            }
        }
    }
    // 100,000 bytes is exactly 6,250 blocks and 100,001 is one byte more; at 16,384 bytes per
    // slice both reach a seventh, partial slice.
    for (size_t n : {100000, 100001}) {
        SCOPED_TRACE("length " + std::to_string(n));
        ExpectMatchesOpenSSL(SeededBytes(n, n), SeededBytes(40, 2), SeededBytes(32, 3), SeededBytes(12, 4));
    }
}

// Every length from none to three groups of eight blocks and 15 bytes (the first group, the groups
// hashed while the next is encrypted, and the tail), with the three key sizes, from and into memory
// off 16-byte alignment by a length-dependent amount: ours and OpenSSL agree, and ours decrypts back.
TEST_P(GCMPath, EveryLengthOverThreeBlockGroups) {
    const Bytes aad = SeededBytes(20, 1), iv = SeededBytes(12, 2);
    for (size_t keyBytes : {16, 24, 32}) {
        const Bytes key = SeededBytes(keyBytes, keyBytes);
        // 3 * 128 + 15 = 399 bytes: three groups of eight 16-byte blocks (384 bytes) and a tail of
        // up to 15 bytes, with every length on the way.
        for (size_t n = 0; n <= 3 * 128 + 15; ++n) {
            SCOPED_TRACE("key " + std::to_string(keyBytes) + " length " + std::to_string(n));
            // The offset runs through 1 to 15 as n grows and is never zero, so input and output
            // never start at the start of their buffers.
            const size_t offset = 1 + n % 15;
            const Bytes plain = SeededBytes(n, n);
            const Sealed peer = OpenSSLSeal(plain, aad, key, iv);
            // The input is offset zero bytes followed by the plaintext; out and back end exactly
            // where the n bytes end, so a write past them is an overflow that AddressSanitizer
            // reports.
            Bytes in = Concat(Bytes(offset), plain), out(offset + n), back(offset + n), tag(16);
            ASSERT_EQ(AESGCMEncryptBuffer(in.data() + offset, Size(plain), aad.data(), Bits(aad), out.data() + offset,
                                          key.data(), Bits(key), iv.data(), Bits(iv), tag.data(), 128),
                      0);
            // Only the bytes after the offset are compared with OpenSSL; the bytes in front are
            // checked through back below.
            ASSERT_EQ(Hex(Bytes(out.begin() + static_cast<long>(offset), out.end())), Hex(peer.cipher));
            ASSERT_EQ(Hex(tag), Hex(peer.tag));
            ASSERT_EQ(AESGCMDecryptBuffer(out.data() + offset, Size(plain), aad.data(), Bits(aad), back.data() + offset,
                                          key.data(), Bits(key), iv.data(), Bits(iv), tag.data(), 128),
                      0);
            // back began as zeros, so comparing it with offset zeros plus the plaintext also
            // proves decryption wrote nothing in front of its output area.
            ASSERT_EQ(back, Concat(Bytes(offset), plain));
        }
    }
}

// The Wycheproof AES-GCM suite, every case through the buffer forms (tags of 128 bits, IVs of 8 to
// 2056 bits). Valid cases encrypt and decrypt exactly; a modified tag gives -200 and a wiped output;
// an IV of zero bits is refused with -212 both ways.
TEST_P(GCMPath, Wycheproof) {
    juvtest::ForEachWycheproofCase("aes_gcm_test.json", [](const nlohmann::json& group, const nlohmann::json& t) {
        // The tag size comes from the test group, not from the case, and is passed to both
        // directions.
        const auto tagBits = group["tagSize"].get<uint32_t>();
        const Bytes key = FromHex(t["key"]), iv = FromHex(t["iv"]), aad = FromHex(t["aad"]), msg = FromHex(t["msg"]),
                    ct = FromHex(t["ct"]), tag = FromHex(t["tag"]);
        // Every case is decrypted first, and the same result serves all three branches below.
        const Opened opened = Decrypt(ct, aad, key, iv, tag, tagBits);
        // The empty IV is tested before the expected result, since a zero-bit IV must be refused
        // with kAESTooShort in both directions whatever the case says.
        if (iv.empty()) {
            EXPECT_EQ(t["result"], "invalid");
            EXPECT_EQ(opened.rc, kAESTooShort);
            EXPECT_EQ(Encrypt(msg, aad, key, iv, tagBits).rc, kAESTooShort);
        } else if (t["result"] == "valid") {
            const Sealed sealed = Encrypt(msg, aad, key, iv, tagBits);
            ASSERT_EQ(sealed.rc, 0);
            EXPECT_EQ(Hex(sealed.cipher), Hex(ct));
            EXPECT_EQ(Hex(sealed.tag), Hex(tag));
            EXPECT_EQ(opened.rc, 0);
            EXPECT_EQ(opened.plain, msg);
        } else {
            // Any other case must fail authentication; the suite's invalid cases here are
            // decryptions that must be refused.
            EXPECT_EQ(opened.rc, kGCMBadTag);
            EXPECT_EQ(opened.plain, Bytes(ct.size(), 0));  // wiped, not one byte of plaintext left
        }
    });
}

// Long messages whose 32-bit counter wraps early (Wycheproof's IVs with known J0, where inc32 must
// keep the first 12 bytes), across the eight-block runs of the fast path, against OpenSSL.
TEST_P(GCMPath, CounterWrapOverLongRuns) {
    // The five case numbers are taken from the suite as they stand; the test depends only on their
    // IVs and keys.
    const std::set<int> wanted = {79, 80, 82, 83, 245};  // J0 ending ffffffff, fffffffe
    int found = 0;
    juvtest::ForEachWycheproofCase("aes_gcm_test.json", [&](const nlohmann::json&, const nlohmann::json& t) {
        // All other cases are skipped, and found counts the ones that were run.
        if (wanted.count(t["tcId"].get<int>()) == 0) return;
        ++found;
        // 1000 bytes is 62 whole blocks and 8 bytes, enough for the 32-bit counter to wrap and for
        // several eight-block runs on each side of the wrap.
        ExpectMatchesOpenSSL(SeededBytes(1000, 1), SeededBytes(5, 2), FromHex(t["key"]), FromHex(t["iv"]));
    });
    // Requiring all five cases keeps the test from passing with nothing checked if the suite file
    // loses or renumbers them.
    EXPECT_EQ(found, 5);
}

// The file forms give the buffer forms' ciphertext and tag, for inputs ending short of, on and past
// a block after many slices, and on each side of the 16,000,000-byte chunk (those on the fast path
// only: chunking does not depend on the path), and decrypt back; the random-IV file is the IV
// followed by the same ciphertext.
TEST_P(GCMPath, FilesAgreeWithBuffers) {
    const Bytes key = SeededBytes(32, 20), iv = SeededBytes(12, 21), aad = SeededBytes(23, 22);
    // 99,995, 100,000 and 100,001 end short of, on and one past a block boundary (100,000 is 6,250
    // blocks); the last two sizes surround the file chunk.
    for (size_t n : {size_t{0}, size_t{99995}, size_t{100000}, size_t{100001}, size_t{16000000}, size_t{16000001}}) {
        // When the parameter is set, sizes above half a chunk are skipped, so the two
        // 16,000,000-byte runs happen only under the unset parameter.
        if (GetParam() && n > kAESFileChunk / 2) continue;
        SCOPED_TRACE("size " + std::to_string(n));
        juvtest::TempDir dir;
        const std::string plainPath = dir.file("plain"), aadPath = dir.file("aad"), cipherPath = dir.file("cipher"),
                          tagPath = dir.file("tag"), backPath = dir.file("back");
        const Bytes plain = SeededBytes(n, n);
        juvtest::WriteFile(plainPath, plain);
        juvtest::WriteFile(aadPath, aad);
        // The buffer form gives the reference ciphertext and tag that every file form below must
        // reproduce.
        const Sealed buffer = Encrypt(plain, aad, key, iv);
        ASSERT_EQ(buffer.rc, 0);

        // The 32-byte key and 12-byte IV go in as 256 and 96 bits; the ciphertext and tag go to
        // separate files.
        ASSERT_EQ(AESGCMEncryptFile(plainPath.c_str(), aadPath.c_str(), cipherPath.c_str(), key.data(), 256, iv.data(),
                                    96, tagPath.c_str(), 128),
                  0);
        ASSERT_TRUE(SameBytes(juvtest::ReadFile(cipherPath), buffer.cipher));
        ASSERT_EQ(juvtest::ReadFile(tagPath), buffer.tag);
        // Decryption reads the ciphertext and tag files just written and writes the plaintext to a
        // separate path.
        ASSERT_EQ(AESGCMDecryptFile(cipherPath.c_str(), aadPath.c_str(), backPath.c_str(), key.data(), 256, iv.data(),
                                    96, tagPath.c_str(), 128),
                  0);
        ASSERT_TRUE(SameBytes(juvtest::ReadFile(backPath), plain));

        // The random-IV form draws its own IV, so its ciphertext can only be checked against a
        // buffer encryption under the IV read back from the file.
        ASSERT_EQ(AESGCMEncryptFileRandomIV(plainPath.c_str(), aadPath.c_str(), cipherPath.c_str(), key.data(), 256,
                                            tagPath.c_str(), 128),
                  0);
        const Bytes withIV = juvtest::ReadFile(cipherPath);
        // The file is exactly the 12-byte IV followed by n ciphertext bytes: 100,001 bytes of
        // plaintext give 100,013.
        ASSERT_EQ(withIV.size(), n + 12);
        // The IV drawn is recovered from the first 12 bytes and used to re-encrypt the plaintext
        // through the buffer form.
        const Bytes randomIV = Prefix(withIV, 12);
        const Sealed again = Encrypt(plain, aad, key, randomIV);
        ASSERT_TRUE(SameBytes(withIV, Concat(randomIV, again.cipher)));
        ASSERT_EQ(juvtest::ReadFile(tagPath), again.tag);
        // The IV-in-front decryption reads the IV back from the ciphertext file itself, so no IV
        // argument is passed.
        ASSERT_EQ(AESGCMDecryptFileIVInFront(cipherPath.c_str(), aadPath.c_str(), backPath.c_str(), key.data(), 256,
                                             tagPath.c_str(), 128),
                  0);
        ASSERT_TRUE(SameBytes(juvtest::ReadFile(backPath), plain));
        // Only the sizes of a whole chunk or more are also compared with OpenSSL, which checks
        // that encryption carries on correctly across the chunk boundary.
        if (n >= kAESFileChunk) {
            const Sealed peer = OpenSSLSeal(plain, aad, key, iv);
            ASSERT_TRUE(SameBytes(buffer.cipher, peer.cipher));
            ASSERT_EQ(buffer.tag, peer.tag);
        }
    }
}

// The multipliers agree: the bitwise one on the first product of the published test cases (the
// ciphertext of test case 2 times H), and GHASH over 1 to 20 blocks (the eight-block runs and their
// tails) on the portable and the carry-less path.
TEST(GHASH, MultipliersAgree) {
    // The expected product is the published value for this pair and is checked bit for bit on the
    // bitwise multiplier alone.
    const Bytes h = FromHex("66e94bd4ef8a2c3b884cfa59ca342b2e"), c = FromHex("0388dace60b6a392f328c2b971b2fe78");
    uint8_t product[16];
    GFMultiply(c.data(), h.data(), product);
    EXPECT_EQ(Hex(product, 16), Hex(FromHex("5e2ec746917062882c85b0685353deb7")));

    // Twenty blocks cover two full eight-block runs and a tail of four; the blocks loop also
    // covers every shorter tail.
    const Bytes data = SeededBytes(16 * 20, 7), key = SeededBytes(16, 8);
    for (size_t blocks = 1; blocks <= 20; ++blocks) {
        std::vector<std::string> results;
        // The same key and data go through the portable path and then the carry-less path, and the
        // two hashes must match.
        for (const bool portable : {true, false}) {
            // ForcePortableCrypto is global state and has to be set before Init, which picks a
            // path for the key it prepares.
            ForcePortableCrypto(portable);
            GHASHKey ghash;
            ghash.Init(key.data());
            // The hash starts from a nonzero value, so a path that ignored its incoming state
            // would give a different result.
            uint8_t y[16] = {1, 2, 3};
            ghash.Blocks(y, data.data(), blocks);
            results.push_back(Hex(y, 16));
        }
        // The flag is cleared after every pass so that later tests never run on the forced
        // portable path.
        ForcePortableCrypto(false);
        EXPECT_EQ(results[0], results[1]) << blocks;
    }
}

// The one-pass engine of AES-NI and PCLMULQDQ gives what the separate passes give (counter blocks
// through the cipher one at a time with inc32, GHASH on the bitwise path), with the counter and
// hash it leaves: every run of 0 to 40 blocks, the three key sizes, memory off alignment and in
// place, from a counter whose 32-bit part wraps in the third group of eight.
TEST(GCMEngine, AgreesWithTheSeparatePasses) {
    // Null means the processor lacks AES-NI or PCLMULQDQ, and the test is skipped.
    const GCMNIEngine* engine = GCMNIEngineIfAvailable();
    if (engine == nullptr) GTEST_SKIP() << "no AES-NI and PCLMULQDQ here";
    const Bytes h = SeededBytes(16, 3), startY = SeededBytes(16, 4), data = SeededBytes(16 * 40, 5);
    Bytes startCounter = SeededBytes(16, 6);
    // The low 32 bits of the counter become 0xffffffec, which is 2^32 - 20, so they wrap to zero
    // after 20 blocks: at block index 20, the fifth block of the third group of eight (blocks 16
    // to 23).
    std::copy_n(FromHex("ffffffec").begin(), 4, startCounter.begin() + 12);
    GHASHKey fast, bitwise;
    fast.Init(h.data());
    // The reference key is prepared with the portable path forced, so its Blocks uses the bitwise
    // multiplier, and the flag is cleared at once afterwards.
    ForcePortableCrypto(true);
    bitwise.Init(h.data());
    ForcePortableCrypto(false);
    // The engine reads the table of powers of H that only the fast key has, so a missing table
    // must stop the test before it is dereferenced.
    ASSERT_NE(fast.powers(), nullptr);

    enum class Hashed { kOutput, kInput, kNothing };
    struct Pass {
        const char* name;
        Hashed hashed;
    };
    struct Layout {
        size_t inOffset, outOffset;
        bool inPlace;
    };
    for (size_t keyBytes : {16, 24, 32}) {
        AESKeySchedule ks;
        ASSERT_EQ(ks.Expand(SeededBytes(keyBytes, 7).data(), static_cast<uint32_t>(8 * keyBytes)), 0);
        // One call of the engine for one pass: crypt only applies the counter stream, while
        // encrypt and decrypt also fold blocks into y; counter and y are updated in place.
        auto run = [&](const Pass& pass, const uint8_t* in, size_t blocks, uint8_t* out, Bytes& counter, Bytes& y) {
            if (pass.hashed == Hashed::kNothing)
                return engine->crypt(in, blocks, out, ks.words(), ks.nk(), counter.data());
            // Encryption hashes the ciphertext it produces and decryption hashes the ciphertext it
            // is given, which is why the reference below hashes expected for one and data for the
            // other.
            const auto step = pass.hashed == Hashed::kOutput ? engine->encrypt : engine->decrypt;
            step(in, blocks, out, ks.words(), ks.nk(), *fast.powers(), counter.data(), y.data());
        };
        for (size_t blocks = 0; blocks <= 40; ++blocks) {
            const size_t n = 16 * blocks;
            Bytes expectedCounter = startCounter, expected(n), pad(16);
            // The reference encrypts one counter block at a time and calls Inc32 after each one,
            // so expectedCounter ends where the engine's counter must end, wrap included.
            for (size_t i = 0; i < n; i += 16, Inc32(expectedCounter.data())) {
                AESEncryptBlock(expectedCounter.data(), pad.data(), ks.words(), ks.nk());
                for (size_t j = 0; j < 16; ++j) expected[i + j] = data[i + j] ^ pad[j];
            }
            for (const Pass& pass :
                 {Pass{"encrypt", Hashed::kOutput}, Pass{"decrypt", Hashed::kInput}, Pass{"crypt", Hashed::kNothing}}) {
                // For crypt, expectedY stays startY, so the engine must leave y untouched.
                Bytes expectedY = startY;
                if (pass.hashed != Hashed::kNothing)
                    bitwise.Blocks(expectedY.data(), (pass.hashed == Hashed::kOutput ? expected : data).data(), blocks);
                // Aligned separate buffers, separate buffers at different offsets (1 and 7), and
                // in place at offset 5, where out is the same memory as source.
                for (const Layout& layout : {Layout{0, 0, false}, Layout{1, 7, false}, Layout{5, 5, true}}) {
                    SCOPED_TRACE("key " + std::to_string(keyBytes) + ", " + std::to_string(blocks) + " blocks, " +
                                 pass.name + ", input at offset " + std::to_string(layout.inOffset));
                    // Each buffer has one byte more than offset plus data, and both start zeroed.
                    Bytes in(layout.inOffset + n + 1), separate(layout.outOffset + n + 1);
                    Bytes counter = startCounter, y = startY;
                    std::copy_n(data.begin(), n, in.begin() + static_cast<long>(layout.inOffset));
                    uint8_t* source = in.data() + layout.inOffset;
                    // In place, the engine overwrites its input as it goes, so any block read
                    // after it was written would give the wrong output.
                    uint8_t* out = layout.inPlace ? source : separate.data() + layout.outOffset;
                    run(pass, source, blocks, out, counter, y);
                    // All three outcomes are checked for every layout: the output, the counter the
                    // engine leaves, and the hash it leaves.
                    ASSERT_EQ(Hex(Bytes(out, out + n)), Hex(expected));
                    ASSERT_EQ(Hex(counter), Hex(expectedCounter));
                    ASSERT_EQ(Hex(y), Hex(expectedY));
                }
            }
        }
    }
}

// Tags of 0 to 128 bits are their first tagBits / 8 bytes, in memory of exactly that size; 129 is
// refused; a 0-bit tag makes every tag match.
TEST(GCM, TagLengths) {
    const Bytes key = SeededBytes(16, 30), iv = SeededBytes(12, 31), plain = SeededBytes(50, 32), aad;
    const Sealed full = Encrypt(plain, aad, key, iv);
    ASSERT_EQ(full.rc, 0);
    // Lengths that are not whole bytes keep only whole bytes: 100 bits give 12 bytes and 7 bits
    // give none, the same as a 0-bit tag.
    for (uint32_t bits : {128u, 120u, 100u, 96u, 64u, 32u, 7u, 0u}) {
        SCOPED_TRACE(bits);
        const Sealed cut = Encrypt(plain, aad, key, iv, bits);
        ASSERT_EQ(cut.rc, 0);
        // A shortened tag must be the front of the full 128-bit tag, not a separate value.
        EXPECT_EQ(cut.tag, Prefix(full.tag, bits / 8));
        EXPECT_EQ(Decrypt(cut.cipher, aad, key, iv, cut.tag, bits).rc, 0);
        // Below 8 bits no byte is compared, so there is nothing to alter and the wrong-tag check
        // is skipped.
        if (bits >= 8) {
            Bytes wrong = cut.tag;
            // Flipping the lowest bit of the last kept byte shows that the comparison reaches the
            // end of the shortened tag.
            wrong.back() ^= 1;
            EXPECT_EQ(Decrypt(cut.cipher, aad, key, iv, wrong, bits).rc, kGCMBadTag);
        }
    }
    // With a 0-bit tag even 16 bytes of 0x55, which have nothing to do with the message, are
    // accepted.
    EXPECT_EQ(Decrypt(full.cipher, aad, key, iv, Bytes(16, 0x55), 0).rc, 0);
    // 129 bits is one more than the largest tag and is refused in both directions.
    EXPECT_EQ(Encrypt(plain, aad, key, iv, 129).rc, kAESTagLength);
    EXPECT_EQ(Decrypt(full.cipher, aad, key, iv, full.tag, 129).rc, kAESTagLength);
}

// Lengths in bits that end inside a byte count the leading bits of the last byte only (the bit
// strings of SP 800-38D), and differ from the lengths rounded to whole bytes.
TEST(GCM, BitLengthsEndingInsideAByte) {
    const Bytes key = SeededBytes(16, 40), plain = SeededBytes(30, 41);
    // The two additional-data values differ only in the low four bits of the last byte; at 44 bits
    // (5 bytes and 4 bits) only its high four bits count.
    const Bytes aad = FromHex("0102030405f0"), aadLowBits = FromHex("0102030405ff");
    // The two IVs differ only in the low four bits of the thirteenth byte; at 100 bits (12 bytes
    // and 4 bits) only its high four bits count.
    const Bytes iv = FromHex("00112233445566778899aabbc0"), ivLowBits = FromHex("00112233445566778899aabbcf");
    auto seal = [&](const Bytes& a, uint32_t aadBits, const Bytes& v, uint32_t ivBits) {
        Bytes cipher(plain.size()), tag(16);
        EXPECT_EQ(AESGCMEncryptBuffer(plain.data(), Size(plain), a.data(), aadBits, cipher.data(), key.data(), 128,
                                      v.data(), ivBits, tag.data(), 128),
                  0);
        // Ciphertext and tag are joined in one hex string, so a single comparison covers both.
        return Hex(Concat(cipher, tag));
    };
    const std::string base = seal(aad, 44, iv, 100);
    // Bits beyond the 44-bit length must make no difference.
    EXPECT_EQ(seal(aadLowBits, 44, iv, 100), base);
    EXPECT_EQ(seal(aad, 44, ivLowBits, 100), base);
    // Counting the whole last byte (48 bits) changes the result, so the length in bits, not just
    // the bytes read, reaches the hash.
    EXPECT_NE(seal(aad, 48, iv, 100), base);
    // The same holds for the IV: 104 bits give a different result from 100.
    EXPECT_NE(seal(aad, 44, iv, 104), base);
}

// With a caller IV a 20-character text becomes 32 bytes (20 of ciphertext and 12 zero bytes), and
// its first 20 bytes decrypt to the text and a zero; the random-IV forms put 12 bytes in front.
TEST(GCM, TextForms) {
    const Bytes key = SeededBytes(24, 50), iv = SeededBytes(12, 51);
    const std::string text = "twenty characters!!!", aad = "header";
    const Bytes textBytes(text.begin(), text.end()), aadBytes(aad.begin(), aad.end());
    const Sealed buffer = Encrypt(textBytes, aadBytes, key, iv);

    // The output starts as 0xAA, so the 12 bytes after the 20-byte ciphertext show that the text
    // form writes them as zeros.
    Bytes cipher(32, 0xAA), tag(16);
    ASSERT_EQ(
        AESGCMEncryptString(text.c_str(), aad.c_str(), cipher.data(), key.data(), 192, iv.data(), 96, tag.data(), 128),
        0);
    EXPECT_EQ(cipher, Concat(buffer.cipher, Bytes(12, 0)));
    EXPECT_EQ(tag, buffer.tag);
    // 21 bytes of 'x': 20 for the text and a 21st the decryption must set to the terminating zero.
    std::string back(21, 'x');
    // Only the 20 ciphertext bytes are passed in, not the 32-byte area, so the padding is never
    // decrypted.
    ASSERT_EQ(AESGCMDecryptString(cipher.data(), 20, aad.c_str(), back.data(), key.data(), 192, iv.data(), 96,
                                  tag.data(), 128),
              0);
    EXPECT_EQ(back, text + '\0');

    // 12 bytes of random IV in front of the 32-byte text form: 44 bytes in all.
    Bytes withIV(12 + 32), tag2(16);
    ASSERT_EQ(AESGCMEncryptStringRandomIV(text.c_str(), aad.c_str(), withIV.data(), key.data(), 192, tag2.data(), 128),
              0);
    const Sealed again = Encrypt(textBytes, aadBytes, key, Prefix(withIV, 12));
    // The output must be the drawn IV, then the buffer ciphertext under that IV, then 12 zero
    // bytes.
    EXPECT_EQ(withIV, Concat(Concat(Prefix(withIV, 12), again.cipher), Bytes(12, 0)));
    EXPECT_EQ(tag2, again.tag);
    std::string back2(21, 'x');
    ASSERT_EQ(
        AESGCMDecryptStringIVInFront(withIV.data(), 32, aad.c_str(), back2.data(), key.data(), 192, tag2.data(), 128),
        0);
    EXPECT_EQ(back2, text + '\0');
    // Flipping one bit of one tag byte must make the decryption refuse.
    tag2[3] ^= 1;
    std::string refused(21, 'x');
    EXPECT_EQ(
        AESGCMDecryptStringIVInFront(withIV.data(), 32, aad.c_str(), refused.data(), key.data(), 192, tag2.data(), 128),
        kGCMBadTag);
    // The refused decryption writes zeros over all 20 text bytes but does not touch the 21st, so
    // the 'x' there shows exactly how far it wrote.
    EXPECT_EQ(refused, std::string(20, '\0') + 'x');  // wiped over the text's length
}

// The random-IV buffer form: 12 fresh bytes in front, then what the caller-IV form gives for them;
// two calls draw different IVs; the IV-in-front decryption takes it back.
TEST(GCM, RandomIVBuffers) {
    const Bytes key = SeededBytes(32, 60), plain = SeededBytes(45, 61), aad = SeededBytes(9, 62);
    // 12 + 45 bytes each: the IV in front of the ciphertext; the additional data is 9 bytes,
    // passed below as 72 bits.
    Bytes out1(12 + 45), out2(12 + 45), tag1(16), tag2(16);
    ASSERT_EQ(
        AESGCMEncryptBufferRandomIV(plain.data(), 45, aad.data(), 72, out1.data(), key.data(), 256, tag1.data(), 128),
        0);
    ASSERT_EQ(
        AESGCMEncryptBufferRandomIV(plain.data(), 45, aad.data(), 72, out2.data(), key.data(), 256, tag2.data(), 128),
        0);
    // Two draws giving the same 12 bytes would point to a random source that repeats itself.
    EXPECT_NE(Prefix(out1, 12), Prefix(out2, 12));
    const Sealed same = Encrypt(plain, aad, key, Prefix(out1, 12));
    EXPECT_EQ(out1, Concat(Prefix(out1, 12), same.cipher));
    EXPECT_EQ(tag1, same.tag);
    Bytes back(45);
    // The input length 57 includes the 12-byte IV, and 45 plaintext bytes come out.
    ASSERT_EQ(
        AESGCMDecryptBufferIVInFront(out1.data(), 57, aad.data(), 72, back.data(), key.data(), 256, tag1.data(), 128),
        0);
    EXPECT_EQ(back, plain);
}

// A wrong tag releases no plaintext: file decryption leaves the output path as it was (absent, or
// holding its old content) and no temporary file behind; a success replaces the output with a file
// of mode 0600. A tag file shorter than the tag is a wrong tag.
TEST(GCM, FileDecryptionReleasesNothingUnlessTheTagChecks) {
    juvtest::TempDir dir;
    const Bytes key = SeededBytes(16, 70), iv = SeededBytes(12, 71), plain = SeededBytes(1000, 72);
    const std::string plainPath = dir.file("plain"), cipherPath = dir.file("cipher"), tagPath = dir.file("tag"),
                      badTagPath = dir.file("badtag"), shortTagPath = dir.file("shorttag"), outPath = dir.file("out");
    juvtest::WriteFile(plainPath, plain);
    // An empty additional-data path means no additional data.
    ASSERT_EQ(
        AESGCMEncryptFileRandomIV(plainPath.c_str(), "", cipherPath.c_str(), key.data(), 128, tagPath.c_str(), 128), 0);
    Bytes badTag = juvtest::ReadFile(tagPath);
    // The last byte of the 16-byte tag is flipped, giving a tag that must fail.
    badTag[15] ^= 1;
    juvtest::WriteFile(badTagPath, badTag);
    // A 15-byte tag file is too short for a 128-bit tag check and must be treated as a wrong tag,
    // not as a read error.
    juvtest::WriteFile(shortTagPath, Prefix(juvtest::ReadFile(tagPath), 15));
    // The listing before any decryption, compared after each refusal to catch an output or
    // temporary file left behind.
    const std::set<std::string> before = Listing(dir);

    // Each wrong tag is tried twice: first with no output file, then with an old one that must
    // keep its content.
    for (const std::string& wrong : {badTagPath, shortTagPath}) {
        SCOPED_TRACE(wrong);
        EXPECT_EQ(
            AESGCMDecryptFileIVInFront(cipherPath.c_str(), "", outPath.c_str(), key.data(), 128, wrong.c_str(), 128),
            kGCMBadTag);
        // No output file and no temporary file may appear after the refusal.
        EXPECT_EQ(Listing(dir), before);
        juvtest::WriteFile(outPath, Bytes{'o', 'l', 'd'});
        EXPECT_EQ(
            AESGCMDecryptFileIVInFront(cipherPath.c_str(), "", outPath.c_str(), key.data(), 128, wrong.c_str(), 128),
            kGCMBadTag);
        EXPECT_EQ(juvtest::ReadFile(outPath), (Bytes{'o', 'l', 'd'}));
        // The output is removed, so the next wrong tag starts again with the path absent.
        std::filesystem::remove(outPath);
    }
    // The same file with the tag checked through its first 120 bits only (15 bytes) opens.
    EXPECT_EQ(
        AESGCMDecryptFileIVInFront(cipherPath.c_str(), "", outPath.c_str(), key.data(), 128, shortTagPath.c_str(), 120),
        0);
    std::filesystem::remove(outPath);

    juvtest::WriteFile(outPath, Bytes{'o', 'l', 'd'});
    // This time the output path already holds an old file, which a successful decryption must
    // replace.
    ASSERT_EQ(
        AESGCMDecryptFileIVInFront(cipherPath.c_str(), "", outPath.c_str(), key.data(), 128, tagPath.c_str(), 128), 0);
    EXPECT_EQ(juvtest::ReadFile(outPath), plain);
    // The replaced file gets mode 0600 whatever the old file's mode or the umask.
    EXPECT_EQ(juvtest::FileMode(outPath), 0600u);
    // The listing gains exactly the output and nothing else, so no temporary file is left after a
    // success either.
    std::set<std::string> after = before;
    after.insert("out");
    EXPECT_EQ(Listing(dir), after);
}

// The additional data of the file forms is a whole file, an empty path meaning none: it gives the
// buffer forms' tag, and changing its last byte (past the first block) makes decryption fail.
TEST(GCM, AdditionalDataFile) {
    juvtest::TempDir dir;
    // A 16-byte IV, passed below as 128 bits, takes the path for IVs other than 96 bits.
    const Bytes key = SeededBytes(32, 80), iv = SeededBytes(16, 81), plain = SeededBytes(77, 82);
    Bytes aad = SeededBytes(40, 83);
    const std::string plainPath = dir.file("plain"), aadPath = dir.file("aad"), cipherPath = dir.file("cipher"),
                      tagPath = dir.file("tag"), outPath = dir.file("out");
    juvtest::WriteFile(plainPath, plain);
    juvtest::WriteFile(aadPath, aad);
    // The same encryption is run with the additional-data file and with the empty path, and each
    // must equal the buffer form with that additional data or none.
    for (const bool withAAD : {true, false}) {
        const char* path = withAAD ? aadPath.c_str() : "";
        ASSERT_EQ(AESGCMEncryptFile(plainPath.c_str(), path, cipherPath.c_str(), key.data(), 256, iv.data(), 128,
                                    tagPath.c_str(), 128),
                  0);
        const Sealed buffer = Encrypt(plain, withAAD ? aad : Bytes{}, key, iv);
        EXPECT_EQ(juvtest::ReadFile(cipherPath), buffer.cipher);
        EXPECT_EQ(juvtest::ReadFile(tagPath), buffer.tag);
    }
    // Encrypting again with the additional data leaves the ciphertext and tag files that the
    // decryptions below use.
    ASSERT_EQ(AESGCMEncryptFile(plainPath.c_str(), aadPath.c_str(), cipherPath.c_str(), key.data(), 256, iv.data(), 128,
                                tagPath.c_str(), 128),
              0);
    EXPECT_EQ(AESGCMDecryptFile(cipherPath.c_str(), aadPath.c_str(), outPath.c_str(), key.data(), 256, iv.data(), 128,
                                tagPath.c_str(), 128),
              0);
    // The last of the 40 bytes is past the first 16-byte block, so the whole file has to go into
    // the hash for this change to be caught.
    aad.back() ^= 1;
    juvtest::WriteFile(aadPath, aad);
    EXPECT_EQ(AESGCMDecryptFile(cipherPath.c_str(), aadPath.c_str(), outPath.c_str(), key.data(), 256, iv.data(), 128,
                                tagPath.c_str(), 128),
              kGCMBadTag);
}

TEST(GCM, Errors) {
    juvtest::TempDir dir;
    const Bytes key = SeededBytes(32, 90), iv = SeededBytes(12, 91), data = SeededBytes(40, 92);
    // noFolder names a file in a folder that does not exist, so any output or tag meant for it
    // cannot be created.
    const std::string file = dir.file("file"), shortFile = dir.file("short"), tagFile = dir.file("tag"),
                      missing = dir.file("missing"), out = dir.file("out"), plainOut = dir.file("plainout"),
                      noFolder = dir.file("no/folder/out");
    juvtest::WriteFile(file, data);
    // An 11-byte file, one byte short of the 12-byte IV that the IV-in-front forms read first.
    juvtest::WriteFile(shortFile, Bytes(11, 1));
    juvtest::WriteFile(tagFile, Bytes(16, 2));
    // Short aliases keep each call below on one line.
    const uint8_t *k = key.data(), *v = iv.data(), *d = data.data();
    // 64 bytes of output are enough for the 40 bytes of data plus a 12-byte IV in front.
    uint8_t o[64], t[16];
    char text[64];
    const char *f = file.c_str(), *s = shortFile.c_str(), *g = tagFile.c_str(), *m = missing.c_str(), *w = out.c_str(),
               *p = plainOut.c_str(), *x = noFolder.c_str();
    struct Case {
        const char* name;
        int expected;
        std::function<int()> call;
    };
    // Several cases have two faults at once, and the code they expect shows which check comes
    // first: a null key before a 200-bit tag, a 129-bit tag before a 100-bit key, and a missing
    // file before a 100-bit key.
    const std::vector<Case> cases = {
        {"buffer, null plaintext, length 0", kAESNullPointer,
         [&] { return AESGCMEncryptBuffer(nullptr, 0, d, 0, o, k, 256, v, 96, t, 128); }},
        {"buffer, null additional data", kAESNullPointer,
         [&] { return AESGCMEncryptBuffer(d, 40, nullptr, 0, o, k, 256, v, 96, t, 128); }},
        {"buffer, null IV", kAESNullPointer,
         [&] { return AESGCMEncryptBuffer(d, 40, d, 0, o, k, 256, nullptr, 96, t, 128); }},
        {"buffer, null before the tag length", kAESNullPointer,
         [&] { return AESGCMEncryptBuffer(d, 40, d, 0, o, nullptr, 256, v, 96, t, 200); }},
        {"random IV, null tag", kAESNullPointer,
         [&] { return AESGCMEncryptBufferRandomIV(d, 40, d, 0, o, k, 256, nullptr, 128); }},
        {"decrypt, null expected tag", kAESNullPointer,
         [&] { return AESGCMDecryptBuffer(d, 40, d, 0, o, k, 256, v, 96, nullptr, 128); }},
        {"IV in front, null output", kAESNullPointer,
         [&] { return AESGCMDecryptBufferIVInFront(d, 40, d, 0, nullptr, k, 256, t, 128); }},
        {"text, null additional text", kAESNullPointer,
         [&] { return AESGCMEncryptString("abc", nullptr, o, k, 256, v, 96, t, 128); }},
        {"text random IV, null text", kAESNullPointer,
         [&] { return AESGCMEncryptStringRandomIV(nullptr, "", o, k, 256, t, 128); }},
        {"text decrypt, null output", kAESNullPointer,
         [&] { return AESGCMDecryptString(d, 10, "", nullptr, k, 256, v, 96, t, 128); }},
        {"text IV in front, null input", kAESNullPointer,
         [&] { return AESGCMDecryptStringIVInFront(nullptr, 20, "", text, k, 256, t, 128); }},
        {"file, null additional-data path", kAESNullPointer,
         [&] { return AESGCMEncryptFile(f, nullptr, w, k, 256, v, 96, g, 128); }},
        {"file random IV, null tag path", kAESNullPointer,
         [&] { return AESGCMEncryptFileRandomIV(f, "", w, k, 256, nullptr, 128); }},
        {"file decrypt, null IV", kAESNullPointer,
         [&] { return AESGCMDecryptFile(f, "", p, k, 256, nullptr, 96, g, 128); }},
        {"file IV in front, null output path", kAESNullPointer,
         [&] { return AESGCMDecryptFileIVInFront(f, "", nullptr, k, 256, g, 128); }},
        {"tag of 129 bits", kAESTagLength, [&] { return AESGCMEncryptBuffer(d, 40, d, 0, o, k, 256, v, 96, t, 129); }},
        {"tag of 129 bits before the key size", kAESTagLength,
         [&] { return AESGCMDecryptBuffer(d, 40, d, 0, o, k, 100, v, 96, t, 129); }},
        {"file, tag of 129 bits", kAESTagLength, [&] { return AESGCMEncryptFileRandomIV(f, "", w, k, 256, g, 129); }},
        {"IV of zero bits", kAESTooShort, [&] { return AESGCMEncryptBuffer(d, 40, d, 0, o, k, 256, v, 0, t, 128); }},
        {"decrypt, IV of zero bits", kAESTooShort,
         [&] { return AESGCMDecryptBuffer(d, 40, d, 0, o, k, 256, v, 0, t, 128); }},
        {"text, IV of zero bits", kAESTooShort,
         [&] { return AESGCMEncryptString("abc", "", o, k, 256, v, 0, t, 128); }},
        {"file, IV of zero bits", kAESTooShort, [&] { return AESGCMEncryptFile(f, "", w, k, 256, v, 0, g, 128); }},
        {"IV in front, 11 bytes", kAESTooShort,
         [&] { return AESGCMDecryptBufferIVInFront(d, 11, d, 0, o, k, 256, t, 128); }},
        {"text IV in front, 11 bytes", kAESTooShort,
         [&] { return AESGCMDecryptStringIVInFront(d, 11, "", text, k, 256, t, 128); }},
        {"file IV in front, 11 bytes", kAESTooShort,
         [&] { return AESGCMDecryptFileIVInFront(s, "", p, k, 256, g, 128); }},
        {"random source fails", kRandomFailure,
         [&] {
             // The random source is set to fail; the 100-bit key is also wrong, yet kRandomFailure
             // is expected, so the IV is drawn before the key size is checked.
             const RandomSource previous = SetRandomSource(FailingSource);
             const int rc = AESGCMEncryptBufferRandomIV(d, 40, d, 0, o, k, 100, t, 128);
             // The previous source is put back at once, so later cases and tests draw normally.
             SetRandomSource(previous);
             return rc;
         }},
        {"file, random source fails", kRandomFailure,
         [&] {
             // The plaintext path m does not exist, yet kRandomFailure is expected, so the IV is
             // drawn before any file is opened.
             const RandomSource previous = SetRandomSource(FailingSource);
             const int rc = AESGCMEncryptFileRandomIV(m, "", w, k, 256, g, 128);
             SetRandomSource(previous);
             return rc;
         }},
        {"file, missing plaintext", kAESFileFailed, [&] { return AESGCMEncryptFile(m, "", w, k, 256, v, 96, g, 128); }},
        {"file, missing additional data", kAESFileFailed,
         [&] { return AESGCMEncryptFile(f, m, w, k, 256, v, 96, g, 128); }},
        {"file, output folder missing", kAESFileFailed,
         [&] { return AESGCMEncryptFile(f, "", x, k, 256, v, 96, g, 128); }},
        {"file, tag folder missing", kAESFileFailed,
         [&] { return AESGCMEncryptFile(f, "", w, k, 256, v, 96, x, 128); }},
        {"file decrypt, missing tag file", kAESFileFailed,
         [&] { return AESGCMDecryptFile(f, "", p, k, 256, v, 96, m, 128); }},
        {"file decrypt, output folder missing", kAESFileFailed,
         [&] { return AESGCMDecryptFile(f, "", x, k, 256, v, 96, g, 128); }},
        {"file decrypt, missing file before the key size", kAESFileFailed,
         [&] { return AESGCMDecryptFile(m, "", p, k, 100, v, 96, g, 128); }},
        {"100-bit key", kAESKeySize, [&] { return AESGCMEncryptBuffer(d, 40, d, 0, o, k, 100, v, 96, t, 128); }},
        {"text, 100-bit key", kAESKeySize, [&] { return AESGCMDecryptString(d, 10, "", text, k, 100, v, 96, t, 128); }},
        {"file, 100-bit key", kAESKeySize, [&] { return AESGCMDecryptFile(f, "", p, k, 100, v, 96, g, 128); }},
        {"file random IV, 100-bit key", kAESKeySize,
         [&] { return AESGCMEncryptFileRandomIV(f, "", w, k, 100, g, 128); }},
    };
    // Each case is called in turn, and its name is printed with any mismatch.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
    // No decrypted output nor temporary file after the refusals; encryption outputs may exist.
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"file", "short", "tag", "out"}));
}

}  // namespace JUV_TEST_FILE
