// Name lookups through c-ares: MX lookups against the deployment's resolver (JUV_DNS_RESOLVER) or the
// system's, and the addresses of a host within a deadline.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace juv {

struct DnsOptions {
    std::chrono::milliseconds timeout{5000};  // the first try; c-ares doubles it for each retry
    int tries = 2;
};

// The exchange hosts of the domain's MX records, in the order of the answer (their preferences are not
// compared); empty when the name does not exist or has no MX record. No answer in time, an answer
// refused or malformed, a name that cannot be asked and a resolver value that is not address[:port]
// throw Exception.
std::vector<std::string> LookupMx(const std::string& domain, const DnsOptions& options = {});

// One address of a host, with its port, ready for connect().
struct HostAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// The addresses of a host name (or a numeric address) for a TCP port: from the hosts file, then from
// the resolver, "" standing for the system's (/etc/resolv.conf); IPv6 and IPv4 in c-ares's order of
// preference. A name without address, a failed lookup and no answer before the deadline throw Exception;
// the wait never outlasts the deadline.
std::vector<HostAddress> ResolveHost(const std::string& host, uint16_t port,
                                     std::chrono::steady_clock::time_point deadline, const std::string& resolver = "");

}  // namespace juv
