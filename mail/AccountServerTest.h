// The account dialog's test of an account's two servers before the account is kept: a log-in to the
// IMAP server, its connection closed at once, then to the SMTP server, each over verified TLS.
#pragma once

#include <cstdint>
#include <string>

#include "mail/MailTimeouts.h"

namespace juv {

class LogSink;

enum class ServerTest { Passed, ImapFailed, ImapBrowserLogin, SmtpFailed };

// TestImapAccount, then TestSmtpAccount once IMAP passed; the user name is the address.
ServerTest TestAccountServers(LogSink& log, const std::string& address, const std::string& password,
                              const std::string& imapHost, uint16_t imapPort, const std::string& smtpHost,
                              uint16_t smtpPort, const MailTimeouts& timeouts = {});

}  // namespace juv
