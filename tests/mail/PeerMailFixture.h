// Shared by the suites that run the mail layer against the real Dovecot and Postfix of tests/peers: the
// local suites' mail context, accounts on the peers' servers, and python's imaplib (imap_peer.py) as the
// user's other mail program, acting and reading apart from our client.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "LocalMailFixture.h"
#include "platform/MailPeers.h"
#include "support/TestSupport.h"

namespace mailtest {

// The master store is opened by the base, before the peers' CA replaces the authority's.
class PeerMailTest : public LocalMailTest {
protected:
    PeerMailTest() : peers_(juvtest::MailPeers::Get()) {}

    // An account on the peers' servers; imapPort may be a closed port that stands for an unreachable server.
    void AddPeerAccount(const std::string& address, const std::string& password, uint16_t imapPort) {
        ASSERT_EQ(
            accounts_.AddAccount(std::make_unique<Account>(address, password, 0, peers_.host, imapPort, peers_.host,
                                                           peers_.submissionPort, DateTime::Now(), 0)),
            0);
    }
    void AddPeerAccount(const std::string& address, const std::string& password) {
        AddPeerAccount(address, password, peers_.imapPort);
    }
    // What python's imaplib does or sees as the user; its output.
    std::string ImapPeer(const std::string& user, const std::string& password, const std::string& command,
                         const std::vector<std::string>& args = {}) {
        std::vector<std::string> all = {peers_.host, std::to_string(peers_.imapPort), peers_.ca, user, password,
                                        command};
        all.insert(all.end(), args.begin(), args.end());
        return juvtest::RunPython("mail/imap_peer.py", all);
    }

    const juvtest::MailPeers& peers_;
};

}  // namespace mailtest
