/*
 * Tests the random byte and 31-bit integer calls, both with the system source and with installed
 * sources: one that always fails and one that writes a known run of bytes. SourceGuard installs a
 * source for a single test and puts the system source back when the test ends, so no test's source
 * reaches the next test.
 */
#include "crypto/Random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

bool FailingSource(uint8_t*, size_t) { return false; }

bool CountingSource(uint8_t* out, size_t n) {
    // Byte i is 0xF0 + i, so the first four bytes are F0 F1 F2 F3.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(0xF0 + i);
    return true;
}

// Restores the system source whatever the test does.
struct SourceGuard {
    explicit SourceGuard(RandomSource s) { SetRandomSource(s); }
    ~SourceGuard() { SetRandomSource(nullptr); }
};

}  // namespace

TEST(Random, BytesFillTheBufferAndVary) {
    std::vector<uint8_t> a(1 << 20, 0), b(1 << 20, 0);
    ASSERT_EQ(RandomBytes(static_cast<uint32_t>(a.size()), a.data()), 0);
    ASSERT_EQ(RandomBytes(static_cast<uint32_t>(b.size()), b.data()), 0);
    // Two independent megabyte draws matching by chance is out of reach.
    EXPECT_NE(a, b);
    // Every byte value turns up in a megabyte of random data.
    std::vector<int> seen(256, 0);
    for (uint8_t v : a) seen[v]++;
    for (int count : seen) EXPECT_GT(count, 0);
}

TEST(Random, ZeroBytesWritesNothing) {
    uint8_t canary = 0x5A;
    EXPECT_EQ(RandomBytes(0, &canary), 0);
    EXPECT_EQ(canary, 0x5A);
    // A zero count succeeds even with a null buffer.
    EXPECT_EQ(RandomBytes(0, nullptr), 0);
}

TEST(Random, Int31IsNeverNegativeAndVaries) {
    int32_t first = RandomInt31();
    bool varied = false;
    for (int i = 0; i < 1000; ++i) {
        int32_t v = RandomInt31();
        ASSERT_GE(v, 0);
        varied |= v != first;
    }
    EXPECT_TRUE(varied);
}

TEST(Random, Int31TakesBytesBigEndianWithTopBitCleared) {
    SourceGuard guard(&CountingSource);  // bytes F0 F1 F2 F3
    // 0xF0F1F2F3 with its top bit cleared gives 0x70F1F2F3.
    EXPECT_EQ(RandomInt31(), 0x70F1F2F3);
}

TEST(Random, FailingSourceGivesMinus12AndLeavesBufferAlone) {
    SourceGuard guard(&FailingSource);
    uint8_t buffer[8];
    std::memset(buffer, 0xAB, sizeof buffer);
    EXPECT_EQ(RandomBytes(sizeof buffer, buffer), -12);
    for (uint8_t v : buffer) EXPECT_EQ(v, 0xAB);
    // -12 can't be mistaken for a real result, since results are never negative.
    EXPECT_EQ(RandomInt31(), -12);
}

}  // namespace JUV_TEST_FILE
