/*
 * Tests OpenedKeyPairs, a cache that opens a key file through a caller-supplied opener and lends
 * the key pair as an OpenedKeyPair handle. The fixture's opener counts its runs and returns null
 * once the file is gone, so opened_ tells how often the cache really opened the file. The cases
 * show when a kept pair is reused and when the opener runs again, that failures and pairs opened
 * across a Clear are not kept, that a borrowed pair survives Clear, and that concurrent borrowers
 * are served one at a time.
 */
#include "pki/OpenedKeyPairs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "support/ProcessMemory.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
namespace fs = std::filesystem;

namespace {

// A cache over one key file, whose opener counts its runs.
class OpenedKeyPairsTest : public ::testing::Test {
protected:
    OpenedKeyPairsTest() { juvtest::WriteFile(path_, juvtest::AsBytes("key file")); }

    OpenedKeyPair Borrow(std::string_view password = "password") {
        // Every Borrow passes the same path, so only the password and the state of the file tell
        // openings apart.
        return cache_.Open(path_, password, [this]() -> std::unique_ptr<TKeyPairCert> {
            ++opened_;
            return fs::exists(path_) ? std::make_unique<TKeyPairCert>() : nullptr;
        });
    }

    juvtest::TempDir dir_;
    const std::string path_ = dir_.file("ME.priv");
    OpenedKeyPairs cache_;
    int opened_ = 0;
};

}  // namespace

TEST_F(OpenedKeyPairsTest, AKeyFileOpensOnceUntilItChangesOrTheCacheIsCleared) {
    const struct {
        const char* what;
        std::function<void()> between;
        std::string_view password;  // of the second opening
        int opened;                 // openings in all
        bool second;                // whether the second gives a key pair
    } cases[] = {
        {"nothing", [] {}, "password", 1, true},
        {"another password", [] {}, "wrong", 2, true},
        {"a longer password", [] {}, "password!", 2, true},
        {"the file rewritten in place",
         [this] { std::ofstream(path_, std::ios::binary | std::ios::trunc) << "key filf"; }, "password", 2, true},
        {"the file replaced",
         [this] {
             juvtest::WriteFile(path_ + ".new", juvtest::AsBytes("new key file"));
             fs::rename(path_ + ".new", path_);
         },
         "password", 2, true},
        {"the file replaced by a copy of its bytes",
         [this] {
             // The file is replaced through a rename yet holds the same bytes, and the count stays
             // at 1, so the cache judges a change by the content rather than by the file's
             // identity on disk.
             juvtest::WriteFile(path_ + ".new", juvtest::AsBytes("key file"));
             fs::rename(path_ + ".new", path_);
         },
         "password", 1, true},
        {"the file removed", [this] { fs::remove(path_); }, "password", 2, false},
        {"the cache cleared", [this] { cache_.Clear(); }, "password", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cache_.Clear();
        juvtest::WriteFile(path_, juvtest::AsBytes("key file"));
        opened_ = 0;
        // The handle is a temporary released at the end of the statement; first stays usable only
        // because the cache keeps the pair, which the same-pointer check below relies on.
        TKeyPairCert* first = Borrow().get();
        ASSERT_NE(first, nullptr);
        c.between();
        const OpenedKeyPair second = Borrow(c.password);
        EXPECT_EQ(opened_, c.opened);
        EXPECT_EQ(static_cast<bool>(second), c.second);
        if (c.opened == 1) EXPECT_EQ(second.get(), first);
    }
}

TEST_F(OpenedKeyPairsTest, WhatFailsOrOpensAcrossAClearIsNotKept) {
    fs::remove(path_);
    EXPECT_FALSE(Borrow());
    juvtest::WriteFile(path_, juvtest::AsBytes("key file"));
    EXPECT_TRUE(Borrow());
    EXPECT_EQ(opened_, 2);

    // The session ends while the key file is being opened: the key pair serves its caller only.
    cache_.Clear();
    const auto endingMeanwhile = [this]() -> std::unique_ptr<TKeyPairCert> {
        ++opened_;
        cache_.Clear();
        return std::make_unique<TKeyPairCert>();
    };
    EXPECT_TRUE(cache_.Open(path_, "password", endingMeanwhile));
    EXPECT_TRUE(Borrow());
    // Two openings before the Clear, one by endingMeanwhile, and one more by Borrow because the
    // pair opened while the cache was cleared was not kept: 4 in all.
    EXPECT_EQ(opened_, 4);
}

TEST_F(OpenedKeyPairsTest, AKeptKeyPairLiesInLockedMemoryAndOutlivesAClearWhileBorrowed) {
    OpenedKeyPair pair = Borrow();
    ASSERT_TRUE(pair);
    EXPECT_TRUE(juvtest::OnLockedPages(pair.get()));
    cache_.Clear();
    EXPECT_EQ(pair->GetInfo().GetId(), TKeyPairCert().GetInfo().GetId());  // still whole
    OpenedKeyPair moved = std::move(pair);
    EXPECT_FALSE(pair);
    EXPECT_TRUE(moved);
}

TEST_F(OpenedKeyPairsTest, AKeptKeyPairServesOneThreadAtATime) {
    ASSERT_TRUE(Borrow());
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const OpenedKeyPair pair = Borrow();
                if (inside.fetch_add(1) != 0) overlapped = true;
                std::this_thread::yield();
                inside.fetch_sub(1);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(overlapped);
    // Only the Borrow before the threads opens the file; all 800 borrows inside the threads reuse
    // its pair.
    EXPECT_EQ(opened_, 1);
}

}  // namespace JUV_TEST_FILE
