// Shared by the suites that run the mail layer against the real Dovecot and Postfix of tests/peers: the
// mail context over the test's data root, accounts on the peers' servers, and python's imaplib
// (imap_peer.py) as the user's other mail program, acting and reading apart from our client.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "MailFixture.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "platform/MailPeers.h"
#include "support/TestSupport.h"

namespace mailtest {

// Generous: the peers answer slowly on a loaded machine.
inline const MailTimeouts kPatient{std::chrono::seconds(20), std::chrono::seconds(20)};

class PeerMailTest : public MailTest {
protected:
    PeerMailTest()
        : master_(Open("JUVCert")),  // before the peers' CA replaces the authority's
          peers_(juvtest::MailPeers::Get()),
          accounts_(parameters_->GetParametersDir(), *master_, *parameters_),
          book_(*parameters_),
          stores_(*parameters_, *store_),
          context_{*parameters_, accounts_, *store_, book_, stores_.inbox, stores_.sent, stores_.drafts, kPatient, {}} {
    }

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

    std::unique_ptr<TCertManager> master_;
    const juvtest::MailPeers& peers_;
    AccountManagement accounts_;
    TAddressBook book_;
    LocalStores stores_;
    MailContext context_;
};

}  // namespace mailtest
