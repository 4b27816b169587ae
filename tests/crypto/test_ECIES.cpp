// ECIES 255-19 and 511-187 against the independent python reference tests/tools/ecies_oracle.py
// (python3-cryptography for AES-ECB, PKCS#7 and CMAC): the same blob from the same ephemeral seed,
// blobs opened both ways, the tamper and length codes, the output capacity, and points of small or
// mixed order refused both as recipient keys and as ephemeral keys; ECIES 255-19 also with the fast
// paths turned off.
#include "crypto/ECIES.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/AES.h"
#include "crypto/CMAC.h"
#include "crypto/CpuFeatures.h"
#include "crypto/Random.h"
#include "support/SignatureCases.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::FixedRandom;
using juvtest::Hex;
using juvtest::NonNull;
using juvtest::SeededBytes;

namespace {

struct Scheme {
    const char* name;  // the curve's name for the oracle
    uint32_t key, overhead;
    int shortBlob, nullPointer, tooSmall, badPoint, noRoot;
    uint32_t (*blobLength)(uint32_t);
    int (*generate)(uint8_t*, uint8_t*);
    int (*encrypt)(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, uint32_t*);
    int (*encryptAlt)(const char*, const uint8_t*, uint8_t*, uint32_t*);
    int (*decrypt)(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, uint32_t, uint32_t*);
    int (*decryptAlt)(const uint8_t*, uint32_t, const uint8_t*, uint8_t*, uint32_t);
    int (*encryptFile)(const char*, const uint8_t*, const char*);
    int (*decryptFile)(const char*, const uint8_t*, const char*);
    bool portable = false;  // the fast paths turned off
};

const Scheme k25519 = {"ed25519",
                       32,
                       48,
                       -700,
                       -701,
                       -705,
                       -704,
                       -407,
                       ECIES25519BlobLength,
                       ECIES25519_GenerateEphemeralKey,
                       ECIES25519_Encrypt,
                       ECIES25519_EncryptAlt,
                       ECIES25519_Decrypt,
                       ECIES25519_DecryptAlt,
                       ECIES25519_EncryptFile,
                       ECIES25519_DecryptFile};
const Scheme k511187 = {"ed511187",
                        64,
                        80,
                        -800,
                        -801,
                        -805,
                        -804,
                        -907,
                        ECIES511187BlobLength,
                        ECIES511187_GenerateEphemeralKey,
                        ECIES511187_Encrypt,
                        ECIES511187_EncryptAlt,
                        ECIES511187_Decrypt,
                        ECIES511187_DecryptAlt,
                        ECIES511187_EncryptFile,
                        ECIES511187_DecryptFile};
const Scheme k25519Portable = [] {
    Scheme s = k25519;
    s.portable = true;
    return s;
}();

std::string Arg(const Bytes& b) { return b.empty() ? "-" : Hex(b); }
Bytes FromAnswer(const std::string& a) { return a == "-" ? Bytes{} : juvtest::FromHex(a); }

std::vector<std::string> AskPython(const std::vector<std::string>& commands) {
    return juvtest::AskOracle("tools/ecies_oracle.py", commands);
}

std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

class ECIES : public ::testing::TestWithParam<Scheme> {
protected:
    void SetUp() override { ForcePortableCrypto(s.portable); }
    void TearDown() override { ForcePortableCrypto(false); }

    const Scheme& s = GetParam();
    const Bytes seed = SeededBytes(s.key, 1);
    const Bytes publicKey = PublicOf(seed);

    Bytes PublicOf(const Bytes& privateKey) const {
        FixedRandom source(privateKey);
        Bytes pub(s.key), priv(s.key);
        EXPECT_EQ(s.generate(pub.data(), priv.data()), 0);
        return pub;
    }

