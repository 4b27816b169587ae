/*
 * Reads the peers file as NAME=VALUE lines into a map. It then builds the host, both ports and the
 * two demo mailboxes from that map, throwing juv::ArgumentError when a value is missing, empty or
 * not a port.
 */
#include "DemoPeers.h"

#include <fstream>
#include <map>

#include "platform/Exception.h"
#include "ui/presenters/AddAccountPresenter.h"

namespace juvdemo {

namespace {

using Values = std::map<std::string, std::string>;

// An empty value counts as missing, so a line reading "PEERS_HOST=" throws just as an absent line
// does.
const std::string& Value(const Values& values, const std::string& name) {
    const auto found = values.find(name);
    if (found == values.end() || found->second.empty()) throw juv::ArgumentError("peers file without " + name);
    return found->second;
}

int32_t Port(const Values& values, const std::string& name) {
    const std::optional<int32_t> port = juv::PortNumber(Value(values, name));
    if (!port) throw juv::ArgumentError(name + " is not a port");
    return *port;
}

}  // namespace

DemoPeers ReadPeersFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw juv::ArgumentError("cannot read the peers file " + path);
    Values values;
    for (std::string line; std::getline(file, line);) {
        const size_t equals = line.find('=');
        // Only the first '=' splits the line, so "PEERS_ALICE_PASSWORD=a=b" keeps "a=b". Lines
        // without '=' are skipped, and a name given twice keeps its last value.
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return {Value(values, "PEERS_HOST"),
            Port(values, "PEERS_IMAP_PORT"),
            Port(values, "PEERS_SUBMISSION_PORT"),
            {Value(values, "PEERS_ALICE"), Value(values, "PEERS_ALICE_PASSWORD"), "Alice", "Demo"},
            {Value(values, "PEERS_BOB"), Value(values, "PEERS_BOB_PASSWORD"), "Bob", "Demo"}};
}

}  // namespace juvdemo
