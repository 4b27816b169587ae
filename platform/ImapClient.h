// Our IMAP client: one connection to one server, always over verified TLS (implicit, or a STARTTLS
// that must succeed before anything else is said), UID-based commands, and the server's own text
// in every refusal. Every failure throws TransportError; after a time-out or a broken answer the
// connection is closed, while a refusal (NO, BAD) leaves it usable.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ImapFetch.h"
#include "platform/ImapParser.h"
#include "platform/ImapUidSet.h"
#include "platform/TlsConnection.h"
#include "platform/TlsSettings.h"

namespace juv {

struct ImapSettings {
    std::string host;
    uint16_t port = 0;
    MailTls tls = MailTls::StartTls;
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds readTimeout{60000};  // negative: wait for ever
    const CancelToken* cancel = nullptr;  // ends any wait at once (none: the thread's); must outlive the client
    // Extensions the client must not use even when the server offers them ("MOVE", "UIDPLUS" ...),
    // for servers that announce an extension they get wrong.
    std::vector<std::string> ignoredCapabilities;
    ImapLimits limits;
};

enum class ImapAuth { Automatic, Login, Plain };  // Automatic: AUTHENTICATE PLAIN when offered

struct ImapMailbox {
    uint32_t exists = 0, recent = 0, unseen = 0, uidValidity = 0, uidNext = 0;
    std::vector<std::string> flags, permanentFlags;
    bool readOnly = false;
};

struct ImapStatus {
    uint32_t messages = 0, recent = 0, unseen = 0, uidNext = 0, uidValidity = 0;
};

struct ImapListEntry {
    std::vector<std::string> attributes;  // "\\HasNoChildren", "\\Noselect" ...
    std::string delimiter;                // "" when the server has no hierarchy
    std::string name;                     // as the server sends it
};

// One search key or argument: atoms go as they are, strings quoted or as literals.
class ImapArg {
public:
    static ImapArg Atom(std::string_view atom);  // throws ArgumentError unless an atom or a sequence set
    static ImapArg String(std::string_view text);
    bool IsString() const { return string_; }
    const std::string& Text() const { return text_; }

private:
    ImapArg(std::string text, bool string) : text_(std::move(text)), string_(string) {}
    std::string text_;
    bool string_;
};

struct ImapFetchItems {
    bool flags = false;
    bool size = false;  // RFC822.SIZE
    bool envelope = false;
    bool structure = false;  // BODYSTRUCTURE
    bool body = false;       // BODY.PEEK[]: the whole message, leaving \Seen as it was
};

// What a UID FETCH within a byte budget brought back: the messages kept, in the server's order, and
// the UIDs of the answers dropped: those outside the set asked (unasked), those past what the budget
// had left (deferred: to be fetched again), those larger than the whole budget (tooLarge).
struct ImapFetchAnswer {
    std::vector<ImapFetchedMessage> messages;
    std::vector<uint32_t> unasked, deferred, tooLarge;
};

enum class ImapStoreMode { Add, Remove, Replace };

class ImapClient {
public:
    explicit ImapClient(ImapSettings settings);

    // Connects, makes the connection TLS as set, reads the greeting and the capabilities.
    void Connect();
    void Login(const std::string& user, const std::string& password, ImapAuth how = ImapAuth::Automatic);
    void Logout();
    bool IsConnected() const { return connection_.IsOpen(); }

    std::vector<std::string> Capability();            // asks the server
    bool HasCapability(std::string_view name) const;  // the last list, less the ignored ones

    ImapMailbox Select(const std::string& mailbox);
    ImapMailbox Examine(const std::string& mailbox);  // read-only
    void Create(const std::string& mailbox);
    std::vector<ImapListEntry> List(const std::string& reference, const std::string& pattern);
    ImapStatus Status(const std::string& mailbox);

    // UIDs of the selected mailbox's messages that match every key.
    std::vector<uint32_t> UidSearch(const std::vector<ImapArg>& keys);
    // uidSet is an IMAP set such as "1:*" or "4,7:9" (FormatUidSet builds one); UID always comes back,
    // and the answers for UIDs outside the set are dropped. A long set goes as several commands, each
    // short enough for any server's line limit, in the set's order; so do the other UID commands.
    std::vector<ImapFetchedMessage> UidFetch(const std::string& uidSet, const ImapFetchItems& items);
    // The same, handing each message to onMessage as its answer arrives, so that none is kept here.
    using MessageHandler = std::function<void(ImapFetchedMessage&)>;
    void UidFetchEach(const std::string& uidSet, const ImapFetchItems& items, const MessageHandler& onMessage);
    // The same, keeping no more than budget bytes as received (each answer's line and literals),
    // whatever sizes the server declares: the literals of an answer past the budget are read off the
    // wire and dropped, and its UID is reported.
    ImapFetchAnswer UidFetchWithin(const std::string& uidSet, const ImapFetchItems& items, uint64_t budget);
    void UidStore(const std::string& uidSet, ImapStoreMode mode, const std::vector<std::string>& flags);
    void UidCopy(const std::string& uidSet, const std::string& mailbox);
    // UID MOVE when offered; otherwise UID COPY, then \Deleted and UidExpunge, and only once the copy
    // has succeeded. Whether the messages left the mailbox: false when they were copied and stay
    // flagged \Deleted.
    bool UidMove(const std::string& uidSet, const std::string& mailbox);
    // UID EXPUNGE when offered (UIDPLUS); otherwise nothing, and false: a plain EXPUNGE would also
    // remove what other programs sharing the mailbox only flagged \Deleted.
    bool UidExpunge(const std::string& uidSet);
    void Expunge();

private:
    struct Command;
    using DataHandler = std::function<void(ImapResponse&)>;

    Command Begin(std::string_view words);
    // Sends a command and reads up to its tagged answer, handing untagged answers to onData.
    ImapResponse Run(const Command& command, const DataHandler& onData = {});
    ImapResponse Exchange(const Command& command, const DataHandler& onData);
    void AwaitContinuation(const Command& command, const DataHandler& onData);
    void Dispatch(const Command& command, ImapResponse& response, const DataHandler& onData);
    ImapResponse Finish(const Command& command, const ImapResponse& response);
    ImapResponse ReadResponse();
    void NoteCapabilities(const ImapResponse& response);
    void ReadGreeting();
    void UpgradeWithStartTls();
    ImapMailbox Open(std::string_view verb, const std::string& mailbox);
    // Runs a UID FETCH of the items within the budget: each message kept goes to onMessage, the UIDs
    // dropped to the answer.
    void FetchWithin(const std::string& uidSet, const ImapFetchItems& items, uint64_t budget, ImapFetchAnswer& answer,
                     const MessageHandler& onMessage);
    void FetchPart(const std::string& part, const std::string& what, uint64_t budget, ImapFetchAnswer& answer,
                   const MessageHandler& onMessage);
    bool MoveByCopy(const std::string& part, const std::string& mailbox);
    ImapResponse LoginPlain(const std::string& user, const std::string& password);
    ImapResponse LoginWithLogin(const std::string& user, const std::string& password);

    ImapSettings settings_;
    TlsConnection connection_;
    std::vector<std::string> capabilities_;  // upper case
    bool authenticated_ = false;
    uint32_t nextTag_ = 1;
    std::string wire_;  // the response being read, reused
    // How many bytes the response being read may keep: literals beyond are read off the wire and
    // dropped. Lowered only while a UID FETCH runs within a budget.
    uint64_t allowance_ = UINT64_MAX;
};

}  // namespace juv
