// The user's mail accounts (at most 100) and their encrypted file "juv_accounts.txt" in the Parameters
// folder: a random 16-byte IV and the AES-256-CBC encryption (PKCS#7 padding) of the plain form under
// the master password's key. The plain form is line 0 the number of accounts, then eight lines per
// account (address, password, server type, incoming server, incoming port, SMTP server, SMTP port,
// creation date as a day number with a "."), lines ended by CR LF; it lives only in memory, in buffers
// that wipe themselves. The file is replaced whole or not at all and is read-only between writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/SecureMemory.h"
#include "mail/EmailStores.h"
#include "mail/MailLimits.h"
#include "mail/MailTimeouts.h"
#include "mail/ServerSteps.h"
#include "mail/StoreSteps.h"
#include "platform/DateTime.h"
#include "platform/StagedFiles.h"
#include "services/LogSink.h"

namespace juv {

class AccountManagement;
class HttpClient;
class ImapClient;
class TAddressBook;
class TCertManager;
class TParameters;
struct MailList;

constexpr int32_t kAccountNull = -10504;
constexpr int32_t kAccountsFull = -10505;
constexpr int32_t kAccountExists = -10506;
constexpr int32_t kAccountsEmpty = -10507;
constexpr int32_t kAccountNotListed = -10508;
constexpr int32_t kAccountInvalid = -10509;

constexpr size_t kMaxAccounts = 100;
inline constexpr std::string_view kAccountsFileName = "juv_accounts.txt";

constexpr int32_t kServerTypeImap = 0;
constexpr int32_t kServerTypeOther = 1;

// What the listings, the new-mail check and the sendings of an account work with; each object outlives the
// calls.
struct MailContext {
    TParameters& settings;        // the log, and the Parameters folder where received bodies are opened
    AccountManagement& accounts;  // the clients' set-up from the accounts, and the progress value
    TCertManager& mailsStore;     // "MailsCert": decryption, and the certificates that come by mail
    TAddressBook& addressBook;
    TInboxEmailMan& inbox;  // the program mails received, kept to be read offline
    TSentEmailMan& sentMails;
    TDraftsEmailMan& drafts;
    MailTimeouts timeouts{};
    // IMAP extensions not to use even when the server offers them.
    std::vector<std::string> ignoredImapCapabilities{};
    MailLimits limits{};  // of the mails fetched whole: listed, imported and opened
    // Where a sending uses the stores and the accounts: in place, but for the queued-mail worker's pass.
    StoreStepRunner storeSteps{};
};

class Account {
public:
    // For type 0 the incoming pair is the IMAP server's, for type 1 the other kind's (kept, never used
    // to connect); any other type keeps neither.
    Account(std::string address, std::string password, int32_t serverType, std::string incomingServer,
            int32_t incomingPort, std::string smtpServer, int32_t smtpPort, DateTime creationDate,
            int32_t newMessageCount);

    const std::string& GetAddress() const { return address_; }
    void SetAddress(const std::string& address) { address_ = address; }
    const std::string& GetPassword() const { return password_.get(); }
    void SetPassword(const std::string& password) { password_ = password; }
    int32_t GetServerType() const { return serverType_; }
    void SetServerType(int32_t type) { serverType_ = type; }
    const std::string& GetIMAPServer() const { return imapServer_; }
    void SetIMAPServer(const std::string& server) { imapServer_ = server; }
    int32_t GetIMAPPort() const { return imapPort_; }
    void SetIMAPPort(int32_t port) { imapPort_ = port; }
    const std::string& GetType1Server() const { return type1Server_; }
    void SetType1Server(const std::string& server) { type1Server_ = server; }
    int32_t GetType1Port() const { return type1Port_; }
    void SetType1Port(int32_t port) { type1Port_ = port; }
    const std::string& GetSMTPServer() const { return smtpServer_; }
    void SetSMTPServer(const std::string& server) { smtpServer_ = server; }
    int32_t GetSMTPPort() const { return smtpPort_; }
    void SetSMTPPort(int32_t port) { smtpPort_ = port; }
    const DateTime& GetCreationDate() const { return creationDate_; }
    void SetCreationDate(const DateTime& date) { creationDate_ = date; }
    int32_t GetNewMessageCount() const { return newMessageCount_; }
    void SetNewMessageCount(int32_t count) { newMessageCount_ = count; }
    int32_t GetMessageCount() const { return messageCount_; }
    int32_t GetPageStart() const { return pageStart_; }
    int32_t GetLastError() const { return error_; }
    std::string GetErrorMessage() const;

