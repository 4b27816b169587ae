#include "ui/presenters/IdHTTPProgress.h"

#include <gtest/gtest.h>

#include <vector>

namespace JUV_TEST_FILE {

using namespace juv;

TEST(IdHTTPProgress, ProgressIsThePercentOfTheAnnouncedSize) {
    TIdHTTPProgress client;
    std::vector<int32_t> told;
    client.SetOnProgress([&told](TIdHTTPProgress& c) { told.push_back(c.GetProgress()); });

    client.HandleWorkBegin(1000);
    client.HandleWork(250);
    EXPECT_EQ(client.GetProgress(), 25);
    client.HandleWork(999);  // rounded down
    EXPECT_EQ(client.GetProgress(), 99);
    client.HandleWorkEnd();
    EXPECT_EQ(told, (std::vector<int32_t>{25, 99, 100}));

    // No size announced: nothing until the end.
    told.clear();
    client.SetProgress(0);
    client.HandleWorkBegin(0);
    client.HandleWork(250);
    EXPECT_EQ(client.GetProgress(), 0);
    client.HandleWorkEnd();
    EXPECT_EQ(told, (std::vector<int32_t>{0, 100}));

    // The end forgets the size: a later transfer without one reports nothing on the way.
    client.HandleWork(500);
    EXPECT_EQ(told.size(), 2u);

    // Sizes beyond 32 bits are computed in 64 bits.
    client.HandleWorkBegin(int64_t{1} << 40);
    client.HandleWork(int64_t{1} << 39);
    EXPECT_EQ(client.GetProgress(), 50);
}

}  // namespace JUV_TEST_FILE
