// The mail view's hold on the program mails an account received. A mail of the list opens by what its
// row carries: online its UID in "JUV" under the UIDVALIDITY listed, read peeking over a connection the
// session keeps for the mail's \Seen and its deletion; offline its row in the inbox store. Either way
// it comes decrypted, its body opened in the private temporary folder only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace juv {

class ImapClient;
class MimeMessage;
struct ImapFetchedMessage;
class TEmail;
struct MailContext;
struct MailListRow;

// A received mail opened: its decryption's failure is the mail's own error.
struct OpenedMail {
    std::unique_ptr<TEmail> mail;
    std::string containersFolder;  // where its attached files' containers lie
};

class ProgramMailSession {
public:
    // The context must outlive the session.
    explicit ProgramMailSession(MailContext& context);
    ~ProgramMailSession();
    ProgramMailSession(const ProgramMailSession&) = delete;
    ProgramMailSession& operator=(const ProgramMailSession&) = delete;

    // The received mail of the row, of the row's account, decrypted with the salt; where it is read
    // follows the row alone. A server row is read over a new connection (the earlier one closed), from
    // "JUV" as long as its UIDVALIDITY is the row's (else TransportError), and only within the context's
    // limits: a mail above them is logged and refused with MailError -11272, unfetched when its declared
    // size tells. Its attached files' containers are saved in the attachments folder and its inbox-store
    // row is found, for the deletion; step runs once the mail is fetched and once its containers are
    // saved. An inbox-store row is loaded from that store. A connection or the store that fails, or a
    // row of another store, is logged and thrown as MailError.
    OpenedMail Open(const MailListRow& row, const std::string& salt, const std::function<void()>& step = {});
    // Whether the last mail opened was read from the server.
    bool HoldsServerMail() const { return opened_.has_value(); }
    // \Seen on the server for the last mail read there, unless it had it already; once.
    void MarkSeen();
    // Deletes the last mail read from the server, which the mail given is: its containers in the
    // attachments folder; \Deleted and UID EXPUNGE of its UID alone in "JUV" over the session's
    // connection, a new one when that was lost; then its inbox-store row. Whether the server let it go:
    // false when it refused, or cannot expunge one UID alone and keeps it flagged. A connection or the
    // store that fails is logged and thrown as MailError.
    bool Delete(TEmail& mail);

private:
    // The mail read from the server, as its row named it.
    struct ServerMail {
        std::string address;
        uint32_t uid = 0;
        uint32_t uidValidity = 0;
        bool seen = false;
    };

    void Connect(const std::string& address);
    // "JUV" selected on the open connection; another UIDVALIDITY than the one listed throws.
    ImapClient& SelectProgramMailbox(uint32_t uidValidity);
    OpenedMail Retrieve(const MailListRow& row, const std::string& salt, const std::function<void()>& step);
    // The whole mail of that UID in the selected mailbox, peeking, with its flags; one above the limits
    // is refused, and one the mailbox no longer has throws TransportError.
    ImapFetchedMessage FetchWhole(ImapClient& client, uint32_t uid);
    [[noreturn]] void RefuseTooLarge(uint32_t uid, const std::string& size);
    OpenedMail Load(const MailListRow& row, const std::string& salt);
    void SaveReceivedParts(const MimeMessage& message);
    void RemoveSavedParts(TEmail& mail);
    bool Expunge(uint32_t uid);

    MailContext& context_;
    std::unique_ptr<ImapClient> imap_;
    std::optional<ServerMail> opened_;
};

}  // namespace juv
