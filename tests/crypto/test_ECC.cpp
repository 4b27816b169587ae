// The Edwards-curve key objects: generation, signing and key wrapping on both curves, the signature
// fixtures through keys set from bytes, SameKey and Assign, the codes of an unknown curve and of an
// unset seed, and the wiping of the keys on destruction.
#include "crypto/ECCKeyPair.h"
#include "crypto/ECCPublicKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>

#include "support/SignatureCases.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::SeededBytes;

namespace {

// One row per supported curve: its number, the key length in bytes, the codes expected for a bad
// signature and for a too small unwrap buffer, and the file of signature fixtures.
struct Curve {
    int32_t number;
    uint32_t key;
    int invalidSignature, tooSmall;
    const char* fixtures;
};

// Curve 0 uses 32-byte keys and curve 1 64-byte keys; signatures are always twice the key length.
const Curve kCurves[] = {{0, 32, -408, -705, "vectors/edwards/ed25519_words.txt"},
                         {1, 64, -908, -805, "vectors/edwards/ed511187.txt"}};

const Bytes kMessage = juvtest::AsBytes("the digest of a certificate.....");  // 32 bytes

// SetKey reads the curve's key length from bytes, so the vector must hold at least that many.
std::unique_ptr<TECCPublicKey> PublicKey(int32_t curve, const Bytes& bytes) {
    auto key = std::make_unique<TECCPublicKey>(curve);
    key->SetKey(bytes.data());
    return key;
}

// The caller chooses length; GetPublicKey writes the curve's key length into it.
Bytes PublicBytes(const TECCKeyPair& pair, uint32_t length) {
    Bytes out(length);
    pair.GetPublicKey(out.data());
    return out;
}

TEST(ECCKeys, GenerateSignVerifyWrapAndUnwrap) {
    for (const auto& c : kCurves) {
        SCOPED_TRACE(c.number);
        TECCKeyPair pair(c.number);
        ASSERT_EQ(pair.GenerateKeys(), 0);
        // Exactly the key length is copied out.
        Bytes publicKey(c.key + 1, 0xEE), seed(c.key + 1, 0xEE);
        pair.GetPublicKey(publicKey.data());
        pair.GetPrivateKey(seed.data());
        EXPECT_EQ(publicKey.back(), 0xEE);
        EXPECT_EQ(seed.back(), 0xEE);
        publicKey.pop_back();
        seed.pop_back();
        // A generated seed must not be all zeros.
        EXPECT_NE(seed, Bytes(c.key, 0));

        const auto key = PublicKey(c.number, publicKey);
        Bytes signature(2 * c.key), message = kMessage;
        ASSERT_EQ(pair.Sign(message.data(), 32, signature.data()), 0);
        EXPECT_EQ(key->Verify(message.data(), 32, signature.data()), 0);
        // Flipping the lowest bit of the last message byte must make the signature fail with the
        // curve's own code, which GetError then keeps.
        message[31] ^= 1;
        EXPECT_EQ(key->Verify(message.data(), 32, signature.data()), c.invalidSignature);
        EXPECT_EQ(key->GetError(), c.invalidSignature);

        const Bytes containerKey = SeededBytes(32, 1);
        // Wrapping the 32-byte container key gives 96 bytes on the 32-byte curve and 128 on the
        // 64-byte one, and Encrypt must report exactly that length.
        Bytes blob(c.key == 32 ? 96 : 128), out(32);
        uint32_t written = 0, length = 0;
        ASSERT_EQ(key->Encrypt(containerKey.data(), 32, blob.data(), &written), 0);
        EXPECT_EQ(written, blob.size());
        EXPECT_EQ(key->GetError(), 0);
        ASSERT_EQ(pair.Decrypt(blob.data(), written, out.data(), 32, &length), 0);
        EXPECT_EQ(length, 32u);
        EXPECT_EQ(out, containerKey);

        // Failures stay in the error through the getters and setters, and the next operation clears it.
        EXPECT_EQ(pair.Decrypt(blob.data(), written, out.data(), 31, &length), c.tooSmall);
        // Neither the getter nor the setter resets the error left by the failed Decrypt.
        pair.GetPublicKey(publicKey.data());
        pair.SetPublicKey(publicKey.data());
        EXPECT_EQ(pair.GetError(), c.tooSmall);
        EXPECT_EQ(pair.Decrypt(blob.data(), written, out.data(), 32, &length), 0);
        EXPECT_EQ(pair.GetError(), 0);
    }
}

// Keys filled from bytes, as the key-pair and certificate readers fill them, give the fixtures' signatures.
TEST(ECCKeys, KeysSetFromBytesSignTheFixtures) {
    for (const auto& c : kCurves) {
        SCOPED_TRACE(c.number);
        // Case 4 of the fixture file supplies key, seed, message and expected signature.
        const auto fixture = juvtest::ReadSignatureCases(c.fixtures)[4];
        // Default construction followed by SetCurve, then the two keys set separately, mirrors how
        // the readers fill a pair.
        TECCKeyPair pair;
        pair.SetCurve(c.number);
        pair.SetPublicKey(fixture.publicKey.data());
        pair.SetPrivateKey(fixture.seed.data());
        Bytes signature(2 * c.key);
        ASSERT_EQ(pair.Sign(fixture.message.data(), static_cast<uint32_t>(fixture.message.size()), signature.data()),
                  0);
        // Signing the fixture message must reproduce its signature byte for byte, which needs
        // signing to be deterministic for a given seed and message.
        EXPECT_EQ(signature, fixture.signature);
        TECCPublicKey key;
        key.SetCurve(c.number);
        key.SetKey(fixture.publicKey.data());
        EXPECT_EQ(
            key.Verify(fixture.message.data(), static_cast<uint32_t>(fixture.message.size()), fixture.signature.data()),
            0);
    }
}

TEST(ECCKeys, FailedGenerationKeepsTheKeys) {
    TECCKeyPair pair(1);
    ASSERT_EQ(pair.GenerateKeys(), 0);
    Bytes before(64), after(64);
    pair.GetPrivateKey(before.data());
    {
        // The failing random source lives only inside this block, so the later GetPrivateKey and
        // GetError run with normal randomness.
        juvtest::FixedRandom failing({}, true);
        EXPECT_EQ(pair.GenerateKeys(), kRandomFailure);
    }
    pair.GetPrivateKey(after.data());
    // The failed generation must leave the earlier seed in place.
    EXPECT_EQ(after, before);
    EXPECT_EQ(pair.GetError(), kRandomFailure);
}

TEST(ECCKeys, SameKey) {
    // a64 is a32 followed by 32 zero bytes, so on curve 0 it is the same key as a32.
    const Bytes a32 = SeededBytes(32, 2), a64 = juvtest::Concat(a32, Bytes(32, 0)), b64 = SeededBytes(64, 3);
    Bytes a32Changed = a32, b64Changed = b64;
    a32Changed[31] ^= 1;
    b64Changed[63] ^= 1;
    struct Case {
        const char* name;
        int32_t curveA;
        Bytes keyA;
        int32_t curveB;
        Bytes keyB;
        int expected;
    };
    const std::vector<Case> cases = {
        {"same 32 bytes", 0, a32, 0, a32, 1},
        {"last of 32 bytes differs", 0, a32, 0, a32Changed, 0},
        {"curve 0 and curve 1 with the same bytes", 0, a64, 1, a64, 0},
        {"same 64 bytes", 1, b64, 1, b64, 1},
        {"last of 64 bytes differs", 1, b64, 1, b64Changed, 0},
        {"beyond the key length", 0, b64, 0, juvtest::Concat(Bytes(b64.begin(), b64.begin() + 32), Bytes(32, 9)), 1},
        {"no curve", 5, b64, 5, b64, 0},
    };
    for (const auto& c : cases) {
        const auto x = PublicKey(c.curveA, c.keyA), y = PublicKey(c.curveB, c.keyB);
        EXPECT_EQ(x->SameKey(*y), c.expected) << c.name;
        EXPECT_EQ(y->SameKey(*x), c.expected) << c.name;
        EXPECT_EQ(x->SameKey(*x), 1) << c.name;
    }
    // Leaving a curve for a shorter one drops the bytes beyond its length.
    const auto longKey = PublicKey(1, b64), shortKey = PublicKey(0, b64);
    longKey->SetCurve(0);
    EXPECT_EQ(longKey->SameKey(*shortKey), 1);
}

TEST(ECCKeys, Assign) {
    TECCKeyPair pair(1);
    ASSERT_EQ(pair.GenerateKeys(), 0);
    Bytes signature(128);
    ASSERT_EQ(pair.Sign(kMessage.data(), 32, signature.data()), 0);
    const auto source = PublicKey(1, PublicBytes(pair, 64));

    TECCPublicKey target(0);
    // Assign returns the target itself and takes over the source's curve along with its key.
    EXPECT_EQ(&target.Assign(*source), &target);
    EXPECT_EQ(target.GetCurve(), 1);
    EXPECT_EQ(target.SameKey(*source), 1);
    EXPECT_EQ(target.Verify(kMessage.data(), 32, signature.data()), 0);

    // Assigning a key to itself must keep its bytes.
    target.Assign(target);
    EXPECT_EQ(target.SameKey(*source), 1);

    // A shorter key leaves zeros behind it.
    target.Assign(*PublicKey(0, Bytes(32, 0x5A)));
    // After taking a 32-byte key from curve 0 the target's old bytes 32 to 63 are gone, so moving
    // to curve 1 shows zeros there.
    target.SetCurve(1);
    Bytes out(64);
    target.GetKey(out.data());
    EXPECT_EQ(out, juvtest::Concat(Bytes(32, 0x5A), Bytes(32, 0)));
}

// No key length, nothing copied, and every operation fails with -914; a verification is never valid.
TEST(ECCKeys, UnknownCurve) {
    TECCKeyPair real(0);
    ASSERT_EQ(real.GenerateKeys(), 0);
    Bytes signature(64), blob(96), out(32);
    ASSERT_EQ(real.Sign(kMessage.data(), 32, signature.data()), 0);
    const Bytes realKey = PublicBytes(real, 32);
    uint32_t length = 0;
    // Curves just past the known ones, negative and far out are all treated alike.
    for (int32_t curve : {2, -1, 100}) {
        SCOPED_TRACE(curve);
        TECCKeyPair pair(curve);
        // The constructor itself already records the unknown-curve code.
        EXPECT_EQ(pair.GetError(), kECCUnknownCurve);
        EXPECT_EQ(pair.GenerateKeys(), kECCUnknownCurve);
        EXPECT_EQ(pair.Sign(kMessage.data(), 32, signature.data()), kECCUnknownCurve);
        EXPECT_EQ(pair.Decrypt(blob.data(), 96, out.data(), 32, &length), kECCUnknownCurve);
        Bytes guard(64, 0xEE);
        // With no key length, SetPrivateKey stores nothing and GetPrivateKey writes nothing, so
        // the guard stays 0xEE.
        pair.SetPrivateKey(realKey.data());
        pair.GetPrivateKey(guard.data());
        EXPECT_EQ(guard, Bytes(64, 0xEE));

        TECCPublicKey key(0);
        key.SetKey(realKey.data());
        // The key starts with real bytes on curve 0; after switching to an unknown curve GetKey
        // writes nothing, so those bytes are no longer handed out.
        key.SetCurve(curve);
        EXPECT_EQ(key.GetError(), kECCUnknownCurve);
        EXPECT_EQ(key.Verify(kMessage.data(), 32, signature.data()), kECCUnknownCurve);
        EXPECT_EQ(key.Encrypt(kMessage.data(), 32, blob.data(), &length), kECCUnknownCurve);
        key.GetKey(guard.data());
        EXPECT_EQ(guard, Bytes(64, 0xEE));
    }
}

// A public key never set verifies nothing and takes no wrapped key.
TEST(ECCKeys, UnsetPublicKey) {
    for (const auto& c : kCurves) {
        SCOPED_TRACE(c.number);
        TECCPublicKey key(c.number);
        Bytes zeros(2 * c.key, 0), neutralR(2 * c.key, 0), blob(c.key == 32 ? 96 : 128);
        neutralR[c.key + 1] = 1;  // S = 0 and R the neutral point
        uint32_t written = 0;
        // A never-set key must reject both an all-zero signature and the neutral-point signature,
        // and refuse to wrap.
        EXPECT_NE(key.Verify(kMessage.data(), 32, zeros.data()), 0);
        EXPECT_NE(key.Verify(kMessage.data(), 32, neutralR.data()), 0);
        EXPECT_NE(key.Encrypt(kMessage.data(), 32, blob.data(), &written), 0);
    }
}

// A seed that was never generated or set, or was cleared, neither signs nor unwraps.
TEST(ECCKeys, UnsetSeed) {
    for (const auto& c : kCurves) {
        SCOPED_TRACE(c.number);
        TECCKeyPair owner(c.number);
        ASSERT_EQ(owner.GenerateKeys(), 0);
        const Bytes publicKey = PublicBytes(owner, c.key);
        Bytes blob(c.key == 32 ? 96 : 128), out(32), signature(2 * c.key);
        uint32_t written = 0, length = 0;
        ASSERT_EQ(PublicKey(c.number, publicKey)->Encrypt(kMessage.data(), 32, blob.data(), &written), 0);

        TECCKeyPair fresh(c.number);
        fresh.SetPublicKey(publicKey.data());
        // A pair given only a public key has no seed, so signing and unwrapping report
        // kECCNoPrivateKey.
        EXPECT_EQ(fresh.Sign(kMessage.data(), 32, signature.data()), kECCNoPrivateKey);
        EXPECT_EQ(fresh.Decrypt(blob.data(), written, out.data(), 32, &length), kECCNoPrivateKey);
        EXPECT_EQ(owner.Decrypt(blob.data(), written, out.data(), 32, &length), 0);
        // Clear removes the seed that just unwrapped the blob, so both operations then fail the
        // same way.
        owner.Clear();
        EXPECT_EQ(owner.Decrypt(blob.data(), written, out.data(), 32, &length), kECCNoPrivateKey);
        EXPECT_EQ(owner.Sign(kMessage.data(), 32, signature.data()), kECCNoPrivateKey);
    }
}

// Whether the storage of a key object still holds the first bytes of a key once the object is
// destroyed (it must hold them while the object lives).
template <class Key>
bool KeyBytesLeftBehind(int32_t curve, const std::function<void(Key&, Bytes&)>& fill) {
    // Placement new into a local buffer lets the test search the object's bytes after the
    // destructor runs; the storage is on the stack, so nothing is freed.
    alignas(Key) unsigned char storage[sizeof(Key)];
    Key* key = ::new (storage) Key(curve);
    Bytes secret(64);
    fill(*key, secret);
    // The first eight bytes of the key are the pattern searched for.
    const Bytes head(secret.begin(), secret.begin() + 8);
    auto holds = [&] {
        return std::search(storage, storage + sizeof storage, head.begin(), head.end()) != storage + sizeof storage;
    };
    // The bytes must be found while the object lives; otherwise a false result after destruction
    // would prove nothing.
    EXPECT_TRUE(holds());
    key->~Key();
    return holds();
}

TEST(ECCKeys, DestructionWipesTheKeys) {
    // Curve 1 is used throughout, so the seed, the public key and the set key are each 64 bytes.
    EXPECT_FALSE(KeyBytesLeftBehind<TECCKeyPair>(1, [](TECCKeyPair& pair, Bytes& seed) {
        ASSERT_EQ(pair.GenerateKeys(), 0);
        pair.GetPrivateKey(seed.data());
    }));
    EXPECT_FALSE(KeyBytesLeftBehind<TECCKeyPair>(1, [](TECCKeyPair& pair, Bytes& publicKey) {
        ASSERT_EQ(pair.GenerateKeys(), 0);
        pair.GetPublicKey(publicKey.data());
    }));
    EXPECT_FALSE(KeyBytesLeftBehind<TECCPublicKey>(1, [](TECCPublicKey& key, Bytes& bytes) {
        bytes = SeededBytes(64, 4);
        key.SetKey(bytes.data());
    }));
}

}  // namespace

}  // namespace JUV_TEST_FILE
