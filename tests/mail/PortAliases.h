// The well-known mail ports (993, 465, 143, 587) for test servers that listen on ports of their own:
// while a PortAliases lives, the thread that made it (and the threads that thread starts) sees a
// network of its own in which 127.0.0.1:<alias> leads to 127.0.0.1:<target> of the machine. So the
// port rule of the client set-up meets real servers on the ports it decides by, and test runs side
// by side never compete for those ports. Making the network needs root, as the mail peers do.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mailtest {

class PortAliases {
public:
    // {alias, target} pairs. Throws std::runtime_error when the network cannot be made.
    explicit PortAliases(const std::vector<std::pair<uint16_t, uint16_t>>& aliases);
    ~PortAliases();
    PortAliases(const PortAliases&) = delete;
    PortAliases& operator=(const PortAliases&) = delete;

private:
    struct Listener {
        int fd;
        uint16_t target;
    };
    void Serve();
    void Relay(int client, uint16_t target);

    int hostNetwork_ = -1;
    int stop_[2] = {-1, -1};
    std::vector<Listener> listeners_;
    std::thread acceptor_;
    std::mutex relaysMutex_;
    std::vector<std::thread> relays_;
};

}  // namespace mailtest
