// Locked memory: zeroed pages of their own for any size, left out of core dumps and locked where mlock
// works; the key objects made with new lie there.
#include "crypto/LockedMemory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "crypto/ECCKeyPair.h"
#include "crypto/RSAKeyPair.h"
#include "support/ProcessMemory.h"

namespace JUV_TEST_FILE {

using namespace juv;

TEST(LockedMemory, AllocationsAreZeroedLockedPagesOfTheirOwn) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (const size_t n : {size_t{1}, page, page + 1, 3 * page + 5}) {
        SCOPED_TRACE(n);
        auto* p = static_cast<uint8_t*>(LockedAllocate(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % page, 0u);
        EXPECT_TRUE(std::all_of(p, p + n, [](uint8_t b) { return b == 0; }));
        std::fill(p, p + n, 0xA5);
        EXPECT_TRUE(juvtest::OnLockedPages(p));
        EXPECT_TRUE(juvtest::OnLockedPages(p + n - 1));
        LockedFree(p, n);
    }
    EXPECT_EQ(LockedAllocate(SIZE_MAX), nullptr) << "refused, not thrown";
}

TEST(LockedMemory, KeyObjectsMadeWithNewLieOnLockedPages) {
    const auto rsa = std::make_unique<TRSAKeyPair>(2);
    const auto ecc = std::make_unique<TECCKeyPair>(kECCCurveEd511187);
    EXPECT_TRUE(juvtest::OnLockedPages(rsa.get()));
    EXPECT_TRUE(juvtest::OnLockedPages(ecc.get()));
}

}  // namespace JUV_TEST_FILE
