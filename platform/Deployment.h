// The values that depend on where the program is deployed rather than on what it does: each has a
// compiled default and may be replaced by an environment variable, so tests and the demo can point
// the program at local peers.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace juv {

enum class Deployment {
    MakerBaseAddress,    // JUV_MAKER_URL: the maker's HTTPS server, ending with "/"
    ExtraCaFile,         // JUV_CA_FILE: a CA file trusted besides the system's, for local peers
    AuthorityPin,        // JUV_AUTHORITY_PIN: the authority root's pin (pki/AuthorityClient.h, CertificatePin)
    IspdbBaseAddress,    // JUV_ISPDB_URL: the public mail-server database, ending with "/"
    DnsResolver,         // JUV_DNS_RESOLVER: address[:port] of the resolver of DnsResolver.h; "" for the system's
    ProbeHost,           // JUV_PROBE_HOST: the web host the connectivity probe connects to
    ProbePort,           // JUV_PROBE_PORT: its TCP port, in decimal
    HttpConnectTimeout,  // JUV_HTTP_CONNECT_TIMEOUT_MS: the HTTP client's connection and TLS handshake limit
    HttpTimeout,         // JUV_HTTP_TIMEOUT_MS: the HTTP client's limit for a whole exchange
};

// The environment variable's value when it is set and not empty, else the compiled default.
std::string GetDeploymentValue(Deployment value);

// A value in milliseconds: the variable when it is a whole number from 1 up, else the compiled default
// (0 for a value that is not a number).
std::chrono::milliseconds GetDeploymentMilliseconds(Deployment value);

// The name of the variable that overrides the value.
std::string_view DeploymentVariable(Deployment value);

}  // namespace juv
