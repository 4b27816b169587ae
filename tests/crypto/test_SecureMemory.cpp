#include "crypto/CpuFeatures.h"
#include "crypto/SecureMemory.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace juv;

TEST(SecureMemory, ConstantTimeEqualFindsADifferenceAtAnyPosition) {
    uint8_t a[64], b[64];
    for (int i = 0; i < 64; ++i) a[i] = b[i] = static_cast<uint8_t>(i * 7);
    EXPECT_TRUE(ConstantTimeEqual(a, b, sizeof a));
    EXPECT_TRUE(ConstantTimeEqual(a, b, 0));
    for (size_t pos = 0; pos < sizeof a; ++pos) {
        for (uint8_t bit = 1; bit != 0; bit = static_cast<uint8_t>(bit << 1)) {
            b[pos] ^= bit;
            EXPECT_FALSE(ConstantTimeEqual(a, b, sizeof a)) << pos;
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
    for (auto w : words.w) EXPECT_EQ(w, 0);
}

TEST(CpuFeatures, ForcingThePortablePathHidesEveryInstruction) {
    ForcePortableCrypto(true);
    const CpuFeatures& none = Cpu();
    EXPECT_FALSE(none.aesni || none.pclmul || none.sha || none.avx2 || none.bmi1 || none.bmi2 || none.adx);
    ForcePortableCrypto(false);
}
