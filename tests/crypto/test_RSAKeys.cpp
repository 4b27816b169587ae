/*
 * Tests the TRSAKeyPair and TRSAPubKey objects: size codes, key storage, copying, clearing, wiping
 * on destruction, and key generation with GenRandPrime workers. Size codes 0, 1 and 2 hold keys of
 * 256, 384 and 512 bytes, as the byte counts below show. KeyOf reads a pair back into raw bytes
 * for the Python oracle and ExpectSoundKey, and ExpectPairWorks runs an encrypt, decrypt, sign and
 * verify cycle through the objects. One 2048-bit pair is generated per suite and shared, and a
 * random source that fails off the main thread shows that a worker's failure reaches Generate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "RSATestSupport.h"
#include "crypto/BigInt.h"
#include "crypto/GenRandPrime.h"
#include "crypto/RSAKeyPair.h"
#include "crypto/RSAPubKey.h"
#include "crypto/Random.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace rsatest;

namespace {

// Modulus bytes for a size code, e.g. 256 for code 0.
uint32_t BytesOfCode(uint32_t code) { return RSABitsOfSizeCode(code) / 8; }

KeyBytes KeyOf(const TRSAKeyPair& pair) {
    const uint32_t k = BytesOfCode(pair.GetSizeCode());
    // The exponent always takes 32 bytes, whatever the size.
    KeyBytes key{8 * k, Bytes(k), Bytes(32), Bytes(k)};
    Bytes modulus(k);
    pair.GetPublic(key.n.data(), key.e.data());
    pair.GetPrivate(modulus.data(), key.d.data());
    // Both halves store the modulus, and their copies must agree.
    EXPECT_EQ(modulus, key.n);
    return key;
}

// The pair decrypts what its public half encrypts and its public half verifies what it signs.
void ExpectPairWorks(TRSAKeyPair& pair) {
    const KeyBytes key = KeyOf(pair);
    TRSAPubKey pub(pair.GetSizeCode());
    pub.SetKey(key.n.data(), key.e.data());
    // Seeding with the bit count gives each size its own secret.
    const Bytes secret = juvtest::SeededBytes(32, key.bits);
    Bytes c(key.bits / 8), out(32), s(key.bits / 8);
    uint32_t length = 0;
    pub.Encrypt(secret.data(), 32, "", c.data());
    EXPECT_EQ(pub.GetError(), 0);
    // Capacity 32 exactly fits the 32-byte secret.
    pair.Decrypt(c.data(), "", out.data(), 32, &length);
    EXPECT_EQ(pair.GetError(), 0);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(out, secret);
    pair.Sign(secret.data(), 32, s.data());
    EXPECT_EQ(pair.GetError(), 0);
    // Verify returns its code as well as storing it in the object.
    EXPECT_EQ(pub.Verify(secret.data(), 32, s.data()), 0);
}

class RSAKeys : public ::testing::Test {
protected:
    // One 2048-bit key for the whole suite: generation is the slow part.
    static void SetUpTestSuite() {
        // Code 0, 2048 bits; Generate stores any failure in GetError, which GeneratedKeysAreSound
        // checks first.
        pair_ = std::make_unique<TRSAKeyPair>(0);
        pair_->Generate();
    }
    static void TearDownTestSuite() { pair_.reset(); }

    static std::unique_ptr<TRSAKeyPair> pair_;
};

std::unique_ptr<TRSAKeyPair> RSAKeys::pair_;

// Fails every random draw made off the test's own thread: the worker's prime cannot be built.
std::thread::id gMainThread;
RandomSource gRealSource = nullptr;
bool FailOffMainThread(uint8_t* out, size_t n) {
    // Draws on the main thread go to the saved source; any other thread's draw fails.
    return std::this_thread::get_id() == gMainThread && gRealSource(out, n);
}

}  // namespace

// One key of each size (the 2048-bit one shared), checked through python3-cryptography and GMP.
TEST_F(RSAKeys, GeneratedKeysAreSound) {
    ASSERT_EQ(pair_->GetError(), 0);
    std::vector<std::unique_ptr<TRSAKeyPair>> larger;
    // Codes 1 and 2 give 3072- and 4096-bit pairs, generated here and not shared.
    for (const uint32_t code : {1u, 2u}) {
        larger.push_back(std::make_unique<TRSAKeyPair>(code));
        larger.back()->Generate();
        ASSERT_EQ(larger.back()->GetError(), 0);
    }
    std::vector<TRSAKeyPair*> pairs = {pair_.get(), larger[0].get(), larger[1].get()};
    std::vector<json> requests;
    for (const auto* pair : pairs) {
        const KeyBytes key = KeyOf(*pair);
        // One factors request per pair; answers come back in the same order.
        requests.push_back({{"op", "factors"}, {"n", HexOf(key.n)}, {"e", HexOf(key.e)}, {"d", HexOf(key.d)}});
    }
    const auto answers = AskOracle(requests);
    for (size_t i = 0; i < pairs.size(); ++i) {
        ExpectSoundKey(KeyOf(*pairs[i]), answers[i]);
        ExpectPairWorks(*pairs[i]);
    }
}

TEST(RSAKeyObjects, SizesAndKeyBytes) {
    const Bytes source(512, 0x11), exponent(32, 0x22);
    for (const uint32_t code : {0u, 1u, 2u}) {
        SCOPED_TRACE("size code " + std::to_string(code));
        const uint32_t k = BytesOfCode(code);
        TRSAPubKey pub(code);
        TRSAKeyPair pair(code);
        EXPECT_EQ(pub.GetSizeCode(), code);
        EXPECT_EQ(pair.GetSizeCode(), code);
        Bytes n(512, 0xAA), e(32, 0xAA), d(512, 0xAA);
        pub.GetKey(n.data(), e.data());
        EXPECT_EQ(std::count(n.begin(), n.end(), 0), k) << "a new key is zero, and only k bytes come out";
        EXPECT_EQ(e, Bytes(32, 0));
        pub.SetKey(source.data(), exponent.data());
        pair.SetPublic(source.data(), exponent.data());
        // The same 512-byte source serves as modulus and private exponent; only k bytes of each
        // are kept.
        pair.SetPrivate(source.data(), source.data());
        n.assign(512, 0xAA);
        pub.GetKey(n.data(), e.data());
        EXPECT_EQ(std::count(n.begin(), n.end(), 0x11), k);
        EXPECT_EQ(e, exponent);
        n.assign(512, 0xAA);
        pair.GetPrivate(n.data(), d.data());
        EXPECT_EQ(std::count(n.begin(), n.end(), 0x11), k);
        EXPECT_EQ(std::count(d.begin(), d.end(), 0x11), k);
        EXPECT_EQ(pub.GetError(), 0);
        EXPECT_EQ(pair.GetError(), 0);
    }
    // A shorter size leaves no bytes of the longer key behind.
    TRSAKeyPair pair(2);
    // Code 2 holds 512 bytes of 0x11; shrinking to code 0 and growing back must leave only 256 of
    // them in n and in d.
    pair.SetPublic(source.data(), exponent.data());
    pair.SetPrivate(source.data(), source.data());
    pair.SetSize(0);
    pair.SetSize(2);
    Bytes n(512), d(512);
    pair.GetPrivate(n.data(), d.data());
    EXPECT_EQ(std::count(n.begin(), n.end(), 0x11), 256);
    EXPECT_EQ(std::count(d.begin(), d.end(), 0x11), 256);
    // Codes other than 0, 1, 2 change nothing and report -300.
    TRSAPubKey odd(3);
    EXPECT_EQ(odd.GetSizeCode(), 0u);
    EXPECT_EQ(odd.GetError(), kRSABadSize);
    // The refused 7 keeps code 2.
    pair.SetSize(7);
    EXPECT_EQ(pair.GetSizeCode(), 2u);
    EXPECT_EQ(pair.GetError(), kRSABadSize);
}

TEST(RSAKeyObjects, AssignmentCopiesSizeAndKeyButNotTheError) {
    const Bytes n(512, 0x33), e(32, 0x44);
    TRSAPubKey from(1), to;
    from.SetKey(n.data(), e.data());
    const Bytes s(256, 1);
    // A default key is all zero, so this Verify fails and stores a nonzero error.
    to.Verify(s.data(), 256, s.data());
    const int32_t error = to.GetError();
    ASSERT_NE(error, 0);
    to = from;
    EXPECT_EQ(to.GetSizeCode(), 1u);
    // The assignment keeps to's own error.
    EXPECT_EQ(to.GetError(), error);
    Bytes gotN(512), gotE(32);
    to.GetKey(gotN.data(), gotE.data());
    EXPECT_EQ(std::count(gotN.begin(), gotN.end(), 0x33), 384);
    EXPECT_EQ(gotE, e);
    TRSAPubKey& self = to;
    // Self-assignment keeps the size code.
    to = self;
    EXPECT_EQ(to.GetSizeCode(), 1u);
}

TEST(RSAKeyObjects, ClearZeroesTheKeyAndKeepsTheSize) {
    const Bytes n(512, 0x55), e(32, 0x66);
    TRSAKeyPair pair(1);
    pair.SetPublic(n.data(), e.data());
    pair.SetPrivate(n.data(), n.data());
    // Refused, leaving kRSABadSize for Clear to reset.
    pair.SetSize(9);
    ASSERT_EQ(pair.GetError(), kRSABadSize);
    pair.Clear();
    EXPECT_EQ(pair.GetError(), 0);
    EXPECT_EQ(pair.GetSizeCode(), 1u);
    // Buffers start at 1, so the zeros show Clear wrote them; code 1 gives 384 bytes.
    Bytes gotN(384, 1), gotE(32, 1), gotD(384, 1);
    pair.GetPublic(gotN.data(), gotE.data());
    pair.GetPrivate(gotN.data(), gotD.data());
    EXPECT_EQ(gotN, Bytes(384, 0));
    EXPECT_EQ(gotE, Bytes(32, 0));
    EXPECT_EQ(gotD, Bytes(384, 0));
}

// The released memory of a key object holds none of its key bytes.
TEST(RSAKeyObjects, DestructionWipesTheKey) {
    const Bytes n(512, 0xA5), e(32, 0xA5), d(512, 0x5A);
    // Placement new into a local buffer lets the test read the object's bytes after its destructor
    // has run.
    alignas(TRSAKeyPair) unsigned char pairStorage[sizeof(TRSAKeyPair)];
    auto* pair = ::new (pairStorage) TRSAKeyPair(2);
    pair->SetPublic(n.data(), e.data());
    pair->SetPrivate(n.data(), d.data());
    pair->~TRSAKeyPair();
    // The fill bytes, 0xA5 for n and e and 0x5A for d, must not appear anywhere in the storage.
    EXPECT_EQ(std::count(pairStorage, pairStorage + sizeof pairStorage, 0xA5), 0);
    EXPECT_EQ(std::count(pairStorage, pairStorage + sizeof pairStorage, 0x5A), 0);
    alignas(TRSAPubKey) unsigned char pubStorage[sizeof(TRSAPubKey)];
    auto* pub = new (pubStorage) TRSAPubKey(2);
    pub->SetKey(n.data(), e.data());
    pub->~TRSAPubKey();
    EXPECT_EQ(std::count(pubStorage, pubStorage + sizeof pubStorage, 0xA5), 0);
}

TEST_F(RSAKeys, DecryptWritesOnlyAMessageThatFits) {
    const KeyBytes key = KeyOf(*pair_);
    // Default size code 0, matching pair_'s 2048 bits and the 256-byte ciphertext.
    TRSAPubKey pub;
    pub.SetKey(key.n.data(), key.e.data());
    const Bytes secret = juvtest::SeededBytes(32, 1);
    Bytes c(256);
    pub.Encrypt(secret.data(), 32, "", c.data());
    Bytes out(48, 0xEE);
    uint32_t length = 0;
    // Capacity 31 is one byte short: refused, and all 48 bytes keep 0xEE.
    pair_->Decrypt(c.data(), "", out.data(), 31, &length);
    EXPECT_EQ(pair_->GetError(), kRSADecryptFailed);
    EXPECT_EQ(out, Bytes(48, 0xEE));
    pair_->Decrypt(c.data(), "", out.data(), 32, &length);
    EXPECT_EQ(pair_->GetError(), 0);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 32), secret);
    EXPECT_EQ(Bytes(out.begin() + 32, out.end()), Bytes(16, 0xEE)) << "no terminator, nothing past the message";
}

TEST_F(RSAKeys, UnfilledKeysFailWithTheirCodes) {
    const Bytes m(32, 7), s(256, 9);
    Bytes out(256);
    uint32_t length = 0;
    TRSAPubKey pub;
    // A default key is all zero: encryption reports kBigIntZeroModulus and verification
    // kRSAMessageTooLong, as with the raw functions.
    pub.Encrypt(m.data(), 32, "", out.data());
    EXPECT_EQ(pub.GetError(), kBigIntZeroModulus);
    EXPECT_EQ(pub.Verify(m.data(), 32, s.data()), kRSAMessageTooLong);
    TRSAKeyPair pair;
    pair.Decrypt(s.data(), "", out.data(), 32, &length);
    EXPECT_EQ(pair.GetError(), kBigIntZeroModulus);
    pair.Sign(m.data(), 32, out.data());
    EXPECT_EQ(pair.GetError(), kRSAMessageTooLong);

    // The private half alone: blinding needs the public exponent.
    const KeyBytes key = KeyOf(*pair_);
    // n and d without e.
    pair.SetPrivate(key.n.data(), key.d.data());
    pair.Sign(m.data(), 32, out.data());
    EXPECT_EQ(pair.GetError(), kRSABadExponent);
    pair.SetPublic(key.n.data(), key.e.data());
    pair.Sign(m.data(), 32, out.data());
    EXPECT_EQ(pair.GetError(), 0) << "each operation starts from a clear error";
}

TEST(RSAKeyObjects, WorkerBuildsAProvablePrime) {
    // 256 bits are requested; the checks ask for exactly that many bits and a probable prime under
    // GMP's test with 30 rounds.
    BigInt prime;
    GenRandPrime worker(256, &prime);
    ASSERT_EQ(worker.WaitFor(), 0);
    Mpz v;
    ToMpz(prime, v);
    EXPECT_EQ(mpz_sizeinbase(v, 2), 256u);
    EXPECT_GT(mpz_probab_prime_p(v, 30), 0);
    BigInt unwaited;
    GenRandPrime dropped(128, &unwaited);  // the destructor waits
}

TEST(RSAKeyObjects, AFailedWorkerFailsGeneration) {
    // The worker thread has a different id, so FailOffMainThread fails its draws.
    gMainThread = std::this_thread::get_id();
    // SetRandomSource returns the previous source, restored right after Generate so later tests
    // draw normally.
    gRealSource = SetRandomSource(FailOffMainThread);
    TRSAKeyPair pair;
    pair.Generate();
    SetRandomSource(gRealSource);
    // The worker's random failure reaches the pair as kRandomFailure.
    EXPECT_EQ(pair.GetError(), kRandomFailure);
    Bytes n(256, 1);
    pair.GetPublic(n.data(), nullptr);
    EXPECT_EQ(n, Bytes(256, 0)) << "a failed generation leaves the key as it was";
}

}  // namespace JUV_TEST_FILE
