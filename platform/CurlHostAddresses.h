// libcurl connects to the addresses of our own name lookup (DnsResolver.h), which a cancel ends at
// once, rather than looking the host up itself: a cancel cannot end libcurl's lookup, and libcurl waits
// for it before it returns. The host keeps its name for the TLS server name and the certificate check.
// libcurl still looks up by itself the hosts it meets later (redirects), a proxy, and a host that the
// environment's no_proxy exempts from the proxy.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace juv {

class CancelToken;

class CurlHostAddresses {
public:
    // Looks host up (until LookupDeadline of the connection's timeout) and hands its addresses to handle
    // for host:port, for the whole transfer. The host is the one of handle's URL, in its form of
    // HostName.h (ServerName), without brackets: libcurl would read an entry whose host begins with "-"
    // as a removal. Nothing is looked up for a numeric address, nor when the environment names a proxy
    // for scheme: libcurl then connects to the proxy, which looks the host up. Throws as ResolveHost.
    CurlHostAddresses(CURL* handle, std::string_view scheme, const std::string& host, uint16_t port,
                      std::chrono::milliseconds timeout, const CancelToken* cancel);

private:
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> entries_{nullptr, curl_slist_free_all};
};

}  // namespace juv