    // Pages of ten mails.
    void NextPage() { pageStart_ += 10; }
    void PreviousPage() { pageStart_ -= 10; }
    bool HasPreviousPage() const { return pageStart_ >= 10; }

    // Synchronises the account's IMAP mailbox and lists one page of it, newest first, with the progress
    // going from 0 to 100 through the manager. The program mails of INBOX move into "JUV" (created when
    // missing) in one command, keeping their arrival order; the certificates that came by mail are
    // imported (each only from its owner's address) with their owners made contacts, and their mails
    // removed from INBOX. Nothing else of INBOX is touched and no plain EXPUNGE runs there. Then the
    // page of "JUV" is fetched (at most ten mails, peeking: unread mails stay unread), decrypted and
    // listed under "From: ", and kept in the inbox store; a mail that cannot be stored or decrypted is
    // logged and listed from its envelope, its tag as subject. The message count becomes the number of
    // the program mails in "JUV" not flagged \Deleted (those the pages list), the new-message count
    // that of the unread mails listed. A failure of the certificate store or the address book becomes
    // the error and ends the operation (returned); network failures throw TransportError. Every exchange
    // with the server runs through run, the stores' work between them on the calling thread.
    int32_t SynchronizeInbox(MailList& list, const std::string& salt, MailContext& context,
                             const ServerStepRunner& run = RunHere);
    // Counts the unread program mails in INBOX not announced yet, and remembers them as announced; the
    // count is also the new-message count. A failed connection or log-in is logged and thrown as
    // MailError with "Could not connect to imap server, please check your connection details" in the
    // current language; a later network failure throws TransportError.
    int32_t CheckNewMessages(MailContext& context);
    // A page of the account's mails in a local store, under "To: " in the current language, with the
    // progress going from 0 to 100 through the manager: the sent mails and the drafts newest first, the
    // received mails (those whose To list holds the address) in the store's order. Each mail is loaded
    // decrypted; its row carries its store row id. The message count becomes the number of the
    // account's mails in the store. A store failure becomes the error and ends the listing (returned).
    int32_t ListSentMails(MailList& list, const std::string& salt, MailContext& context);
    int32_t ListDrafts(MailList& list, const std::string& salt, MailContext& context);
    int32_t ListInbox(MailList& list, const std::string& salt, MailContext& context);

    // The account's eight lines of the plain accounts form.
    std::vector<std::string> ToStringList() const;
    // What the file can hold and a connection can use: type 0 or 1, ports of 1 to 65535 (the stored
    // incoming one and the SMTP one), and no CR or LF in a text.
    bool IsStorable() const;

private:
    // Lists the page of "JUV" into the list's rows.
    void ListProgramMails(ImapClient& client, MailList& list, const std::string& salt, MailContext& context,
                          const ServerStepRunner& run);
    // A page of the store, taken newest first or in the store's order.
    template <class Store>
    int32_t ListStore(Store& store, bool newestFirst, int traceNumber, MailList& list, const std::string& salt,
                      MailContext& context);

    std::string address_;
    Wiped<std::string> password_;  // wiped when it is replaced and when the account goes
    int32_t serverType_ = 0;
    std::string imapServer_;
    int32_t imapPort_ = 0;
    std::string type1Server_;
    int32_t type1Port_ = 0;
    std::string smtpServer_;
    int32_t smtpPort_ = 0;
    DateTime creationDate_;
    int32_t newMessageCount_ = 0;
    int32_t messageCount_ = 0;
    int32_t pageStart_ = 0;
    int32_t error_ = 0;
    std::vector<std::string> announcedDates_;  // of the INBOX mails the new-mail check has announced
};

class AccountManagement {
public:
    using ProgressEvent = std::function<void(AccountManagement& sender)>;

    // parametersDir ends with "/". The master identity's store ("JUVCert") derives the file's key from
    // the password and the salt; the log receives the trace lines. Both must outlive the manager.
    AccountManagement(const std::string& parametersDir, TCertManager& masterStore, LogSink& log);

