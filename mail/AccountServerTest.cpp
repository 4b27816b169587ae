/*
 * Tests an account's IMAP log-in, then its SMTP log-in only when IMAP passed, and maps the results
 * to a ServerTest value.
 */
#include "mail/AccountServerTest.h"

#include <memory>

#include "mail/MailClients.h"

namespace juv {

ServerTest TestAccountServers(LogSink& log, const std::string& address, const std::string& password,
                              const std::string& imapHost, uint16_t imapPort, const std::string& smtpHost,
                              uint16_t smtpPort, const MailTimeouts& timeouts) {
    std::unique_ptr<ImapClient> imap;
    const int32_t imapResult = TestImapAccount(log, imap, address, imapHost, password, imapPort, timeouts);
    // Dropping the client closes the IMAP connection before SMTP is tried.
    imap.reset();
    if (imapResult == 0) return ServerTest::ImapFailed;
    // A result of -1 from the IMAP test also stops before SMTP.
    if (imapResult == -1) return ServerTest::ImapBrowserLogin;
    if (TestSmtpAccount(log, address, smtpHost, password, smtpPort, timeouts) == 0) return ServerTest::SmtpFailed;
    return ServerTest::Passed;
}

}  // namespace juv