    // The blob of message for key, from the ephemeral seed when one is given; the output is exactly
    // as long as the blob must be.
    Bytes Seal(const Bytes& message, const Bytes& key, const Bytes& ephemeral = {}) const {
        std::optional<FixedRandom> source;
        if (!ephemeral.empty()) source.emplace(ephemeral);
        const auto m = static_cast<uint32_t>(message.size());
        Bytes blob(s.blobLength(m));
        uint32_t written = 0;
        EXPECT_EQ(s.encrypt(NonNull(message), m, key.data(), blob.data(), &written), 0);
        EXPECT_EQ(written, blob.size());
        return blob;
    }

    int SealCode(const Bytes& key) const {
        Bytes blob(s.blobLength(32));
        uint32_t written = 0;
        return s.encrypt(Bytes(32, 7).data(), 32, key.data(), blob.data(), &written);
    }

    // The code of a decryption into a heap block of exactly capacity bytes (filled with 0xAA, never
    // null); plain receives them, cut to the written length on success.
    int Open(const Bytes& blob, uint32_t capacity, Bytes& plain, const Bytes* key = nullptr) const {
        const auto out = std::make_unique<uint8_t[]>(capacity);
        std::fill_n(out.get(), capacity, 0xAA);
        uint32_t length = 0xFFFFFFFF;
        const int rc = s.decrypt(NonNull(blob), static_cast<uint32_t>(blob.size()), (key ? *key : seed).data(),
                                 out.get(), capacity, &length);
        plain.assign(out.get(), out.get() + (rc == 0 ? length : capacity));
        return rc;
    }

