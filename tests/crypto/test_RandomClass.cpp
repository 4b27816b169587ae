#include "crypto/RandomClass.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "crypto/Random.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::Hex;

namespace {

// Source bytes 0x11, 0x12, ... from a counter that each test resets, so every seed is known.
uint8_t nextSourceByte = 0x11;
bool CountingSource(uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = nextSourceByte++;
    return true;
}
bool FailingSource(uint8_t*, size_t) { return false; }
bool PartlyWritingFailingSource(uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = 0xAB;
    return false;
}

unsigned fixedMillisecond = 0;
unsigned FixedClock() { return fixedMillisecond; }

// Installs a source and the fixed clock, and puts the system ones back whatever the test does.
struct Seams {
    explicit Seams(RandomSource source) {
        SetRandomSource(source);
        RandomClass::SetClock(&FixedClock);
        nextSourceByte = 0x11;
    }
    ~Seams() {
        SetRandomSource(nullptr);
        RandomClass::SetClock(nullptr);
    }
};

Bytes Counted(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x11 + i);
    return b;
}

}  // namespace

// The output is SHAKE128 of the source's n bytes followed by the millisecond written as "%d" text in four
// zero-filled bytes; python's hashlib.shake_128 reproduces it from the same seed.
TEST(RandomClass, OutputIsShake128OfSourceBytesAndMillisecondText) {
    struct Case {
        uint32_t n;
        unsigned millisecond;
        const char* millisecondBytes;
    };
    const Case cases[] = {{1, 7, "37000000"},    {4, 0, "30000000"},     {32, 123, "31323300"}, {32, 999, "39393900"},
                          {164, 45, "34350000"}, {168, 500, "35303000"}, {169, 1, "31000000"},  {500, 64, "36340000"}};
    std::string lines;
    std::vector<Bytes> ours;
    for (const auto& c : cases) {
        Seams seams(&CountingSource);
        fixedMillisecond = c.millisecond;
        RandomClass random;
        Bytes out(c.n, 0);
        random.GetBytes(c.n, out.data());
        ASSERT_EQ(random.GetError(), 0);
        ours.push_back(out);
        lines += "SHAKE128 " + std::to_string(c.n) + " - " + Hex(Counted(c.n)) + c.millisecondBytes + "\n";
    }
    std::istringstream python(juvtest::RunPython("tools/keccak_oracle.py", {}, lines));
    for (size_t i = 0; i < ours.size(); ++i) {
        std::string expected;
        ASSERT_TRUE(std::getline(python, expected));
        EXPECT_EQ(Hex(ours[i]), Hex(juvtest::FromHex(expected))) << "case " << i;
    }
}

TEST(RandomClass, ZeroBytesWritesNothing) {
    RandomClass random;
    uint8_t canary = 0x5A;
    random.GetBytes(0, &canary);
    EXPECT_EQ(canary, 0x5A);
    EXPECT_EQ(random.GetError(), 0);
}

// Within one millisecond the output still differs, since the system's bytes do.
TEST(RandomClass, SameMillisecondStillDiffers) {
    RandomClass::SetClock(&FixedClock);
    RandomClass random;
    Bytes a(32), b(32);
    random.GetBytes(32, a.data());
    random.GetBytes(32, b.data());
    RandomClass::SetClock(nullptr);
    EXPECT_EQ(random.GetError(), 0);
    EXPECT_NE(a, b);
}

// A failing source leaves -12 and the buffer as the source left it, never whitened into seeming randomness;
// the next good call clears the error.
TEST(RandomClass, SourceFailureLeavesMinus12) {
    {
        Seams seams(&FailingSource);
        RandomClass random;
        Bytes out(32, 0xCC);
        random.GetBytes(32, out.data());
        EXPECT_EQ(random.GetError(), kRandomFailure);
        EXPECT_EQ(out, Bytes(32, 0xCC));
        EXPECT_EQ(random.Init(), kRandomFailure);
        EXPECT_EQ(random.GetError(), kRandomFailure);
    }
    {
        Seams seams(&PartlyWritingFailingSource);
        RandomClass random;
        Bytes out(32, 0xCC);
        random.GetBytes(32, out.data());
        EXPECT_EQ(random.GetError(), kRandomFailure);
        EXPECT_EQ(out, Bytes(32, 0xAB));
        SetRandomSource(nullptr);
        random.GetBytes(32, out.data());
        EXPECT_EQ(random.GetError(), 0);
    }
}

// Init hands out the source's integer (four bytes big-endian, top bit cleared) and resets the error.
TEST(RandomClass, InitReturnsTheSourceInteger) {
    Seams seams(&CountingSource);  // bytes 11 12 13 14
    RandomClass random;
    EXPECT_EQ(random.Init(), 0x11121314);
    EXPECT_EQ(random.GetError(), 0);
    SetRandomSource(nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_GE(random.Init(), 0);
}

}  // namespace JUV_TEST_FILE
