/*
 * Checks the secret-handling helpers: at compile time that key-holding types cannot be copied, and
 * at run time that constant-time comparison catches any single flipped bit, that wiping zeroes a
 * buffer directly or when a WipeOnExit guard leaves scope, and that forcing the portable path
 * reports no CPU instructions.
 */
#include "crypto/CpuFeatures.h"
#include "crypto/SecureMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "crypto/AES.h"
#include "crypto/AESClass.h"
#include "crypto/ECCKeyPair.h"
#include "crypto/GHASH.h"
#include "crypto/Keccak.h"
#include "crypto/RSAKeyPair.h"
#include "crypto/SHA2.h"

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

// The objects that wipe a secret when they go are never copied: a copy would be one more to wipe.
template <class... T>
constexpr bool kNoneCopyable = ((!std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T>)&&...);
static_assert(kNoneCopyable<AESKeySchedule, TAESEncryption, GHASHKey, KeccakState, SHA256Context, SHA512Context,
                            HMACSHA256Context, HMACSHA512Context, TECCKeyPair, TRSAKeyPair, WipeOnExit<uint8_t[16]>>);

}  // namespace

TEST(SecureMemory, ConstantTimeEqualFindsADifferenceAtAnyPosition) {
    uint8_t a[64], b[64];
    for (int i = 0; i < 64; ++i) a[i] = b[i] = static_cast<uint8_t>(i * 7);
    EXPECT_TRUE(ConstantTimeEqual(a, b, sizeof a));
    // A length of zero compares nothing, so it counts as equal.
    EXPECT_TRUE(ConstantTimeEqual(a, b, 0));
    for (size_t pos = 0; pos < sizeof a; ++pos) {
        // The shift runs the bit through 1, 2, … 128, and the cast wraps the next shift to 0,
        // ending after eight flips.
        for (uint8_t bit = 1; bit != 0; bit = static_cast<uint8_t>(bit << 1)) {
            b[pos] ^= bit;
            EXPECT_FALSE(ConstantTimeEqual(a, b, sizeof a)) << pos;
            // Flipping the bit back restores equality, so each failure comes from one bit alone.
            b[pos] ^= bit;
        }
    }
}

TEST(SecureMemory, WipeZeroesAndWipeOnExitClearsALocal) {
    uint8_t key[32];
    std::memset(key, 0xEE, sizeof key);
    SecureWipe(key, sizeof key);
    for (uint8_t v : key) EXPECT_EQ(v, 0);

    struct Words {
        uint16_t w[8];
    } words;
    {
        for (auto& w : words.w) w = 0xBEEF;
        WipeOnExit<Words> wipe(words);
    }
    // Checked after the block closes, because the guard wipes in its destructor.
    for (auto w : words.w) EXPECT_EQ(w, 0);
}

TEST(CpuFeatures, ForcingThePortablePathHidesEveryInstruction) {
    ForcePortableCrypto(true);
    const CpuFeatures& none = Cpu();
    EXPECT_FALSE(none.aesni || none.pclmul || none.sha || none.avx2 || none.bmi1 || none.bmi2 || none.adx);
    // Restores the setting so later tests in the same process see the real CPU features.
    ForcePortableCrypto(false);
}

}  // namespace JUV_TEST_FILE