    int OpenCode(const Bytes& blob, const Bytes* key = nullptr) const {
        Bytes plain;
        return Open(blob, static_cast<uint32_t>(blob.size()), plain, key);
    }
};

// Our blob from an ephemeral seed equals the reference's byte for byte, and ours opens the reference's.
TEST_P(ECIES, SameBlobsAsThePythonReference) {
    const std::vector<size_t> lengths = {0, 1, 15, 16, 17, 32, 33, 100};
    std::vector<std::string> commands = {std::string("public ") + s.name + " " + Hex(seed)};
    std::vector<Bytes> messages, ephemerals;
    for (size_t n : lengths) {
        messages.push_back(SeededBytes(n, 10 + n));
        ephemerals.push_back(SeededBytes(s.key, 100 + n));
        commands.push_back(std::string("encrypt ") + s.name + " " + Hex(publicKey) + " " + Hex(ephemerals.back()) +
                           " " + Arg(messages.back()));
    }
    const auto answers = AskPython(commands);
    EXPECT_EQ(FromAnswer(answers[0]), publicKey);
    for (size_t i = 0; i < lengths.size(); ++i) {
        SCOPED_TRACE(lengths[i]);
        const Bytes theirs = FromAnswer(answers[i + 1]);
        EXPECT_EQ(Hex(Seal(messages[i], publicKey, ephemerals[i])), Hex(theirs));
        EXPECT_EQ(theirs.size(), (lengths[i] & ~size_t{15}) + 16 + s.overhead);
        Bytes plain;
        ASSERT_EQ(Open(theirs, static_cast<uint32_t>(lengths[i]), plain), 0);
        EXPECT_EQ(plain, messages[i]);
    }
    // The wrapped container key and the empty plaintext.
    EXPECT_EQ(s.blobLength(32), s.key == 32 ? 96u : 128u);
    EXPECT_EQ(s.blobLength(0), s.key == 32 ? 64u : 96u);
}

// Fresh ephemeral keys: two blobs of one message differ and the reference opens both.
TEST_P(ECIES, PythonOpensOurBlobs) {
    const std::vector<Bytes> messages = {Bytes{}, SeededBytes(32, 2), SeededBytes(32, 2), SeededBytes(1000, 3)};
    std::vector<Bytes> blobs;
    std::vector<std::string> commands;
    for (const auto& m : messages) {
        blobs.push_back(Seal(m, publicKey));
        commands.push_back(std::string("decrypt ") + s.name + " " + Hex(seed) + " " + Hex(blobs.back()));
    }
    EXPECT_NE(blobs[1], blobs[2]);
    const auto answers = AskPython(commands);
    for (size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(FromAnswer(answers[i]), messages[i]) << i;
}

TEST_P(ECIES, TamperAndLengthCodes) {
    const Bytes blob = Seal(SeededBytes(32, 4), publicKey);
    const Bytes empty = Seal({}, publicKey);
    const Bytes otherSeed = SeededBytes(s.key, 5);
    Bytes noRoot = blob;
    // y = 2 in the word order has no x on either curve.
    std::fill(noRoot.begin(), noRoot.begin() + s.key, 0);
    noRoot[1] = 2;
    auto changed = [](Bytes b, size_t at) {
        b[at] ^= 0x01;
        return b;
    };
    struct Case {
        const char* name;
        Bytes blob;
        int expected;
    };
    const std::vector<Case> cases = {
        {"valid", blob, 0},
        {"empty plaintext", empty, 0},
        {"no byte", {}, s.shortBlob},
        {"one byte short of a block", Bytes(empty.begin(), empty.end() - 1), s.shortBlob},
        {"one byte past a block", juvtest::Concat(empty, {0}), kAESCipherLength},
        {"a block past the tag", juvtest::Concat(blob, Bytes(16, 0)), kAESMacMismatch},
        {"first ciphertext byte", changed(blob, s.key), kAESMacMismatch},
        {"last ciphertext byte", changed(blob, blob.size() - 17), kAESMacMismatch},
        {"first tag byte", changed(blob, blob.size() - 16), kAESMacMismatch},
        {"last tag byte", changed(blob, blob.size() - 1), kAESMacMismatch},
        {"ephemeral key without a point", noRoot, s.noRoot},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenCode(c.blob), c.expected) << c.name;
    EXPECT_EQ(OpenCode(blob, &otherSeed), kAESMacMismatch) << "another recipient";

    // Any one changed bit of the ephemeral key gives another point, no point, or one of the wrong order.
    const std::set<int> ephemeralCodes = {kAESMacMismatch, s.badPoint, s.noRoot, s.key == 32 ? -404 : -904, -912};
    for (size_t at = 0; at < s.key; ++at) EXPECT_EQ(ephemeralCodes.count(OpenCode(changed(blob, at))), 1u) << at;

    Bytes out(blob.size());
    uint32_t length = 0;
    EXPECT_EQ(s.decrypt(nullptr, 96, seed.data(), out.data(), 96, &length), s.nullPointer);
    EXPECT_EQ(s.decrypt(blob.data(), 96, nullptr, out.data(), 96, &length), s.nullPointer);
    EXPECT_EQ(s.decrypt(blob.data(), 96, seed.data(), nullptr, 96, &length), s.nullPointer);
    EXPECT_EQ(s.decrypt(blob.data(), 96, seed.data(), out.data(), 96, nullptr), s.nullPointer);
    const Bytes m(16, 1);
    EXPECT_EQ(s.encrypt(nullptr, 16, publicKey.data(), out.data(), &length), s.nullPointer);
    EXPECT_EQ(s.encrypt(m.data(), 16, nullptr, out.data(), &length), s.nullPointer);
    EXPECT_EQ(s.encrypt(m.data(), 16, publicKey.data(), nullptr, &length), s.nullPointer);
    EXPECT_EQ(s.encrypt(m.data(), 16, publicKey.data(), out.data(), nullptr), s.nullPointer);
    EXPECT_EQ(s.encrypt(m.data(), 0xFFFFFFFF - s.overhead - 15, publicKey.data(), out.data(), &length),
              s.key == 32 ? -702 : -802);

    FixedRandom failing({}, true);
    EXPECT_EQ(s.encrypt(m.data(), 16, publicKey.data(), out.data(), &length), kRandomFailure);
}

// An authentic blob whose last plaintext byte is no pad count: only the last byte is read, as the
// AES buffers do, so 16 leaves nothing and 17 is refused.
TEST_P(ECIES, PadCountOfAnAuthenticBlob) {
    const Bytes ephemeral = SeededBytes(s.key, 6);
    Bytes block(16, 0x10), bad(16, 0x11);
    const auto answers = AskPython(
        {std::string("encryptraw ") + s.name + " " + Hex(publicKey) + " " + Hex(ephemeral) + " " + Hex(block),
         std::string("encryptraw ") + s.name + " " + Hex(publicKey) + " " + Hex(ephemeral) + " " + Hex(bad)});
    Bytes plain;
    EXPECT_EQ(Open(FromAnswer(answers[0]), 16, plain), 0);
    EXPECT_TRUE(plain.empty());
    EXPECT_EQ(OpenCode(FromAnswer(answers[1])), kAESBadPadding);
}

// A valid blob whose plaintext does not fit is refused and nothing is written; the buffers are exactly
// the capacity long, so a write past them stops the sanitizer.
TEST_P(ECIES, PlaintextMustFitTheCapacity) {
    const Bytes message = SeededBytes(32, 7);
    const Bytes blob = Seal(message, publicKey);
    Bytes plain;
    for (uint32_t capacity : {0u, 1u, 31u}) {
        EXPECT_EQ(Open(blob, capacity, plain), s.tooSmall) << capacity;
        EXPECT_EQ(plain, Bytes(capacity, 0xAA));
    }
    for (uint32_t capacity : {32u, 47u, 48u, 100u}) {
        EXPECT_EQ(Open(blob, capacity, plain), 0) << capacity;
        EXPECT_EQ(plain, message);
    }
    Bytes wrongTag = blob;
    wrongTag.back() ^= 1;
    EXPECT_EQ(Open(wrongTag, 48, plain), kAESMacMismatch);
    EXPECT_EQ(plain, Bytes(48, 0xAA));

    Bytes exact(32), tooShort(31);
    EXPECT_EQ(s.decryptAlt(blob.data(), static_cast<uint32_t>(blob.size()), seed.data(), exact.data(), 32), 0);
    EXPECT_EQ(exact, message);
    EXPECT_EQ(s.decryptAlt(blob.data(), static_cast<uint32_t>(blob.size()), seed.data(), tooShort.data(), 31),
              s.tooSmall);
}

// A decryption that multiplied any point by the secret scalar would accept the reference's forged
// blobs: keyed with the neutral point, a point of small order, or an honest point plus a torsion part.
// Each is refused before the tag, and no such point is taken as a recipient key either.
TEST_P(ECIES, PointsOfSmallOrMixedOrderAreRefused) {
    const Bytes honest = PublicOf(SeededBytes(s.key, 8));
    const std::string torsion = std::string("torsion ") + s.name;
    const auto lists = AskPython({torsion, torsion + " " + Hex(honest)});
    const auto small = Split(lists[0]), mixed = Split(lists[1]);
    ASSERT_EQ(small.size(), 8u);
    ASSERT_EQ(mixed.size(), 8u);
    const Bytes message = SeededBytes(32, 9);
    std::vector<std::string> commands;
    for (const auto* list : {&small, &mixed})
        for (const auto& point : *list)
            commands.push_back(std::string("forge ") + s.name + " " + Hex(seed) + " " + point + " " + Hex(message));
    const auto forged = AskPython(commands);
    for (size_t j = 0; j < 8; ++j) {
        SCOPED_TRACE(j);
        // j T of order 4 has y = 0, which no key decodes to.
        const int smallCode = j % 4 == 2 ? -912 : s.badPoint;
        EXPECT_EQ(OpenCode(FromAnswer(forged[j])), smallCode);
        EXPECT_EQ(SealCode(FromAnswer(small[j])), smallCode);
        // j = 0 is the honest point itself: the forging is sound.
        Bytes plain;
        EXPECT_EQ(Open(FromAnswer(forged[8 + j]), 32, plain), j == 0 ? 0 : s.badPoint);
        EXPECT_EQ(SealCode(FromAnswer(mixed[j])), j == 0 ? 0 : s.badPoint);
        if (j == 0) {
            EXPECT_EQ(plain, message);
        }
    }
}

TEST_P(ECIES, TextFormMatchesTheBufferForm) {
    const Bytes ephemeral = SeededBytes(s.key, 10);
    const char* text = "the container key";
    const Bytes bytes = juvtest::AsBytes(text);
    Bytes blob(s.blobLength(static_cast<uint32_t>(bytes.size())));
    uint32_t written = 0;
    {
        FixedRandom source(ephemeral);
        ASSERT_EQ(s.encryptAlt(text, publicKey.data(), blob.data(), &written), 0);
    }
    EXPECT_EQ(written, blob.size());
    EXPECT_EQ(Hex(blob), Hex(Seal(bytes, publicKey, ephemeral)));
    EXPECT_EQ(s.encryptAlt(nullptr, publicKey.data(), blob.data(), &written), s.nullPointer);
}

TEST_P(ECIES, Files) {
    juvtest::TempDir dir;
    const std::string plainPath = dir.file("plain"), blobPath = dir.file("blob"), outPath = dir.file("out");
    for (size_t n : {size_t{0}, size_t{1000}}) {
        const Bytes message = SeededBytes(n, 11);
        juvtest::WriteFile(plainPath, message);
        ASSERT_EQ(s.encryptFile(plainPath.c_str(), publicKey.data(), blobPath.c_str()), 0);
        const Bytes blob = juvtest::ReadFile(blobPath);
        EXPECT_EQ(blob.size(), s.blobLength(static_cast<uint32_t>(n)));
        Bytes plain;
        ASSERT_EQ(Open(blob, static_cast<uint32_t>(n), plain), 0);
        EXPECT_EQ(plain, message);
        ASSERT_EQ(s.decryptFile(blobPath.c_str(), seed.data(), outPath.c_str()), 0);
        EXPECT_TRUE(juvtest::SameBytes(juvtest::ReadFile(outPath), message));
        EXPECT_EQ(juvtest::FileMode(outPath), 0600u);
    }

    // A blob that fails leaves the output as it was.
    Bytes damaged = juvtest::ReadFile(blobPath);
    damaged[s.key] ^= 1;
    juvtest::WriteFile(blobPath, damaged);
    juvtest::WriteFile(outPath, {1, 2, 3});
    EXPECT_EQ(s.decryptFile(blobPath.c_str(), seed.data(), outPath.c_str()), kAESMacMismatch);
    juvtest::WriteFile(blobPath, Bytes(s.overhead + 17, 0));
    EXPECT_EQ(s.decryptFile(blobPath.c_str(), seed.data(), outPath.c_str()), kAESCipherLength);
    EXPECT_EQ(juvtest::ReadFile(outPath), (Bytes{1, 2, 3}));

    const std::string missing = dir.file("missing"), noFolder = dir.file("none/out");
    EXPECT_EQ(s.encryptFile(missing.c_str(), publicKey.data(), blobPath.c_str()), kAESFileFailed);
    EXPECT_EQ(s.encryptFile(plainPath.c_str(), publicKey.data(), noFolder.c_str()), kAESFileFailed);
    EXPECT_EQ(s.decryptFile(missing.c_str(), seed.data(), outPath.c_str()), kAESFileFailed);
    EXPECT_EQ(s.encryptFile(nullptr, publicKey.data(), blobPath.c_str()), s.nullPointer);
    EXPECT_EQ(s.decryptFile(blobPath.c_str(), seed.data(), nullptr), s.nullPointer);
}

INSTANTIATE_TEST_SUITE_P(Curves, ECIES, ::testing::Values(k25519, k25519Portable, k511187), [](const auto& test) {
    return std::string(test.param.key == 32 ? "Ed25519" : "Ed511187") + (test.param.portable ? "Portable" : "");
});

}  // namespace

}  // namespace JUV_TEST_FILE
