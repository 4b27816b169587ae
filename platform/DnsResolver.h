// Every name lookup of the program, through c-ares against the deployment's resolver (JUV_DNS_RESOLVER)
// or the system's: MX lookups, and the addresses of the servers the program connects to. A lookup
// watches a cancel token beside its sockets, so that a cancel ends it at once.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace juv {

class CancelToken;

struct DnsOptions {
    std::chrono::milliseconds timeout{5000};  // the first try; c-ares doubles it for each retry
    int tries = 2;
};

// The exchange hosts of the domain's MX records, in the order of the answer (their preferences are not
// compared); empty when the name does not exist or has no MX record. No answer in time, an answer
// refused or malformed, a name that cannot be asked and a resolver value that is not address[:port]
// throw Exception; the thread's cancel token ends the wait with TransportError (Cancelled).
std::vector<std::string> LookupMx(const std::string& domain, const DnsOptions& options = {});

// One address of a host, with its port, ready for connect().
struct HostAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// The host as a numeric IPv4 or IPv6 address with the port; nothing for a name.
std::optional<HostAddress> NumericAddress(const std::string& host, uint16_t port);

// The addresses of a host name (or a numeric address, which needs no resolver) for a TCP port: from
// the hosts file, then from the resolver; IPv6 and IPv4 in c-ares's order of preference. Throws
// TransportError: Connect for a name without address or a failed lookup, Timeout when no answer came
// before the deadline, Cancelled once cancel (by default the thread's) is; the wait never outlasts the
// deadline. A resolver value that is not address[:port] throws Exception.
std::vector<HostAddress> ResolveHost(const std::string& host, uint16_t port,
                                     std::chrono::steady_clock::time_point deadline,
                                     const CancelToken* cancel = nullptr);

// When a lookup before a connection of that time-out gives up: a connection may be given a second, but
// a resolver on a slow network may need more, and a cancel ends the lookup whenever the user asks.
std::chrono::steady_clock::time_point LookupDeadline(std::chrono::milliseconds connectTimeout);

}  // namespace juv
