// A mail message in MIME form, built and parsed with GMime: the headers the program uses, an
// optional text/plain body and named parts. Built messages are multipart/mixed with every part a
// named base64 attachment (and the text first when there is one), or a single text/plain body
// when there is no attachment. Parsed messages keep every header decoded (RFC 2047), every part's
// decoded bytes and its name (RFC 2231 and RFC 2047), uuencoded parts included.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace juv {

struct MimeAddress {
    std::string name;     // display name, UTF-8; may be empty
    std::string address;  // "user@host"
};

// Building uses the name, the type and the data or the file (every part goes out as a named base64
// attachment); parsing fills every field but the file.
struct MimePart {
    // The name the sender gave (decoded). It comes from outside: only data until SafeBaseName
    // has made it a file name.
    std::string fileName;
    std::string contentType = "application/octet-stream";  // lower case "type/subtype"
    std::string charset;                                   // text parts, when given
    bool attachment = true;                                // named, or marked as an attachment
    std::vector<uint8_t> data;                             // decoded content
    // Building: when set, the content is this file's, read only as the message is written (MimeUpload),
    // and data is not used.
    std::string file = {};
};

// A built message without the base64 lines of its file parts: the text, and where each file's lines go.
struct MimeFrame {
    struct Hole {
        size_t offset;  // in text
        std::string file;
    };
    std::string text;
    std::vector<Hole> holes;  // in the message's order
};

class MimeMessage {
public:
    MimeAddress from;
    std::vector<MimeAddress> to, cc;
    std::vector<MimeAddress> bcc;  // the envelope only: never written into the headers
    std::string subject;           // UTF-8
    // Building: now when unset. Parsing: unset without a readable Date header, or when it names an
    // instant a time point cannot hold (before 1677 or after 2262).
    std::optional<std::chrono::system_clock::time_point> date;
    std::string messageId;            // without the angle brackets; building: a new one when empty
    std::optional<std::string> text;  // the text/plain body, UTF-8
    std::vector<MimePart> parts;      // building: the attachments; parsing: every part but the body text
    std::vector<std::pair<std::string, std::string>> headers;  // parsing: all headers, decoded, in order

    // The message as it goes over the wire, lines ended by CRLF. Throws SystemError when a part's file
    // cannot be read.
    std::string ToBytes() const;
    // The same bytes but the file parts' content; MimeUpload gives the rest.
    MimeFrame Frame() const;
    // Throws MessageError when the bytes are not a mail message.
    static MimeMessage Parse(std::string_view bytes);

    // The addresses of to, cc and bcc, for the SMTP envelope.
    std::vector<std::string> EnvelopeRecipients() const;
};

// A new Message-ID, without the angle brackets: unique, under the sender's domain ("localhost" when
// that is no plain host name).
std::string NewMessageId(std::string_view senderAddress);

// Header values as an IMAP envelope hands them over, undecoded.
// The text of an RFC 2047 value (a subject, a display name), in UTF-8; a value without encoded words
// comes back as it is.
std::string DecodeHeaderText(std::string_view value);
// The instant an RFC 5322 date names; nothing when it does not read, or names an instant a time point
// cannot hold.
std::optional<std::chrono::system_clock::time_point> ParseMailDate(std::string_view value);

}  // namespace juv
