// The running test peers (Dovecot and Postfix from tests/peers), as their start script described
// them in the file named by JUV_PEERS_ENV, and small helpers the transport tests share.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/ImapClient.h"
#include "platform/SmtpSender.h"

namespace juvtest {

struct MailPeers {
    std::string host, ca;
    uint16_t imapsPort = 0, imapPort = 0, smtpsPort = 0, submissionPort = 0;
    std::string alice, alicePassword, bob, bobPassword;
    // Each of these serves one suite alone, which may empty its mailboxes.
    std::string carol, carolPassword, dave, davePassword, frank, frankPassword, grace, gracePassword, heidi,
        heidiPassword;

    // Read once; trusts the peers' CA through JUV_CA_FILE. Throws when the peers are not running.
    static const MailPeers& Get();

    juv::ImapSettings Imap(juv::MailTls tls) const;
    juv::SmtpSettings Smtp(juv::MailTls tls, const std::string& user, const std::string& password) const;

    // Waits (up to a minute: delivery is slow on a loaded machine) until the user's INBOX holds `count`
    // messages; fails the calling test when it holds another number then.
    void WaitForInbox(const std::string& user, const std::string& password, uint32_t count) const;
};

// Names the instances of a test run on both TLS modes.
std::string TlsModeName(const ::testing::TestParamInfo<juv::MailTls>& info);

// A tag no other test run shares, for subjects and mailbox names.
std::string UniqueTag();

// With a logged-in client: waits (up to 20 s) until INBOX holds `count` messages whose subject
// contains tag, and returns their UIDs. INBOX is left selected.
std::vector<uint32_t> WaitForMail(juv::ImapClient& client, const std::string& tag, size_t count);

}  // namespace juvtest
