/*
 * Turns a stored account, or settings typed in, into IMAP and SMTP client settings, with implicit
 * TLS only on ports 993 and 465 and STARTTLS on any other. The Test functions try a connection and
 * log-in under an operation trace and turn every std::exception into a result code.
 * ConnectImapAccount resolves the address through AccountManagement, connects and logs in,
 * translating transport failures into a MailError in the current language.
 */
#include "mail/MailClients.h"

#include <exception>

#include "mail/AccountManagement.h"
#include "platform/Exception.h"
#include "platform/TransportError.h"
#include "services/Language.h"
#include "services/OperationTrace.h"

namespace juv {

namespace {

constexpr int kTraceTestSmtp = 149;
constexpr int kTraceTestImap = 150;

constexpr uint16_t kImplicitImapPort = 993;
constexpr uint16_t kImplicitSmtpPort = 465;

constexpr std::string_view kGmail = "gmail";
constexpr std::string_view kBrowserLogin = "Please log in via your web browser";

// The account of the address; its absence is logged (the text, then what logSuffix adds) and thrown.
const Account& AccountOf(LogSink& log, AccountManagement& accounts, const std::string& address,
                         const std::string& logSuffix) {
    // FindAccount's result feeds GetAccount directly; a null account leaves the manager's own
    // error text to explain why.
    const Account* account = accounts.GetAccount(accounts.FindAccount(address));
    if (account == nullptr) {
        const std::string text = accounts.GetErrorMessage();
        // The suffix goes to the log only; the thrown MailError carries the bare text.
        log.Log(text + logSuffix);
        throw MailError(text);
    }
    return *account;
}

ImapSettings ImapSettingsFor(const std::string& host, uint16_t port, const MailTimeouts& timeouts) {
    ImapSettings settings;
    settings.host = host;
    settings.port = port;
    // Example: port 993 gives Implicit, while 143 or any other port gives StartTls.
    settings.tls = ImapTlsForPort(port);
    settings.connectTimeout = timeouts.connect;
    settings.readTimeout = timeouts.read;
    return settings;
}

SmtpSettings SmtpSettingsFor(const std::string& host, uint16_t port, const std::string& user,
                             const std::string& password, const MailTimeouts& timeouts) {
    SmtpSettings settings;
    settings.host = host;
    settings.port = port;
    settings.tls = SmtpTlsForPort(port);
    settings.user = user;
    settings.password = password;
    settings.connectTimeout = timeouts.connect;
    settings.readTimeout = timeouts.read;
    // dataEnd bounds the wait for the answer to the end of the mail's data, apart from the
    // per-read time-out.
    settings.dataEndTimeout = timeouts.dataEnd;
    return settings;
}

}  // namespace

MailTls ImapTlsForPort(uint16_t port) { return port == kImplicitImapPort ? MailTls::Implicit : MailTls::StartTls; }

MailTls SmtpTlsForPort(uint16_t port) { return port == kImplicitSmtpPort ? MailTls::Implicit : MailTls::StartTls; }

SmtpSettings SetupSmtpClient(LogSink& log, AccountManagement& accounts, const std::string& address,
                             const MailTimeouts& timeouts) {
    const Account& account = AccountOf(log, accounts, address, "");
    // The account's address doubles as the SMTP user name.
    return SmtpSettingsFor(account.GetSMTPServer(), static_cast<uint16_t>(account.GetSMTPPort()), account.GetAddress(),
                           account.GetPassword(), timeouts);
}

ImapLogin SetupImapClient(LogSink& log, AccountManagement& accounts, const std::string& address,
                          const MailTimeouts& timeouts) {
    // The address is appended to the logged text with no separator.
    const Account& account = AccountOf(log, accounts, address, address);
    return {ImapSettingsFor(account.GetIMAPServer(), static_cast<uint16_t>(account.GetIMAPPort()), timeouts),
            account.GetAddress(), account.GetPassword()};
}

int32_t TestSmtpAccount(LogSink& log, const std::string& user, const std::string& host, const std::string& password,
                        uint16_t port, const MailTimeouts& timeouts) {
    OperationTrace trace(log, kTraceTestSmtp);
    int32_t result = 1;
    try {
        SmtpSender(SmtpSettingsFor(host, port, user, password, timeouts)).Verify();
    } catch (const std::exception&) {
        // Any std::exception, from building the sender or from Verify, gives 0; the trace ends
        // either way.
        result = 0;
    }
    trace.End();
    return result;
}

int32_t TestImapAccount(LogSink& log, std::unique_ptr<ImapClient>& client, const std::string& user,
                        const std::string& host, const std::string& password, uint16_t port,
                        const MailTimeouts& timeouts) {
    OperationTrace trace(log, kTraceTestImap);
    // Dropping the earlier client first releases a connection left by a previous test, even when
    // this one fails.
    client.reset();
    try {
        client = std::make_unique<ImapClient>(ImapSettingsFor(host, port, timeouts));
        client->Connect();
        client->Login(user, password);
    } catch (const std::exception& e) {
        // A failed attempt leaves the caller with no client rather than one half connected.
        client.reset();
        // A provider that wants its own browser log-in says so in its refusal.
        if (user.find(kGmail) != std::string::npos)
            return std::string_view(e.what()).find(kBrowserLogin) != std::string_view::npos ? -1 : 0;
        trace.End();
        return 0;
    }
    trace.End();
    return 1;
}

std::unique_ptr<ImapClient> ConnectImapAccount(LogSink& log, AccountManagement& accounts, const std::string& address,
                                               const MailTimeouts& timeouts,
                                               const std::vector<std::string>& ignoredCapabilities) {
    ImapLogin login = SetupImapClient(log, accounts, address, timeouts);
    // Set after setup, so the caller's list replaces whatever the setup put there.
    login.settings.ignoredCapabilities = ignoredCapabilities;
    try {
        auto client = std::make_unique<ImapClient>(std::move(login.settings));
        client->Connect();
        client->Login(login.user, login.password.get());
        return client;
    } catch (const TransportError&) {
        const std::string text = CurrentLanguage().Get(Text::imapConnectFailed);
        log.Log(text);
        throw MailError(text);
    }
}

}  // namespace juv
