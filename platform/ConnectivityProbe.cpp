/*
 * Probes reachability by resolving the deployment's probe host and then opening and at once
 * closing a non-blocking TCP connection to each address, until one opens. One deadline, fixed
 * before anything else, bounds the lookup and every connect together, so the probe never runs past
 * 2000 ms however many addresses come back.
 */
#include "platform/ConnectivityProbe.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "platform/Deployment.h"
#include "platform/DnsResolver.h"

namespace juv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kProbeTimeout{2000};

std::optional<uint16_t> ProbePort() {
    const std::string text = GetDeploymentValue(Deployment::ProbePort);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be a number: "443x" leaves end short of the text and fails, and so do an
    // empty value, 0 and 70000.
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > UINT16_MAX) return std::nullopt;
    return static_cast<uint16_t>(port);
}

// Waits for a non-blocking connect to end; true when it opened before the deadline.
bool OpensBefore(int fd, Clock::time_point deadline) {
    pollfd socket{.fd = fd, .events = POLLOUT, .revents = 0};
    for (;;) {
        // Rounded up, so a deadline 0.3 ms away still gives a 1 ms poll instead of a zero
        // time-out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        const int ready = ::poll(&socket, 1, static_cast<int>(left));
        // An interrupting signal retries with whatever time is still left.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        int error = 0;
        socklen_t length = sizeof error;
        // Writable only means the connect ended; SO_ERROR tells whether it opened or was refused.
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
}

bool ConnectsBefore(const HostAddress& address, Clock::time_point deadline) {
    const int fd = ::socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A connect may complete at once; EINPROGRESS means it is under way and is waited for. Any
    // other error gives false.
    const bool opened = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0 ||
                        (errno == EINPROGRESS && OpensBefore(fd, deadline));
    ::close(fd);
    return opened;
}

}  // namespace

bool CheckInternetConnection() noexcept {
    try {
        const Clock::time_point deadline = Clock::now() + kProbeTimeout;
        const std::optional<uint16_t> port = ProbePort();
        if (!port) return false;
        // The addresses in turn, in the resolver's order, all within the one time-out.
        for (const HostAddress& address : ResolveHost(GetDeploymentValue(Deployment::ProbeHost), *port, deadline))
            if (ConnectsBefore(address, deadline)) return true;
    } catch (const std::exception&) {
        // No name, no answer in time or no memory: offline.
    }
    return false;
}

}  // namespace juv
