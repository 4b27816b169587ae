// Reading back the certificate mails the mail peers delivered, for the suites that send them.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/ImapClient.h"
#include "platform/MailPeers.h"
#include "platform/MimeMessage.h"

namespace mailtest {

// The certificate mails in the user's INBOX whose text begins with the line, once `count` have come
// (or a minute has passed).
inline std::vector<juv::MimeMessage> CertificateMails(const std::string& user, const std::string& password,
                                                      const std::string& line, size_t count) {
    using namespace std::chrono_literals;
    juv::ImapClient client(juvtest::MailPeers::Get().Imap(juv::MailTls::StartTls));
    client.Connect();
    client.Login(user, password);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        client.Select("INBOX");
        std::vector<juv::MimeMessage> found;
        const auto uids = client.UidSearch({juv::ImapArg::Atom("SUBJECT"), juv::ImapArg::String("[JUV]Certificate")});
        if (!uids.empty()) {
            juv::ImapFetchItems items;
            items.body = true;
            for (const juv::ImapFetchedMessage& fetched : client.UidFetch(juv::FormatUidSet(uids), items)) {
                juv::MimeMessage message = juv::MimeMessage::Parse(*fetched.body);
                if (message.text && message.text->starts_with(line + "\r\n")) found.push_back(std::move(message));
            }
        }
        if (found.size() >= count || std::chrono::steady_clock::now() > deadline) return found;
        std::this_thread::sleep_for(100ms);
    }
}

}  // namespace mailtest
