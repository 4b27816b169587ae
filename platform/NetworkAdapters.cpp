/*
 * Lists the machine's non-loopback adapters from getifaddrs, grouping entries by name with any ":"
 * suffix cut off, so an alias's addresses join its base adapter. Each entry's address adds either
 * a link-layer hardware address or dotted IPv4 text; other families only make sure the adapter
 * exists. The map gives name order, which a stable sort by interface index then keeps among equal
 * indices.
 */
#include "platform/NetworkAdapters.h"

#include "platform/Exception.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

namespace juv {

namespace {

// "eth0:1" names an IPv4 alias of eth0.
std::string AdapterName(const char* name) {
    const std::string full(name);
    return full.substr(0, full.find(':'));
}

void AddAddress(NetworkAdapter& adapter, const sockaddr* address) {
    if (address->sa_family == AF_PACKET) {
        const auto* link = reinterpret_cast<const sockaddr_ll*>(address);
        // Clamped to the array's size so that an oversized sll_halen never reads past sll_addr.
        const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
        adapter.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
    } else if (address->sa_family == AF_INET) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* inet = reinterpret_cast<const sockaddr_in*>(address);
        if (inet_ntop(AF_INET, &inet->sin_addr, text, sizeof text) != nullptr) adapter.ipv4Addresses.push_back(text);
    }
}

}  // namespace

std::vector<NetworkAdapter> ListNetworkAdapters() {
    ifaddrs* list = nullptr;
    // The system's own words for this failure.
    if (getifaddrs(&list) != 0) throw SystemError("GetAdaptersInfo failed with error: " + std::to_string(errno));
    // Frees the list on every exit, including the throws after it.
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);

    std::map<std::string, NetworkAdapter> byName;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        // operator[] creates the adapter even for an entry without an address, so such an adapter
        // is still listed.
        NetworkAdapter& adapter = byName[AdapterName(entry->ifa_name)];
        if (entry->ifa_addr != nullptr) AddAddress(adapter, entry->ifa_addr);
    }
    std::vector<NetworkAdapter> adapters;
    for (auto& [name, adapter] : byName) {
        adapter.name = name;
        // if_nametoindex gives 0 for a name it cannot resolve, which sorts that adapter first.
        adapter.index = if_nametoindex(name.c_str());
        adapters.push_back(std::move(adapter));
    }
    std::stable_sort(adapters.begin(), adapters.end(),
                     [](const NetworkAdapter& a, const NetworkAdapter& b) { return a.index < b.index; });
    return adapters;
}

}  // namespace juv
