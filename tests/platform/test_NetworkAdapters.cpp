/*
 * Checks ListNetworkAdapters against what the kernel shows elsewhere: sysfs attribute files for
 * names, indexes, loopback type and hardware addresses, and the SIOCGIFADDR ioctl for each
 * adapter's primary IPv4 address. The helpers below each read one of these views, and the test
 * matches every sysfs entry to the listed adapter of the same name.
 */
#include "platform/NetworkAdapters.h"

#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace JUV_TEST_FILE {

using namespace juv;
namespace fs = std::filesystem;

namespace {

std::string SysValue(const fs::path& adapter, const char* name) {
    // Only the first line is read; a missing file leaves the string empty.
    std::ifstream in(adapter / name);
    std::string value;
    std::getline(in, value);
    return value;
}

// "02:fc:00:00:00:01" as the bytes it names.
std::vector<uint8_t> ParseHardwareAddress(const std::string& text, size_t length) {
    std::vector<uint8_t> bytes;
    // Each byte takes three characters, two hex digits and a colon, and the bound stops early on
    // short text: "02:fc" with length 6 gives two bytes, since 3*2+1 = 7 is not below 5.
    for (size_t i = 0; i < length && 3 * i + 1 < text.size(); ++i)
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(3 * i, 2), nullptr, 16)));
    return bytes;
}

// The adapter's primary IPv4 address through the older ioctl interface, when it has one.
std::optional<std::string> PrimaryIPv4(const std::string& name) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return std::nullopt;
    ifreq request{};
    // Copying at most IFNAMSIZ - 1 characters keeps the zeroed last byte as the terminator.
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    request.ifr_addr.sa_family = AF_INET;
    // The ioctl fails when the adapter has no IPv4 address, which the caller reads as expecting an
    // empty list.
    const bool found = ioctl(fd, SIOCGIFADDR, &request) == 0;
    close(fd);
    if (!found) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&request.ifr_addr)->sin_addr, text, sizeof text);
    return text;
}

}  // namespace

// The list against what the kernel shows in /sys/class/net and through ioctl: every adapter but the
// loopback, in index order, with its hardware address and its primary IPv4 address first.
TEST(NetworkAdapters, AgreesWithTheKernelsOtherViews) {
    const std::vector<NetworkAdapter> adapters = ListNetworkAdapters();
    size_t expected = 0;
    for (const auto& entry : fs::directory_iterator("/sys/class/net")) {
        const std::string name = entry.path().filename().string();
        if (SysValue(entry.path(), "type") == "772") {  // ARPHRD_LOOPBACK
            // A loopback adapter must be absent from the list, under its own name.
            for (const auto& adapter : adapters) EXPECT_NE(adapter.name, name);
            continue;
        }
        ++expected;
        const auto found = std::find_if(adapters.begin(), adapters.end(),
                                        [&](const NetworkAdapter& a) { return a.name == name; });
        ASSERT_NE(found, adapters.end()) << name;
        EXPECT_EQ(found->index, std::stoul(SysValue(entry.path(), "ifindex"))) << name;
        EXPECT_EQ(found->hardwareAddress, ParseHardwareAddress(SysValue(entry.path(), "address"),
                                                               std::stoul(SysValue(entry.path(), "addr_len"))))
            << name;
        const auto primary = PrimaryIPv4(name);
        if (primary) {
            ASSERT_FALSE(found->ipv4Addresses.empty()) << name;
            EXPECT_EQ(found->ipv4Addresses.front(), *primary) << name;
        } else {
            EXPECT_TRUE(found->ipv4Addresses.empty()) << name;
        }
    }
    // Equal counts, with each sysfs adapter found, leave no extra entries; strictly rising indexes
    // then show index order with no repeats.
    EXPECT_EQ(adapters.size(), expected);
    for (size_t i = 1; i < adapters.size(); ++i) EXPECT_LT(adapters[i - 1].index, adapters[i].index);
}

}  // namespace JUV_TEST_FILE
