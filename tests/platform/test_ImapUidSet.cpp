// UID sets: written from lists, cut for short command lines, and read back to check answers.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/ImapUidSet.h"

namespace JUV_TEST_FILE {

namespace {

using juv::ImapUidSet;

TEST(ImapUidSet, FormatsUidSets) {
    EXPECT_EQ(juv::FormatUidSet({7, 1, 2, 3, 3, 9, 10}), "1:3,7,9:10");
    EXPECT_EQ(juv::FormatUidSet({42}), "42");
    EXPECT_EQ(juv::FormatUidSet({4294967295u, 4294967294u}), "4294967294:4294967295");
    EXPECT_THROW(juv::FormatUidSet({}), juv::ArgumentError);
    EXPECT_THROW(juv::FormatUidSet({0, 1}), juv::ArgumentError);
}

TEST(ImapUidSet, CutsAtCommasIntoPartsNoLongerThanAsked) {
    const struct {
        std::string set;
        size_t maxLength;
        std::vector<std::string> parts;
    } cases[] = {
        {"1:3,7,9:10", 100, {"1:3,7,9:10"}},
        {"1:3,7,9:10", 10, {"1:3,7,9:10"}},
        {"1:3,7,9:10", 9, {"1:3,7", "9:10"}},
        {"1:3,7,9:10", 5, {"1:3,7", "9:10"}},
        {"1:3,7,9:10", 4, {"1:3", "7", "9:10"}},
        {"1:3,7,9:10", 2, {"1:3", "7", "9:10"}},  // an item longer than the limit stays whole
        {"12345", 3, {"12345"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set + " in " + std::to_string(c.maxLength));
        EXPECT_EQ(juv::SplitUidSet(c.set, c.maxLength), c.parts);
    }
}

TEST(ImapUidSet, KnowsTheUidsItNames) {
    const struct {
        std::string set;
        std::vector<uint32_t> in, out;
    } cases[] = {
        {"5", {5}, {4, 6, 1, 4294967295u}},
        {"9:10,1:3,7", {1, 2, 3, 7, 9, 10}, {4, 5, 6, 8, 11}},
        {"10:8,2:4,3:6", {2, 4, 6, 8, 9, 10}, {1, 7, 11}},
        {"5:*", {5, 6, 4294967295u}, {1, 4}},
        {"*", {4294967295u}, {1, 4294967294u}},
        {"1:*", {1, 4294967295u}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const ImapUidSet set(c.set);
        for (uint32_t uid : c.in) EXPECT_TRUE(set.Contains(uid)) << uid;
        for (uint32_t uid : c.out) EXPECT_FALSE(set.Contains(uid)) << uid;
    }
    for (const char* bad : {"", ",", "1,", ",1", "1::2", "1:2:3", "0", "0:4", "a", "4294967296", "1;2"})
        EXPECT_THROW(ImapUidSet{bad}, juv::ArgumentError) << bad;
}

}  // namespace

}  // namespace JUV_TEST_FILE
