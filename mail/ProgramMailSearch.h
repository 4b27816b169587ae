// The search's look into the program mailbox "JUV" of an account, which only reads: the mailbox is
// opened read-only (EXAMINE) and mails are fetched with BODY.PEEK, so that searching changes no flag.
// Whole mails come a batch at a time within a byte budget, whatever sizes the server declares, and
// each is decrypted with its body opened in the private temporary folder only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/MailLimits.h"
#include "mail/MailTimeouts.h"

namespace juv {

class AccountManagement;
class ImapClient;
class TCertManager;
class TEmail;
class TParameters;
struct ImapFetchedMessage;

// One message of "JUV" as its envelope and flags tell it.
struct ProgramMailEnvelope {
    uint32_t uid = 0;
    bool deleted = false;
    bool program = false;  // its subject is the program's tag
    std::string from;
    std::vector<std::string> to;
};

struct ProgramFolder {
    uint32_t uidValidity = 0;
    uint32_t total = 0;  // every message of the folder
    std::vector<ProgramMailEnvelope> newestFirst;
};

// A program mail read from "JUV": decrypted, the decryption's failure being its own error, and what its
// message's headers say.
struct FoundMail {
    uint32_t uid = 0;
    std::unique_ptr<TEmail> mail;
    std::string tag;   // the subject sent: the tag alone
    std::string from;  // the From header, decoded
    std::string date;  // as the mail list writes dates; "" without a readable Date header
};

class ProgramMailSearch {
public:
    // Each object must outlive the search.
    ProgramMailSearch(TParameters& settings, AccountManagement& accounts, TCertManager& mailsStore,
                      MailTimeouts timeouts, MailLimits limits);
    ~ProgramMailSearch();
    ProgramMailSearch(const ProgramMailSearch&) = delete;
    ProgramMailSearch& operator=(const ProgramMailSearch&) = delete;

    // The account's "JUV" opened read-only over a new connection, kept until the next; none when the
    // account has no such folder. An account that is not listed throws as SetupImapClient; a connection
    // that fails is logged and thrown as MailError.
    std::optional<ProgramFolder> Examine(const std::string& account);
    // The mails of those UIDs of the folder Examine opened last, for its account, each handed to examine
    // once read and decrypted with the salt, in no set order. A mail that is not a message, does not
    // decrypt or is larger than the budget is logged and left out; one the server no longer has too.
    void ReadMails(const std::vector<uint32_t>& uids, const std::string& salt,
                   const std::function<void(FoundMail&)>& examine);
    // The account's mail of that UID, decrypted with the salt, the decryption's failure being its own
    // error; none when "JUV" has another UIDVALIDITY now or no longer has the mail (or it outgrew the
    // budget). Throws MessageError when it is not a message.
    std::optional<FoundMail> Read(const std::string& account, uint32_t uid, uint32_t uidValidity,
                                  const std::string& salt);

private:
    // The account's "JUV" opened read-only over a new connection, its envelopes not read yet.
    std::optional<ProgramFolder> Open(const std::string& account);
    // The fetched mail handed to examine once it decrypts; else logged.
    void Deliver(const ImapFetchedMessage& fetched, const std::string& salt,
                 const std::function<void(FoundMail&)>& examine);
    FoundMail Found(const ImapFetchedMessage& fetched, const std::string& salt);

    TParameters& settings_;
    AccountManagement& accounts_;
    TCertManager& mailsStore_;
    MailTimeouts timeouts_;
    MailLimits limits_;
    std::string account_;  // whose "JUV" is examined
    std::unique_ptr<ImapClient> imap_;
};

}  // namespace juv
