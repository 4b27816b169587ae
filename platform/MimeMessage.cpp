/*
 * Builds and parses mail with GMime. Frame calls Build, which makes the GMime message with a
 * random marker in place of each file part's content and writes it with CRLF lines, then cuts each
 * marker line out and leaves a hole for MimeUpload to fill. ToBytes reads the whole result back
 * through MimeUpload. Parse hands the bytes to GMime's parser and walks the tree: addresses from
 * the address lists, headers merged by offset, and leaves sorted into the body text or parts.
 */
#include "platform/MimeMessage.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>

#include "crypto/Codecs.h"
#include "platform/AsciiText.h"
#include "platform/Exception.h"
#include "platform/MimeUpload.h"
#include "platform/Text.h"

namespace juv {

namespace {

// TakeParts drops parts nested deeper than this, so a mail nested without end cannot exhaust the
// stack.
constexpr int kMaxPartDepth = 64;

void InitGMimeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(void* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFree>;

// GMime passes on as they came the bytes it takes for UTF-8, even those that name no character.
std::string OrEmpty(const char* text) { return text != nullptr ? ToValidUtf8(text) : ""; }

// What goes into a header must not end the header line.
void CheckHeaderText(const std::string& text, const char* what) {
    // A NUL would end the C string GMime is given, and a CR or LF would start a new header line in
    // the output.
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0') throw ArgumentError(std::string("a line break in the ") + what);
}

std::vector<uint8_t> StreamBytes(GMimeStream* stream) {
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return std::vector<uint8_t>(bytes->data, bytes->data + bytes->len);
}

std::string CrlfBytes(GMimeObject* object) {
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GRef<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, options, out.get());
    g_mime_format_options_free(options);
    const std::vector<uint8_t> bytes = StreamBytes(out.get());
    return std::string(bytes.begin(), bytes.end());
}

// ---------- building ----------

void AddAddresses(GMimeMessage* message, GMimeAddressType type, const std::vector<MimeAddress>& addresses) {
    for (const MimeAddress& a : addresses) {
        CheckHeaderText(a.name, "name of an address");
        CheckHeaderText(a.address, "address");
        if (a.address.empty()) throw ArgumentError("an empty address");
        // An empty display name goes in as null, so GMime writes the address alone.
        g_mime_message_add_mailbox(message, type, a.name.empty() ? nullptr : a.name.c_str(), a.address.c_str());
    }
}

GMimeObject* NewTextPart(const std::string& text) {
    GMimeTextPart* part = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(part, text.c_str());
    GMimePart* p = GMIME_PART(part);
    // The best encoding under the 7-bit constraint leaves ASCII text as it is and encodes other
    // text, so the part passes 7-bit transports.
    g_mime_part_set_content_encoding(p, g_mime_part_get_best_content_encoding(p, GMIME_ENCODING_CONSTRAINT_7BIT));
    return GMIME_OBJECT(part);
}

// Random bytes that stand for a file part's content while GMime writes the frame: their one base64 line
// is found again only where the content goes, and cut out.
constexpr size_t kMarkerBytes = 45;

// random_device yields unsigned ints, and each is cut to one byte, so a marker is 45 unpredictable
// bytes that real content is very unlikely to repeat.
std::string NewMarker() {
    std::random_device random;
    std::string marker(kMarkerBytes, '\0');
    for (char& c : marker) c = static_cast<char>(random());
    return marker;
}

// 45 bytes, a multiple of 3, give exactly 60 base64 characters with no padding. That is shorter
// than GMime's 76-character lines, so the marker is written as one line followed by CRLF.
std::string MarkerLine(const std::string& marker) {
    std::string line(kMarkerBytes / 3 * 4, '\0');
    Base64Encode(reinterpret_cast<const uint8_t*>(marker.data()), kMarkerBytes, line.data());
    return line + "\r\n";
}

// The part's content: its data, or the marker of its file.
GMimeStream* NewContent(const MimePart& attachment, const std::string* marker) {
    if (marker != nullptr) return g_mime_stream_mem_new_with_buffer(marker->data(), marker->size());
    if (attachment.data.empty()) return g_mime_stream_mem_new();
    return g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(attachment.data.data()),
                                             attachment.data.size());
}

GMimeObject* NewAttachment(const MimePart& attachment, const std::string* marker) {
    CheckHeaderText(attachment.fileName, "name of an attachment");
    // The type is split at its first slash: "application/pdf" becomes "application" and "pdf". A
    // type without a slash is refused.
    const size_t slash = attachment.contentType.find('/');
    if (slash == std::string::npos) throw ArgumentError("not a content type: " + attachment.contentType);
    const std::string type = attachment.contentType.substr(0, slash);
    const std::string subtype = attachment.contentType.substr(slash + 1);
    GMimePart* part = g_mime_part_new_with_type(type.c_str(), subtype.c_str());
    if (!attachment.fileName.empty()) g_mime_part_set_filename(part, attachment.fileName.c_str());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    GRef<GMimeStream> content(NewContent(attachment, marker));
    // DEFAULT marks the stream as raw content, which GMime encodes as base64 when it writes the
    // part. The GRefs drop this function's references once the part has been given the content.
    GRef<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(content.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
    return GMIME_OBJECT(part);
}

// markers: one for each file part, in order.
GMimeObject* NewBody(const MimeMessage& m, const std::vector<std::string>& markers) {
    // Without attachments the body is a single text part, empty when text is unset. With
    // attachments it is a multipart/mixed whose first part is the text, but only when text is set.
    if (m.parts.empty()) return NewTextPart(m.text.value_or(""));
    GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
    if (m.text) {
        GRef<GMimeObject> text(NewTextPart(*m.text));
        g_mime_multipart_add(mixed, text.get());
    }
    auto marker = markers.begin();
    for (const MimePart& attachment : m.parts) {
        // Each file part takes the next marker, so markers must hold one entry per part with a
        // file, in order, as Frame supplies them.
        GRef<GMimeObject> part(NewAttachment(attachment, attachment.file.empty() ? nullptr : &*marker++));
        g_mime_multipart_add(mixed, part.get());
    }
    return GMIME_OBJECT(mixed);
}

// The sender's domain when it is a plain host name; anything else could break the header.
std::string MessageIdDomain(std::string_view address) {
    // The last '@' starts the domain: "x@host-1.lan" gives "host-1.lan". A bracketed literal, an
    // empty domain or one with other characters gives "localhost".
    const size_t at = address.rfind('@');
    const std::string_view domain = at == std::string_view::npos ? std::string_view() : address.substr(at + 1);
    const bool plain = !domain.empty() && std::all_of(domain.begin(), domain.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
    return plain ? std::string(domain) : "localhost";
}

// ---------- parsing ----------

void CollectAddresses(InternetAddressList* list, std::vector<MimeAddress>& out, int depth = 0) {
    // depth > 1 stops at the members of a group, so a group inside a group is passed over rather
    // than flattened.
    if (list == nullptr || depth > 1) return;
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(a)) {
            CollectAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), out, depth + 1);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            out.push_back({OrEmpty(internet_address_get_name(a)),
                           OrEmpty(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)))});
        }
    }
}

