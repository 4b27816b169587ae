// Every connection to a user's mail server is set up here: from a stored account, or from settings
// typed in before the account exists. The port decides the TLS mode (IMAP 993 and SMTP 465 at once,
// any other port by a STARTTLS that must succeed); TLS is always verified (chain, host name, TLS 1.2
// or later), so no password leaves before it is up; and every connection has a connect time-out and a
// time-out on each wait for the server, so a silent server cannot hold the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/SecureMemory.h"
#include "mail/MailTimeouts.h"
#include "platform/ImapClient.h"
#include "platform/SmtpSender.h"
#include "services/LogSink.h"

namespace juv {

class AccountManagement;

MailTls ImapTlsForPort(uint16_t port);
MailTls SmtpTlsForPort(uint16_t port);

struct ImapLogin {
    ImapSettings settings;
    std::string user;
    Wiped<std::string> password;  // wiped when the log-in goes
};

// Each function below writes its refusal or its trace lines to the log it is given.

// The client settings of the account of that address: host, port and its TLS mode, user name (the
// address), password, time-outs. An address no account has: the manager's text (-10508) is logged (for
// IMAP followed by the address) and thrown as MailError.
SmtpSettings SetupSmtpClient(LogSink& log, AccountManagement& accounts, const std::string& address,
                             const MailTimeouts& timeouts = {});
ImapLogin SetupImapClient(LogSink& log, AccountManagement& accounts, const std::string& address,
                          const MailTimeouts& timeouts = {});

// 1 when the SMTP server takes the connection and the log-in, 0 on any failure; never throws.
int32_t TestSmtpAccount(LogSink& log, const std::string& user, const std::string& host, const std::string& password,
                        uint16_t port, const MailTimeouts& timeouts = {});
// 1 when the IMAP server takes the connection and the log-in, leaving the client connected; -1 when a
// user name holding "gmail" is refused with the provider's "Please log in via your web browser"; 0 for
// any other failure; never throws. A client left connected by an earlier call is closed first.
int32_t TestImapAccount(LogSink& log, std::unique_ptr<ImapClient>& client, const std::string& user,
                        const std::string& host, const std::string& password, uint16_t port,
                        const MailTimeouts& timeouts = {});

// A client of the IMAP server of the account of that address, connected and logged in, leaving out the
// extensions ignored. An address no account has throws as SetupImapClient; a connection or a log-in
// that fails is logged and thrown as MailError, with the connection text in the current language.
std::unique_ptr<ImapClient> ConnectImapAccount(LogSink& log, AccountManagement& accounts, const std::string& address,
                                               const MailTimeouts& timeouts,
                                               const std::vector<std::string>& ignoredCapabilities = {});

}  // namespace juv
