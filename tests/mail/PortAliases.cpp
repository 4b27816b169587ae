/*
 * Makes a private network for the constructing thread, brings its loopback up and listens on every
 * alias port there. An acceptor thread then moves back into the machine's network and, for each
 * accepted connection, starts a relay thread (which shares that network) that connects to the
 * target port on the machine's loopback and copies bytes both ways. A single byte written to the
 * stop pipe, which is never read, wakes the acceptor and every relay, so the destructor can join
 * them all before closing the listeners and returning the constructing thread to the machine's
 * network.
 */
#include "PortAliases.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace mailtest {

namespace {

// Reads errno at the moment of the call, so it describes whatever call last set errno.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A fresh network namespace has its loopback down; the flags are read first so that IFF_UP is
// added to them rather than replacing them.
void BringLoopbackUp() {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ioctl(s, SIOCSIFFLAGS, &request) == 0;
    }
    if (s >= 0) close(s);
    if (!up) Fail("cannot bring the loopback interface up");
}

// SO_REUSEADDR lets a port be bound again while connections from an earlier run still linger on
// it.
int Listen(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    const sockaddr_in address = Loopback(port);
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0)
        Fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    return fd;
}

// send may write only part of the buffer, so this loops until everything is sent. EINTR is
// retried, MSG_NOSIGNAL turns a closed peer into an error rather than SIGPIPE, and an error or a
// zero-byte send returns false.
bool SendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t sent = send(fd, data, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

}  // namespace

PortAliases::PortAliases(const std::vector<std::pair<uint16_t, uint16_t>>& aliases) {
    // Opened before unshare, which moves only this thread, so the acceptor and the destructor have
    // a way back to the machine's network.
    hostNetwork_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (hostNetwork_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) Fail("cannot prepare the port aliases");
    if (unshare(CLONE_NEWNET) != 0) Fail("cannot make a network of its own");
    try {
        BringLoopbackUp();
        for (const auto& [alias, target] : aliases) listeners_.push_back({Listen(alias), target});
    } catch (...) {
        for (const Listener& l : listeners_) close(l.fd);
        setns(hostNetwork_, CLONE_NEWNET);
        throw;
    }
    // Started only after listeners_ is complete, so the acceptor reads it without a lock.
    acceptor_ = std::thread([this] { Serve(); });
}

PortAliases::~PortAliases() {
    const char stop = 's';
    (void)!write(stop_[1], &stop, 1);  // stays readable: every thread sees it
    // The acceptor is joined first, so relays_ no longer grows while it is iterated.
    acceptor_.join();
    for (std::thread& relay : relays_) relay.join();
    for (const Listener& l : listeners_) close(l.fd);
    close(stop_[0]);
    close(stop_[1]);
    setns(hostNetwork_, CLONE_NEWNET);
    close(hostNetwork_);
}

void PortAliases::Serve() {
    // Accepted in the private network, connected out in the machine's, where the servers are.
    if (setns(hostNetwork_, CLONE_NEWNET) != 0) return;
    std::vector<pollfd> waits;
    for (const Listener& l : listeners_) waits.push_back({l.fd, POLLIN, 0});
    waits.push_back({stop_[0], POLLIN, 0});
    for (;;) {
        if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) return;
        if (waits.back().revents != 0) return;
        for (size_t i = 0; i < listeners_.size(); ++i) {
            if ((waits[i].revents & POLLIN) == 0) continue;
            const int client = accept4(listeners_[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::lock_guard lock(relaysMutex_);
            relays_.emplace_back([this, client, target = listeners_[i].target] { Relay(client, target); });
        }
    }
}

void PortAliases::Relay(int client, uint16_t target) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(target);
    if (server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        pollfd waits[] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        char buffer[1 << 14];
        for (bool open = true; open;) {
            if (poll(waits, 3, -1) < 0 && errno != EINTR) break;
            if (waits[2].revents != 0) break;
            for (int side = 0; side < 2 && open; ++side) {
                if (waits[side].revents == 0) continue;
                const ssize_t n = read(waits[side].fd, buffer, sizeof buffer);
                // End of stream, a read error or a failed send on either side ends the relay, and
                // both sockets are then closed.
                open = n > 0 && SendAll(waits[1 - side].fd, buffer, static_cast<size_t>(n));
            }
        }
    }
    if (server >= 0) close(server);
    close(client);
}

}  // namespace mailtest