// Writing through the data wrapper decodes the transfer encoding, so the bytes are the content
// itself. A part without content gives none.
std::vector<uint8_t> DecodedContent(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) return {};
    GRef<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, out.get());
    return StreamBytes(out.get());
}

// "begin 644 name" opens a uuencoded block inside a plain text body (mail from before MIME).
bool UuBeginLine(std::string_view line, std::string& name) {
    // The mode must be three or four octal digits, then a space and a non-empty name. "begin 644
    // a.zip" gives "a.zip". "begin 64 a.zip" and a line with no second space do not match.
    if (line.substr(0, 6) != "begin ") return false;
    line.remove_prefix(6);
    const size_t space = line.find(' ');
    if (space < 3 || space > 4 || line.substr(0, space).find_first_not_of("01234567") != std::string_view::npos)
        return false;
    name = std::string(line.substr(space + 1));
    return !name.empty();
}

std::string_view LineAt(std::string_view text, size_t start, size_t& next) {
    // Returns the line from start without its LF or a CR before it. next is set past the LF, or to
    // the end of the text when the last line has none.
    size_t end = text.find('\n', start);
    next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Moves the uuencoded blocks of a text body into parts of their own.
void ExtractUuencoded(std::string& text, std::vector<MimePart>& parts) {
    // Lines outside blocks are copied to kept with their own line ends. The begin line, the
    // encoded lines and the end line are all left out of the text.
    std::string kept;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t next = 0;
        std::string name;
        if (!UuBeginLine(LineAt(text, pos, next), name)) {
            kept.append(text, pos, next - pos);
            pos = next;
            continue;
        }
        const size_t blockStart = next;
        size_t blockEnd = blockStart;
        while (blockEnd < text.size() && LineAt(text, blockEnd, next) != "end") blockEnd = next;
        MimePart part;
        part.fileName = name;
        // Uudecoding never yields more bytes than it reads, so the encoded length is room enough.
        // The later resize to n keeps only what was written.
        part.data.resize(blockEnd - blockStart);
        // The state tells the decoder that the begin line is already behind it, since the block
        // starts after that line.
        int state = GMIME_UUDECODE_STATE_BEGIN;
        guint32 save = 0;
        const size_t n = g_mime_encoding_uudecode_step(reinterpret_cast<const unsigned char*>(text.data() + blockStart),
                                                       blockEnd - blockStart, part.data.data(), &state, &save);
        part.data.resize(n);
        parts.push_back(std::move(part));
        // After an end line, pos moves past it; without one, the text is used up.
        pos = blockEnd < text.size() ? next : text.size();
    }
    text = std::move(kept);
}

