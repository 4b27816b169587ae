// Peers for the server-settings lookups: a DNS responder answering MX queries from a zone the test
// gives (tests/tools/mx_responder.py) and a stand-in for the public mail-server database serving files
// by exact request target (tests/tools/autoconfig_server.py), each on a free port of 127.0.0.1 and
// stopped when the test lets go of it or dies; and a resolver that never answers, for the cancels.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"
#include "support/AuthorityPeer.h"

namespace juvtest {

class DnsPeer {
public:
    // Each entry NAME=ANSWER as mx_responder.py reads it ("example.test=mx1.example,mx2.example").
    explicit DnsPeer(const std::vector<std::string>& zone);
    // The JUV_DNS_RESOLVER value that reaches it.
    std::string Address() const { return "127.0.0.1:" + process_.FirstLine(); }

private:
    PeerProcess process_;
};

class AutoconfigPeer {
public:
    // Each entry PATH=ANSWER as autoconfig_server.py reads it ("/v1.1/example.com=200:/path/file.xml").
    AutoconfigPeer(const TestTls& tls, const std::vector<std::string>& routes);
    // The JUV_ISPDB_URL value that reaches it, ending with "/".
    std::string Url() const { return "https://localhost:" + process_.FirstLine() + "/"; }
    // The request targets received so far, in order.
    std::vector<std::string> Requests() const;

private:
    TempDir dir_;
    PeerProcess process_;
};

// A UDP port of 127.0.0.1 that takes queries and answers none.
class SilentResolver {
public:
    SilentResolver();
    // The JUV_DNS_RESOLVER value that reaches it.
    std::string Address() const;
    // Waits until a query has come, true, or until ended() says the lookup ended without one, false.
    // A query stays: a later wait sees it too.
    bool AwaitQuery(const std::function<bool()>& ended) const;

private:
    juv::FileDescriptor socket_;
};

// Points the lookups at the peers, with the test CA and no proxy between.
std::map<std::string, std::optional<std::string>> LookupEnvironment(const AutoconfigPeer& database,
                                                                    const DnsPeer& resolver, const TestTls& tls);

}  // namespace juvtest
