// The program's own name lookups, through c-ares against the deployment's resolver (JUV_DNS_RESOLVER)
// or the system's: MX lookups, and the addresses of the servers the program connects to (HostName.h
// gives the form of their names). A lookup watches a cancel token beside its sockets, so that a cancel
// ends it at once, and never outlasts its deadline. libcurl still looks up by itself the hosts of the
// redirects a download follows, a proxy named in the environment, and the hosts its no_proxy exempts
// from that proxy (CurlHostAddresses.h): those lookups obey neither our resolver nor a cancel.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace juv {

class CancelToken;

// The least a lookup is given: what the system's resolver gives a first try.
inline constexpr std::chrono::milliseconds kLookupWait{5000};

// When a lookup that starts now gives up: after kLookupWait, or for a lookup before a connection of a
// longer time-out, after that time-out (a connection may be given a second, but a resolver on a slow
// network may need more, and a cancel ends the lookup whenever the user asks).
std::chrono::steady_clock::time_point LookupDeadline(std::chrono::milliseconds connectTimeout = {});

// The exchange hosts of the domain's MX records, in the order of the answer (their preferences are not
// compared); empty when the name does not exist or has no MX record. An internationalised domain is
// asked in its ASCII form (HostName.h). No answer by the deadline, an answer refused or malformed, a
// name that cannot be asked and a resolver value that is not address[:port] throw Exception; the
// thread's cancel token ends the wait with TransportError (Cancelled).
std::vector<std::string> LookupMx(const std::string& domain,
                                  std::chrono::steady_clock::time_point deadline = LookupDeadline());

// One address of a host, with its port, ready for connect().
struct HostAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// The host as a numeric IPv4 or IPv6 address with the port; nothing for a name.
std::optional<HostAddress> NumericAddress(const std::string& host, uint16_t port);

// The addresses of a host (a numeric address needs no resolver; a name is looked up in its form of
// HostName.h) for a TCP port: from the hosts file, then from the resolver; IPv6 and IPv4 in c-ares's
// order of preference. Throws TransportError: Connect for a name that is not a host name (before any
// lookup), a name without address or a failed lookup, Timeout when no answer came before the deadline,
// Cancelled once cancel (by default the thread's) is. A resolver value that is not address[:port]
// throws Exception.
std::vector<HostAddress> ResolveHost(const std::string& host, uint16_t port,
                                     std::chrono::steady_clock::time_point deadline,
                                     const CancelToken* cancel = nullptr);

}  // namespace juv
