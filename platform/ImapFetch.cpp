/*
 * Turns the parsed list of one FETCH response into an ImapFetchedMessage by walking its name/value
 * pairs and filling only the fields whose names it recognises. Envelope and body structure arrive
 * as positional lists, so each is length-checked by ListOf before any index is read. Body
 * structures recurse through ParseBodyPart, which chooses multipart or single part by whether the
 * first member is itself a list. Any shape that does not fit ends in ThrowMalformedImap, and the
 * whole-message text is moved out of the list the caller handed over.
 */
#include "platform/ImapFetch.h"

#include "platform/AsciiText.h"

namespace juv {

namespace {

// Throws unless v is a list of at least minimum members, so callers may index up to minimum - 1
// without further checks; what only names the value in the error text.
const std::vector<ImapValue>& ListOf(const ImapValue& v, size_t minimum, const char* what) {
    if (!v.IsList() || v.items.size() < minimum) ThrowMalformedImap(std::string("bad ") + what);
    return v.items;
}

std::vector<ImapAddress> ParseAddresses(const ImapValue& v) {
    std::vector<ImapAddress> out;
    // Items() accepts NIL, so a NIL address field gives an empty vector rather than an error.
    for (const ImapValue& a : v.Items()) {
        const auto& f = ListOf(a, 4, "address");
        if (f[3].IsNil()) continue;  // the start or the end of a group, not an address
        // The four fields are name, route, mailbox and host; the route f[1] is not kept.
        out.push_back({f[0].Text(), f[2].Text(), f[3].Text()});
    }
    return out;
}

ImapEnvelope ParseEnvelope(const ImapValue& v) {
    // Positions are date, subject, from, sender, reply-to, to, cc, bcc, in-reply-to and
    // message-id; Text() yields "" for a NIL field.
    const auto& f = ListOf(v, 10, "envelope");
    ImapEnvelope e;
    e.date = f[0].Text();
    e.subject = f[1].Text();
    e.from = ParseAddresses(f[2]);
    e.sender = ParseAddresses(f[3]);
    e.replyTo = ParseAddresses(f[4]);
    e.to = ParseAddresses(f[5]);
    e.cc = ParseAddresses(f[6]);
    e.bcc = ParseAddresses(f[7]);
    e.inReplyTo = f[8].Text();
    e.messageId = f[9].Text();
    return e;
}

ImapParameters ParseParameters(const ImapValue& v) {
    const auto& f = v.Items();
    // Members alternate name and value, so ("CHARSET" "utf-8") gives one pair with the name
    // lowered to "charset"; a NIL list gives none.
    if (f.size() % 2 != 0) ThrowMalformedImap("odd parameter list");
    ImapParameters out;
    for (size_t i = 0; i < f.size(); i += 2) out.emplace_back(AsciiLower(f[i].Text()), f[i + 1].Text());
    return out;
}

// The extension fields after the basic ones: disposition, then language and location (ignored).
void ParseDisposition(const std::vector<ImapValue>& f, size_t i, ImapBodyPart& p) {
    // A part whose fields stop before the disposition, or that sends NIL there, keeps disposition
    // "".
    if (i >= f.size() || f[i].IsNil()) return;
    const auto& d = ListOf(f[i], 2, "disposition");
    p.disposition = AsciiLower(d[0].Text());
    p.dispositionParameters = ParseParameters(d[1]);
}

ImapBodyPart ParseBodyPart(const ImapValue& v);

ImapBodyPart ParseMultipart(const std::vector<ImapValue>& f) {
    ImapBodyPart p;
    p.type = "multipart";
    size_t i = 0;
    while (i < f.size() && f[i].IsList()) p.parts.push_back(ParseBodyPart(f[i++]));
    if (i >= f.size()) ThrowMalformedImap("multipart without subtype");
    p.subtype = AsciiLower(f[i++].Text());
    if (i < f.size()) p.parameters = ParseParameters(f[i++]);
    ParseDisposition(f, i, p);
    return p;
}

ImapBodyPart ParseSinglePart(const std::vector<ImapValue>& f) {
    if (f.size() < 7) ThrowMalformedImap("body part with too few fields");
    ImapBodyPart p;
    p.type = AsciiLower(f[0].Text());
    p.subtype = AsciiLower(f[1].Text());
    p.parameters = ParseParameters(f[2]);
    p.id = f[3].Text();
    p.description = f[4].Text();
    p.encoding = AsciiLower(f[5].Text());
    // Sizes may exceed 32 bits, so the default UINT32_MAX bound is lifted.
    p.size = f[6].Number(UINT64_MAX);
    size_t i = 7;
    const bool attachedMessage = p.type == "message" && (p.subtype == "rfc822" || p.subtype == "global");
    // For an attached message f[7] is the envelope, f[8] its body structure and f[9] its line
    // count; when f[8] is not a list, the later fields are treated as extension fields from f[7]
    // on.
    if (attachedMessage && f.size() >= 10 && f[8].IsList()) {
        p.parts.push_back(ParseBodyPart(f[8]));  // f[7] is its envelope
        p.lines = f[9].Number(UINT64_MAX);
        i = 10;
    } else if (p.type == "text" && f.size() > 7) {
        p.lines = f[7].Number(UINT64_MAX);
        i = 8;
    }
    // i indexes the first extension field, so a text part with a line count (i = 8) reads its
    // disposition from f[9].
    ParseDisposition(f, i + 1, p);  // f[i] is the MD5
    return p;
}

ImapBodyPart ParseBodyPart(const ImapValue& v) {
    const auto& f = ListOf(v, 1, "body structure");
    return f[0].IsList() ? ParseMultipart(f) : ParseSinglePart(f);
}

// "BODY[]" or "BODY[]<origin>": the whole message.
bool IsWholeBody(const ImapValue& name) {
    // Only the first six bytes are compared, so "BODY[]<0>" matches while "BODY[HEADER]" does not.
    return name.kind == ImapValue::Kind::Atom && name.text.size() >= 6 &&
           EqualsIgnoringAsciiCase(std::string_view(name.text).substr(0, 6), "BODY[]");
}

}  // namespace

// Items() throws for anything but a list or NIL; NIL gives an empty list.
std::vector<std::string> ParseFlagList(const ImapValue& list) {
    std::vector<std::string> flags;
    for (const ImapValue& flag : list.Items()) flags.push_back(flag.Text());
    return flags;
}

bool ImapFetchedMessage::HasFlag(std::string_view flag) const {
    // Flags that were not fetched count as absent, so no flag is reported.
    if (!flags) return false;
    for (const auto& f : *flags)
        if (EqualsIgnoringAsciiCase(f, flag)) return true;
    return false;
}

ImapFetchedMessage ParseFetchData(uint32_t sequence, ImapValue list) {
    // The result is discarded; the call only throws when the value is not a list.
    ListOf(list, 0, "FETCH data");
    auto& f = list.items;
    if (f.size() % 2 != 0) ThrowMalformedImap("odd FETCH data");
    ImapFetchedMessage m;
    m.sequence = sequence;
    for (size_t i = 0; i < f.size(); i += 2) {
        const ImapValue& name = f[i];
        ImapValue& value = f[i + 1];
        // Names not matched below are skipped along with their values.
        if (name.IsAtom("UID")) {
            // Number() defaults to a UINT32_MAX bound, so the cast loses nothing.
            m.uid = static_cast<uint32_t>(value.Number());
        } else if (name.IsAtom("FLAGS")) {
            m.flags = ParseFlagList(value);
        } else if (name.IsAtom("RFC822.SIZE")) {
            m.size = value.Number(UINT64_MAX);
        } else if (name.IsAtom("ENVELOPE")) {
            m.envelope = ParseEnvelope(value);
        } else if (name.IsAtom("BODYSTRUCTURE")) {
            m.structure = ParseBodyPart(value);
        } else if (IsWholeBody(name)) {
            // Called for its check: a list value throws here before its text would be moved out.
            value.Text();
            m.body = std::move(value.text);
        }
    }
    return m;
}

}  // namespace juv