// An attached message is kept whole and written again with CRLF lines rather than walked into
// parts. A message part without a message yields an empty part.
void TakeAttachedMessage(GMimeObject* object, MimeMessage& out) {
    MimePart part;
    part.contentType = "message/rfc822";
    part.fileName = OrEmpty(g_mime_object_get_content_disposition_parameter(object, "filename"));
    if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object))) {
        const std::string bytes = CrlfBytes(GMIME_OBJECT(inner));
        part.data.assign(bytes.begin(), bytes.end());
    }
    out.parts.push_back(std::move(part));
}

void TakeLeaf(GMimePart* leaf, MimeMessage& out) {
    GMimeObject* object = GMIME_OBJECT(leaf);
    MimePart part;
    GString_ type(g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object)));
    part.contentType = AsciiLower(OrEmpty(type.get()));
    part.charset = OrEmpty(g_mime_object_get_content_type_parameter(object, "charset"));
    part.fileName = OrEmpty(g_mime_part_get_filename(leaf));
    part.attachment = !part.fileName.empty() || g_mime_part_is_attachment(leaf);
    // Only the first text/plain leaf that is not an attachment becomes the body, and only that
    // leaf is searched for uuencoded blocks. Every later one, like any other leaf, becomes a part
    // with its decoded bytes.
    if (!out.text && !part.attachment && part.contentType == "text/plain" && GMIME_IS_TEXT_PART(leaf)) {
        GString_ text(g_mime_text_part_get_text(GMIME_TEXT_PART(leaf)));
        out.text = OrEmpty(text.get());
        ExtractUuencoded(*out.text, out.parts);
        return;
    }
    part.data = DecodedContent(leaf);
    out.parts.push_back(std::move(part));
}

