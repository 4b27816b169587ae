// MX lookups through c-ares, against the deployment's resolver (JUV_DNS_RESOLVER) or the system's.
#pragma once

#include <chrono>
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

}  // namespace juv
