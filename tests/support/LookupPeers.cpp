#include "support/LookupPeers.h"

#include <fstream>

namespace juvtest {

namespace {

std::vector<std::string> Command(std::vector<std::string> start, const std::vector<std::string>& rest) {
    start.insert(start.end(), rest.begin(), rest.end());
    return start;
}

}  // namespace

DnsPeer::DnsPeer(const std::vector<std::string>& zone)
    : process_(Command({JUV_PYTHON, TestPath("tools/mx_responder.py")}, zone)) {}

AutoconfigPeer::AutoconfigPeer(const TestTls& tls, const std::vector<std::string>& routes)
    : process_(Command({JUV_PYTHON, TestPath("tools/autoconfig_server.py"), tls.Folder(), dir_.file("requests.log")},
                       routes)) {}

std::vector<std::string> AutoconfigPeer::Requests() const {
    std::ifstream log(dir_.file("requests.log"));
    std::vector<std::string> requests;
    for (std::string line; std::getline(log, line);) requests.push_back(line);
    return requests;
}

std::map<std::string, std::optional<std::string>> LookupEnvironment(const AutoconfigPeer& database,
                                                                    const DnsPeer& resolver, const TestTls& tls) {
    auto environment = PeerEnvironment(database.Url(), tls.CaFile(), "");
    environment.erase("JUV_MAKER_URL");
    environment.erase("JUV_AUTHORITY_PIN");
    environment["JUV_ISPDB_URL"] = database.Url();
    environment["JUV_DNS_RESOLVER"] = resolver.Address();
    return environment;
}

}  // namespace juvtest