    // Takes the account when it is accepted; on a refusal the caller keeps it. Refused: null (-10504),
    // a 101st account (-10505), an address already listed, compared exactly (-10506), an account the
    // file cannot hold (-10509).
    int32_t AddAccount(std::unique_ptr<Account>&& account);
    // Takes the account of that address out of the list and hands it back (null when none). An empty
    // list -10507.
    std::unique_ptr<Account> DeleteAccount(const std::string& address);
    // Copies the source's settings over the account at the index (-10508 when none, -10509 when the
    // source cannot be stored); its counts, page and announced dates stay.
    int32_t ModifyAccount(const Account& source, int32_t index);
    int32_t IndexOf(const std::string& address);
    int32_t FindAccount(const std::string& address);
    int32_t GetCount() const { return static_cast<int32_t>(accounts_.size()); }
    // Null with -10508 when the index is not that of an account.
    Account* GetAccount(int32_t index);
    Account* GetCurrentAccount();
    // The current account becomes the one whose address is the longest found inside the text (the last
    // in list order of equal length); "" when none is.
    void SetCurrentAccount(const std::string& text);
    const std::string& GetCurrentAddress() const { return currentAddress_; }
    std::vector<std::string> GetAddressList() const;

    // The start's online pass: the authority's root and revocation list are refreshed in both
    // certificate stores (the stored copies stay when the server cannot be reached), then every account
    // is synchronised, from the last to the first, so the list ends with the first account's page. An
    // account that fails is logged and the others still run; the first failure is reported at the end:
    // thrown again when it was thrown, else its code becomes the error (returned). The accounts'
    // exchanges run through run (SynchronizeInbox); a cancel ends the pass.
    int32_t SynchronizeAllAccounts(MailList& list, const HttpClient& client, const std::string& salt,
                                   MailContext& context, const ServerStepRunner& run = RunHere);
    // The start's offline pass: every account's received mails are listed from the local store, from
    // the last account to the first, so the list ends with the first account's page. Each account keeps
    // the outcome of its own listing.
    int32_t ListAllInboxes(MailList& list, const std::string& salt, MailContext& context);

    // Loads the accounts file under the password (flag true), or opens it with the old key (64
    // hexadecimal characters) and writes it again under the new password (flag false, the password
    // change). Accounts already loaded are not added again. A missing file is created holding no
    // account. A file that does not open (wrong password, damaged, truncated) loads nothing and stays as
    // it was. A number line that is not a number throws MailError, keeping the accounts before it.
    // With staged files, the file written again is staged and replaces the old one at their commit.
    int32_t LoadAccounts(bool flag, std::string_view key, std::string_view password, std::string_view salt,
                         StagedFiles* staged = nullptr);
    // Writes every account under the password. Nothing is written when an account cannot be stored
    // (-10509); a failed write leaves the previous file.
    int32_t SaveAccounts(std::string_view password, std::string_view salt);
    // The file from the plain form, and the plain form from the file (by the password or by the key).
    int32_t EncryptAccountsFile(const SecureBytes& plain, std::string_view password, std::string_view salt,
                                StagedFiles* staged = nullptr);
    int32_t DecryptAccountsFile(std::string_view password, std::string_view salt, SecureBytes& plain);
    int32_t DecryptAccountsFileWithKey(std::string_view key, SecureBytes& plain);

    void SetOnProgress(ProgressEvent event) { onProgress_ = std::move(event); }
    void SetProgress(int32_t value);
    int32_t GetProgress() const { return progress_; }

    int32_t GetLastError() const { return error_; }
    std::string GetErrorMessage() const;

private:
    int32_t Fail(int32_t code) { return error_ = code; }
    int32_t Find(const std::string& address, int traceNumber);
    // The 32 key bytes of the key text; 0 or the conversion's code.
    int32_t KeyBytes(std::string_view keyText, SecureBytes& key);
    int32_t DecryptWith(const SecureBytes& key, SecureBytes& plain);
    int32_t EncryptWith(const SecureBytes& key, const SecureBytes& plain, StagedFiles* staged);
    int32_t DerivedKey(std::string_view password, std::string_view salt, SecureBytes& key);

    std::string accountsFile_;
    TCertManager& masterStore_;
    LogSink& log_;
    std::vector<std::unique_ptr<Account>> accounts_;
    int32_t error_ = 0;
    std::string currentAddress_;
    int32_t progress_ = 0;
    ProgressEvent onProgress_;
};

}  // namespace juv
