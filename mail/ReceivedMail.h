// The program mails that arrive in "JUV", as every reader of that mailbox takes them: fetched whole
// within a byte budget, and opened into a mail whose body is decrypted in the private temporary folder.
// A received mail is written by a stranger: its bytes are counted as they come, whatever sizes the
// server declares, and its plain body never lies where a killed run would leave it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mail/MailLimits.h"
#include "platform/ImapClient.h"

namespace juv {

class LogSink;
class MimeMessage;
class TCertManager;
class TEmail;
class TParameters;

// The whole messages of the UIDs in the selected mailbox, peeking, as many as the limits' fetch budget
// holds (the rest deferred or too large, as UidFetchWithin tells). Answers for other UIDs are logged and
// dropped, and so is an answer without the message: only the mails asked for come back.
ImapFetchAnswer FetchWholeMails(ImapClient& client, const std::vector<uint32_t>& uids, const MailLimits& limits,
                                LogSink& log);

// The received message as a mail of the account: addresses, date, subject tag, seen from the IMAP
// flags, and the names of its parts in the program's forms. Its body's container is written into the
// private bodies folder, decrypted from there into memory with the account's key pair and the salt,
// and deleted whatever the outcome, which stays in the mail's error. Throws as BodiesFolder.
std::unique_ptr<TEmail> OpenReceivedMessage(TParameters& settings, TCertManager& mailsStore, const MimeMessage& message,
                                            const std::vector<std::string>& flags, const std::string& salt,
                                            const std::string& account);

}  // namespace juv