void TakeParts(GMimeObject* object, MimeMessage& out, int depth) {
    if (object == nullptr || depth > kMaxPartDepth) return;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            TakeParts(g_mime_multipart_get_part(multipart, i), out, depth + 1);
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        TakeAttachedMessage(object, out);
    } else if (GMIME_IS_PART(object)) {
        TakeLeaf(GMIME_PART(object), out);
    }
}

// GMime keeps the top-level Content-* headers with the body part: both lists, in wire order.
void TakeHeaders(GMimeMessage* message, MimeMessage& out) {
    std::vector<GMimeHeader*> all;
    for (GMimeObject* owner : {GMIME_OBJECT(message), g_mime_message_get_mime_part(message)}) {
        if (owner == nullptr) continue;
        GMimeHeaderList* list = g_mime_object_get_header_list(owner);
        for (int i = 0; i < g_mime_header_list_get_count(list); ++i)
            all.push_back(g_mime_header_list_get_header_at(list, i));
    }
    // Sorting by each header's offset in the parsed bytes merges the two lists back into wire
    // order. stable_sort keeps list order where offsets tie.
    std::stable_sort(all.begin(), all.end(), [](GMimeHeader* a, GMimeHeader* b) {
        return g_mime_header_get_offset(a) < g_mime_header_get_offset(b);
    });
    for (GMimeHeader* h : all)
        out.headers.emplace_back(OrEmpty(g_mime_header_get_name(h)), OrEmpty(g_mime_header_get_value(h)));
}

// The Date header's instant, or nothing when a time point cannot hold it (before 1677 or after 2262):
// a hostile mail may name any year up to 9999, which would overflow the conversion.
std::optional<std::chrono::system_clock::time_point> HeldInstant(GDateTime* when) {
    using std::chrono::seconds;
    using std::chrono::system_clock;
    // Both bounds are the clock's own range in whole seconds, computed at compile time, so the
    // check follows whatever tick the clock uses.
    constexpr auto kFirst = std::chrono::duration_cast<seconds>(system_clock::duration::min()).count();
    constexpr auto kLast = std::chrono::duration_cast<seconds>(system_clock::duration::max()).count();
    const int64_t instant = g_date_time_to_unix(when);
    if (instant < kFirst || instant > kLast) return std::nullopt;
    return system_clock::time_point(seconds(instant));
}

// The message as GMime writes it, each file part's content its marker.
std::string Build(const MimeMessage& m, const std::vector<std::string>& markers) {
    InitGMimeOnce();
    CheckHeaderText(m.subject, "subject");
    GRef<GMimeMessage> message(g_mime_message_new(TRUE));
    AddAddresses(message.get(), GMIME_ADDRESS_TYPE_FROM, {m.from});
    AddAddresses(message.get(), GMIME_ADDRESS_TYPE_TO, m.to);
    AddAddresses(message.get(), GMIME_ADDRESS_TYPE_CC, m.cc);
    g_mime_message_set_subject(message.get(), m.subject.c_str(), "utf-8");
    // The Date header is written in the local time zone, and to_time_t drops any fraction of a
    // second.
    const auto when = m.date.value_or(std::chrono::system_clock::now());
    GDateTime* local = g_date_time_new_from_unix_local(std::chrono::system_clock::to_time_t(when));
    g_mime_message_set_date(message.get(), local);
    g_date_time_unref(local);
    if (m.messageId.find_first_of("<> \t\r\n") != std::string::npos)
        throw ArgumentError("a message id is written without <>, blanks or line breaks: " + m.messageId);
    const std::string id = m.messageId.empty() ? NewMessageId(m.from.address) : m.messageId;
    g_mime_message_set_message_id(message.get(), id.c_str());
    GRef<GMimeObject> body(NewBody(m, markers));
    g_mime_message_set_mime_part(message.get(), body.get());
    return CrlfBytes(GMIME_OBJECT(message.get()));
}

}  // namespace

