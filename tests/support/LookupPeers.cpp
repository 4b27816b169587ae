/*
 * Starts the DNS and autoconfig peers as Python processes whose arguments are a fixed prefix
 * followed by the entries the test gives. It reads back the autoconfig peer's request log and
 * binds a loopback UDP socket that is only polled, never read or answered. LookupEnvironment
 * begins from the PeerEnvironment of the autoconfig peer and replaces its maker and pin entries
 * with the two lookup variables.
 */
#include "support/LookupPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <fstream>
#include <stdexcept>

namespace juvtest {

namespace {

// start is taken by value, so appending rest builds the argument list without touching the
// caller's vector; {python, script} plus {"a=b"} gives three arguments.
std::vector<std::string> Command(std::vector<std::string> start, const std::vector<std::string>& rest) {
    start.insert(start.end(), rest.begin(), rest.end());
    return start;
}

}  // namespace

DnsPeer::DnsPeer(const std::vector<std::string>& zone)
    : process_(Command({JUV_PYTHON, TestPath("tools/mx_responder.py")}, zone)) {}

// dir_ is declared before process_, so it is built first and the log path handed to the server
// already lies in an existing folder.
AutoconfigPeer::AutoconfigPeer(const TestTls& tls, const std::vector<std::string>& routes)
    : process_(Command({JUV_PYTHON, TestPath("tools/autoconfig_server.py"), tls.Folder(), dir_.file("requests.log")},
                       routes)) {}

// A log the server has not written yet fails to open, and the loop then yields an empty list.
std::vector<std::string> AutoconfigPeer::Requests() const {
    std::ifstream log(dir_.file("requests.log"));
    std::vector<std::string> requests;
    for (std::string line; std::getline(log, line);) requests.push_back(line);
    return requests;
}

// The zeroed address leaves sin_port at 0, so bind takes a free port that Address reads back.
SilentResolver::SilentResolver() : socket_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("no UDP port on 127.0.0.1");
}

std::string SilentResolver::Address() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // getsockname reports the port bind chose; ntohs turns it from network order.
    getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// The datagram is never read, so POLLIN stays set and every later wait returns true at once.
bool SilentResolver::AwaitQuery(const std::function<bool()>& ended) const {
    pollfd query{socket_.get(), POLLIN, 0};
    // Short polls only so that ended() is asked again; the wait itself has no limit.
    while (poll(&query, 1, 50) <= 0)
        if (ended()) return false;
    return true;
}

std::map<std::string, std::optional<std::string>> LookupEnvironment(const AutoconfigPeer& database,
                                                                    const DnsPeer& resolver, const TestTls& tls) {
    // The maker URL and the pin are erased, so only the lookup variables point at peers.
    auto environment = PeerEnvironment(database.Url(), tls.CaFile(), "");
    environment.erase("JUV_MAKER_URL");
    environment.erase("JUV_AUTHORITY_PIN");
    environment["JUV_ISPDB_URL"] = database.Url();
    environment["JUV_DNS_RESOLVER"] = resolver.Address();
    return environment;
}

}  // namespace juvtest
