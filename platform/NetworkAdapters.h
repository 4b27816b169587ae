// The machine's network adapters with their hardware and IPv4 addresses: the source of the machine
// identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace juv {

struct NetworkAdapter {
    std::string name;
    unsigned index = 0;                      // the system's interface index
    std::vector<uint8_t> hardwareAddress;    // empty for an adapter without one (a tunnel)
    std::vector<std::string> ipv4Addresses;  // dotted text, in the order the system lists them
};

// Every adapter but the loopback ones, in interface-index order; the addresses of an alias ("eth0:1")
// belong to its adapter. Throws SystemError with the system's error code when the list cannot be had.
std::vector<NetworkAdapter> ListNetworkAdapters();

// Where the settings object takes the adapter list from; tests give a list of their own.
using NetworkAdapterLister = std::function<std::vector<NetworkAdapter>()>;

}  // namespace juv
