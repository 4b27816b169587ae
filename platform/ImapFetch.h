// What a FETCH answer says about one message, turned from parsed values into structures:
// UID, flags, size, envelope, body structure and the raw message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ImapParser.h"

namespace juv {

struct ImapAddress {
    std::string name;     // display name, as sent (may be RFC 2047 encoded)
    std::string mailbox;  // the part before "@"
    std::string host;     // the part after "@"
    std::string Address() const { return host.empty() ? mailbox : mailbox + "@" + host; }
};

// Header values as the server sends them (subject and names may be RFC 2047 encoded).
struct ImapEnvelope {
    std::string date, subject, inReplyTo, messageId;
    std::vector<ImapAddress> from, sender, replyTo, to, cc, bcc;
};

using ImapParameters = std::vector<std::pair<std::string, std::string>>;  // names in lower case

struct ImapBodyPart {
    std::string type, subtype;  // lower case; a multipart has type "multipart"
    ImapParameters parameters;
    std::string id, description, encoding;
    uint64_t size = 0;        // octets of the encoded body
    uint64_t lines = 0;       // text and message/rfc822 parts
    std::string disposition;  // lower case, "" when none
    ImapParameters dispositionParameters;
    std::vector<ImapBodyPart> parts;  // a multipart's parts, or the single body of an attached message
};

struct ImapFetchedMessage {
    uint32_t sequence = 0;
    uint32_t uid = 0;
    std::optional<std::vector<std::string>> flags;
    std::optional<uint64_t> size;
    std::optional<ImapEnvelope> envelope;
    std::optional<ImapBodyPart> structure;
    std::optional<std::string> body;  // the whole message, undecoded

    // A flag present, ignoring ASCII case ("\\Seen", "\\Deleted" ...).
    bool HasFlag(std::string_view flag) const;
};

// The texts of a flag list: a message's or a mailbox's FLAGS, a LIST answer's attributes. Throws
// TransportError (Protocol) when the value is not a list.
std::vector<std::string> ParseFlagList(const ImapValue& list);

// The list of a "* n FETCH (...)" response (taken over, so that a fetched message is not copied).
// Throws TransportError (Protocol) when malformed.
ImapFetchedMessage ParseFetchData(uint32_t sequence, ImapValue list);

}  // namespace juv
