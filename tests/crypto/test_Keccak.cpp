#include "crypto/Keccak.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "crypto/CpuFeatures.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::Hex;

namespace {

struct State {
    uint64_t lanes[25];
};

State Permuted(State s, bool portable) {
    ForcePortableCrypto(portable);
    KeccakF1600(s.lanes);
    ForcePortableCrypto(false);
    return s;
}

Bytes Sponge(uint32_t rate, const Bytes& in, uint8_t suffix, size_t outLength) {
    Bytes out(outLength);
    KeccakSponge(rate, 1600 - rate, in.data(), in.size(), suffix, out.data(), out.size());
    return out;
}

}  // namespace

// The Keccak team's intermediate values: the all-zero state permuted once and twice.
TEST(KeccakF1600, ZeroStateKnownAnswer) {
    for (bool portable : {true, false}) {
        SCOPED_TRACE(portable ? "portable" : "detected");
        State once = Permuted(State{}, portable);
        EXPECT_EQ(once.lanes[0], 0xF1258F7940E1DDE7ULL);
        EXPECT_EQ(once.lanes[1], 0x84D5CCF933C0478AULL);
        EXPECT_EQ(once.lanes[2], 0xD598261EA65AA9EEULL);
        EXPECT_EQ(once.lanes[24], 0xEAF1FF7B5CECA249ULL);
        State twice = Permuted(once, portable);
        EXPECT_EQ(twice.lanes[0], 0x2D5C954DF96ECB3CULL);
        EXPECT_EQ(twice.lanes[1], 0x6A332CD07057B56DULL);
    }
}

// The lane-complemented portable path and the BMI path must give the same permutation on any state.
TEST(KeccakF1600, PortableAndDetectedPathsAgree) {
    std::mt19937_64 gen(2024);
    for (int i = 0; i < 2000; ++i) {
        State s;
        for (auto& lane : s.lanes) lane = gen();
        if (i % 7 == 0) std::memset(s.lanes, i % 2 ? 0xFF : 0x00, sizeof s.lanes);
        const State a = Permuted(s, true), b = Permuted(s, false);
        ASSERT_EQ(std::memcmp(a.lanes, b.lanes, sizeof a.lanes), 0) << "state " << i;
    }
}

TEST(KeccakSponge, RefusesBadParametersWithoutWriting) {
    const Bytes in(10, 1);
    struct Case {
        uint32_t rate, capacity;
    };
    const Case cases[] = {{1088, 511}, {1084, 516}, {0, 1600}, {1600, 8}, {800, 0xFFFFFFFFu - 799}};
    for (const auto& c : cases) {
        Bytes out(32, 0xCC);
        KeccakSponge(c.rate, c.capacity, in.data(), in.size(), 0x06, out.data(), out.size());
        EXPECT_EQ(out, Bytes(32, 0xCC)) << c.rate << "/" << c.capacity;
    }
    // A full-width rate with no capacity is still a sponge.
    Bytes out(32, 0xCC);
    KeccakSponge(1600, 0, in.data(), in.size(), 0x06, out.data(), out.size());
    EXPECT_NE(out, Bytes(32, 0xCC));
}

// A suffix with its top bit set that lands in the last byte of a block pushes the final padding bit into a
// block of its own: exactly as if the suffix were a whole-block message byte followed by an empty suffix.
TEST(KeccakSponge, TopBitSuffixInTheLastByteTakesAnExtraBlock) {
    for (uint32_t rate : {1088u, 1344u, 1592u}) {
        const size_t rateBytes = rate / 8;
        const Bytes message = juvtest::SeededBytes(rateBytes - 1, rate);
        Bytes withSuffixByte = message;
        withSuffixByte.push_back(0x81);
        EXPECT_EQ(Hex(Sponge(rate, message, 0x81, 64)), Hex(Sponge(rate, withSuffixByte, 0x00, 64))) << rate;
        // Anywhere else the same suffix shares the block with the final bit.
        const Bytes shorter(message.begin(), message.end() - 1);
        EXPECT_NE(Hex(Sponge(rate, shorter, 0x81, 64)), Hex(Sponge(rate, message, 0x00, 64)));
    }
}

// Feeding and draining the sponge in pieces of any size gives the one-shot result.
TEST(KeccakState, PiecesGiveTheOneShotResult) {
    std::mt19937 gen(7);
    for (uint32_t rateBytes : {72u, 136u, 168u, 199u}) {
        const Bytes in = juvtest::SeededBytes(3 * rateBytes + 5, rateBytes);
        const Bytes expected = Sponge(8 * rateBytes, in, 0x1F, 2 * rateBytes + 3);
        for (int trial = 0; trial < 20; ++trial) {
            KeccakState sponge(rateBytes);
            for (size_t at = 0; at < in.size();) {
                const size_t take = std::min<size_t>(in.size() - at, gen() % (rateBytes + 20));
                sponge.Absorb(in.data() + at, take);
                at += take;
            }
            sponge.Finish(0x1F);
            Bytes out(expected.size());
            for (size_t at = 0; at < out.size();) {
                const size_t take = std::min<size_t>(out.size() - at, 1 + gen() % (rateBytes + 20));
                sponge.Squeeze(out.data() + at, take);
                at += take;
            }
            ASSERT_EQ(Hex(out), Hex(expected)) << rateBytes << " trial " << trial;
        }
    }
}

}  // namespace JUV_TEST_FILE
