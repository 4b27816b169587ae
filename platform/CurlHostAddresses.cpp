#include "platform/CurlHostAddresses.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/DnsResolver.h"
#include "platform/Exception.h"

namespace juv {

namespace {

// The variables libcurl takes a proxy from: the scheme's own (lower case, and upper case but for
// http), then the one for every scheme. Which hosts no_proxy exempts is left to libcurl.
bool ProxyNamed(std::string_view scheme) {
    const std::string own = std::string(scheme) + "_proxy";
    std::vector<std::string> names{own, "all_proxy", "ALL_PROXY"};
    if (scheme != "http") names.push_back(AsciiUpper(own));
    for (const std::string& name : names)
        if (const char* value = std::getenv(name.c_str()); value != nullptr && *value != '\0') return true;
    return false;
}

// An address as libcurl reads it in a resolve entry: IPv6 within brackets.
std::string Numeric(const HostAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.address.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address.address).sin6_addr, text, sizeof text);
        return std::string("[") + text + "]";
    }
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address.address).sin_addr, text, sizeof text);
    return text;
}

}  // namespace

CurlHostAddresses::CurlHostAddresses(CURL* handle, std::string_view scheme, const std::string& host, uint16_t port,
                                     std::chrono::milliseconds timeout, const CancelToken* cancel) {
    if (NumericAddress(host, 0) || ProxyNamed(scheme)) return;
    std::string entry = host + ":" + std::to_string(port) + ":";
    const char* separator = "";
    for (const HostAddress& address : ResolveHost(host, port, LookupDeadline(timeout), cancel)) {
        entry += separator + Numeric(address);
        separator = ",";
    }
    entries_.reset(curl_slist_append(nullptr, entry.c_str()));
    if (!entries_) throw std::bad_alloc();
    if (curl_easy_setopt(handle, CURLOPT_RESOLVE, entries_.get()) != CURLE_OK)
        throw SystemError("libcurl refused the addresses of " + host);
}

}  // namespace juv