std::string MimeMessage::ToBytes() const {
    MimeUpload upload(*this);
    // Size is known before reading because MimeUpload sums the frame and each file's encoded
    // length as opened. The resize keeps only what Read gave.
    std::string bytes(upload.Size(), '\0');
    bytes.resize(upload.Read(bytes.data(), bytes.size()));
    return bytes;
}

MimeFrame MimeMessage::Frame() const {
    // Only parts with a file get a marker. Parts with data are written by GMime in full and stay
    // in the frame.
    std::vector<std::string> markers;
    for (const MimePart& part : parts)
        if (!part.file.empty()) markers.push_back(NewMarker());
    const std::string written = Build(*this, markers);
    MimeFrame frame;
    // The parts come after the message's headers, which a subject could fill with anything.
    size_t kept = 0;
    // The search starts at the blank line that ends the message headers and, after each cut,
    // resumes past the removed line. So markers are found in part order and never matched inside
    // the message headers.
    size_t after = written.find("\r\n\r\n");
    auto marker = markers.begin();
    for (const MimePart& part : parts) {
        if (part.file.empty()) continue;
        const std::string line = MarkerLine(*marker++);
        const size_t at = written.find(line, after);
        if (at == std::string::npos) throw SystemError("GMime wrote no content for the part " + part.fileName);
        frame.text.append(written, kept, at - kept);
        // The hole's offset is the frame length so far, where MimeUpload inserts the file's own
        // CRLF-ended lines. A marker line at byte 500 with kept 0 gives a hole at 500, and copying
        // resumes at 562, past the 60 characters and CRLF.
        frame.holes.push_back({frame.text.size(), part.file});
        kept = after = at + line.size();
    }
    frame.text.append(written, kept);
    return frame;
}

std::string NewMessageId(std::string_view senderAddress) {
    InitGMimeOnce();
    GString_ id(g_mime_utils_generate_message_id(MessageIdDomain(senderAddress).c_str()));
    return id.get();
}

MimeMessage MimeMessage::Parse(std::string_view bytes) {
    InitGMimeOnce();
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    // A null message throws MessageError; any other input is taken as GMime parsed it.
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) throw MessageError("not a mail message");
    MimeMessage out;
    std::vector<MimeAddress> senders;
    CollectAddresses(g_mime_message_get_from(message.get()), senders);
    if (!senders.empty()) out.from = senders.front();
    CollectAddresses(g_mime_message_get_to(message.get()), out.to);
    CollectAddresses(g_mime_message_get_cc(message.get()), out.cc);
    CollectAddresses(g_mime_message_get_bcc(message.get()), out.bcc);
    out.subject = OrEmpty(g_mime_message_get_subject(message.get()));
    if (GDateTime* when = g_mime_message_get_date(message.get())) out.date = HeldInstant(when);
    out.messageId = OrEmpty(g_mime_message_get_message_id(message.get()));
    TakeHeaders(message.get(), out);
    TakeParts(g_mime_message_get_mime_part(message.get()), out, 0);
    return out;
}

std::string DecodeHeaderText(std::string_view value) {
    InitGMimeOnce();
    const std::string text(value);
    GString_ decoded(g_mime_utils_header_decode_text(nullptr, text.c_str()));
    return OrEmpty(decoded.get());
}

std::optional<std::chrono::system_clock::time_point> ParseMailDate(std::string_view value) {
    InitGMimeOnce();
    const std::string text(value);
    GDateTime* when = g_mime_utils_header_decode_date(text.c_str());
    if (when == nullptr) return std::nullopt;
    const auto instant = HeldInstant(when);
    g_date_time_unref(when);
    return instant;
}

std::vector<std::string> MimeMessage::EnvelopeRecipients() const {
    std::vector<std::string> all;
    for (const auto* list : {&to, &cc, &bcc})
        for (const MimeAddress& a : *list) all.push_back(a.address);
    return all;
}

}  // namespace juv
