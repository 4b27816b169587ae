/*
 * Speaks IMAP to one server over a TlsConnection, one command at a time. A command is built from
 * Begin as byte segments split wherever the server must answer "+" first. Run sends the segments,
 * waiting for each continuation in AwaitContinuation, then reads responses until the tagged one.
 * Untagged responses go through Dispatch, which refreshes capabilities_ and hands them to the
 * caller's handler, and Finish checks the tag and the OK. Connect must come before Login and the
 * mailbox commands. The UID commands send long sets in parts; a budgeted fetch lowers the shared
 * allowance_ that ReadResponse consults when deciding which literals to keep.
 */
#include "platform/ImapClient.h"

#include <algorithm>

#include "crypto/Codecs.h"
#include "crypto/SecureMemory.h"
#include "platform/AsciiText.h"
#include "platform/Exception.h"
#include "platform/TransportError.h"

namespace juv {

namespace {

using Kind = TransportError::Kind;

// The longest UID set one command carries: well below the 8 KB line limit of some servers.
constexpr size_t kMaxSetLength = 900;

// Printable ASCII without space and without the listed specials; '*' and ']' are excluded too, so
// "1:*" is no atom and callers needing sets test IsSequenceSet as well.
bool IsAtomChar(unsigned char c) {
    return c > 0x20 && c < 0x7f && c != '(' && c != ')' && c != '{' && c != '"' && c != '%' && c != '\\' && c != ']' &&
           c != '*';
}

// Empty text is not an atom, so String sends "" as a quoted empty string.
bool IsAtomText(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsAtomChar(c); });
}

// Empty text passes; control bytes (CR, LF) and bytes of 0x80 and above fail, which makes String
// fall back to a literal.
bool IsQuotable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7f;
    });
}

// UidSearch uses this to decide whether CHARSET UTF-8 must be announced.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Flags go into commands unquoted: a system flag ("\Seen") or a keyword.
void CheckFlag(const std::string& flag) {
    std::string_view body(flag);
    // At most one leading backslash is stripped: "\Seen" checks as "Seen", while a lone "\" leaves
    // nothing and throws.
    if (!body.empty() && body.front() == '\\') body.remove_prefix(1);
    if (!IsAtomText(body)) throw ArgumentError("not an IMAP flag: " + flag);
}

// Only the characters are checked, not the set's shape; an empty set is rejected.
bool IsSequenceSet(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789:,*") == std::string_view::npos;
}

void CheckSequenceSet(const std::string& set) {
    if (!IsSequenceSet(set)) throw ArgumentError("not an IMAP sequence set: " + set);
}

// The length of a literal announced at the end of a line ("... {123}\r\n"), and where its "{" is.
bool LiteralAtLineEnd(std::string_view line, uint64_t& size, size_t& open) {
    if (line.size() >= 2 && line[line.size() - 2] == '\r')
        line.remove_suffix(2);
    else if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (line.empty() || line.back() != '}') return false;
    open = line.rfind('{');
    if (open == std::string_view::npos) return false;
    // Length size - open - 2 leaves out both braces: for "{12}" open is 0 and the digits are the 2
    // characters "12".
    std::string_view digits = line.substr(open + 1, line.size() - open - 2);
    if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
    return ParseImapNumber(digits, UINT64_MAX, size);
}

uint32_t CodeNumber(const ImapResponse& r) {
    uint64_t value = 0;
    if (!ParseImapNumber(r.codeArguments, UINT32_MAX, value)) ThrowMalformedImap("bad number in [" + r.code + "]");
    return static_cast<uint32_t>(value);
}

// Repeated spaces yield no empty words: "A  B" gives {"A", "B"}, and empty text gives an empty
// vector.
std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

void ReadMailboxCode(const ImapResponse& r, ImapMailbox& box) {
    // Codes other than these four are left alone.
    if (r.code == "UIDVALIDITY")
        box.uidValidity = CodeNumber(r);
    else if (r.code == "UIDNEXT")
        box.uidNext = CodeNumber(r);
    else if (r.code == "UNSEEN")
        box.unseen = CodeNumber(r);
    else if (r.code == "PERMANENTFLAGS") {
        std::string_view list(r.codeArguments);
        if (list.size() < 2 || list.front() != '(' || list.back() != ')') ThrowMalformedImap("bad PERMANENTFLAGS");
        // "(\Seen \*)" gives {"\Seen", "\*"}; a code without the parentheses throws.
        box.permanentFlags = SplitWords(list.substr(1, list.size() - 2));
    }
}

SecureBytes Base64(const SecureBytes& data) {
    // Sized for padded output, 4 characters per started group of 3 bytes: 10 bytes of input give
    // 16.
    SecureBytes out(4 * ((data.size() + 2) / 3));
    Base64Encode(data.data(), static_cast<uint32_t>(data.size()), reinterpret_cast<char*>(out.data()));
    return out;
}

void Append(SecureBytes& to, std::string_view text) { to.insert(to.end(), text.begin(), text.end()); }

}  // namespace

// A command as the bytes to send: each segment but the last ends where the server must answer
// "+" before the client goes on (a synchronising literal, an authentication step). Bytes are
// wiped afterwards, since a command may carry a password.
struct ImapClient::Command {
    // "J" followed by the counter; Finish matches the tagged answer against it.
    std::string tag;
    std::string name;  // for messages: "SELECT", "UID FETCH" ...
    // Taken from the LITERAL+ capability at Begin: literals are then sent as "{n+}" without
    // waiting for "+".
    bool literalPlus = false;
    // Begin puts the tag and name into the first segment, so segments is never empty and back() is
    // always valid.
    std::vector<SecureBytes> segments;

    // Each call prepends one space; Words("") adds only the separator, which String uses before a
    // quoted string or literal.
    Command& Words(std::string_view words) {
        Append(segments.back(), " ");
        Append(segments.back(), words);
        return *this;
    }

    // An atom when it is one (and not NIL), a quoted string when printable ASCII, else a literal.
    // Written straight into the segment: the text may be a password.
    Command& String(std::string_view text) {
        // NIL is kept out of atoms because the server would read it as the null value rather than
        // as text.
        if (IsAtomText(text) && !EqualsIgnoringAsciiCase(text, "NIL")) return Words(text);
        Words("");
        SecureBytes& out = segments.back();
        if (IsQuotable(text)) {
            out.push_back('"');
            for (char c : text) {
                // Only quote and backslash need escaping inside quotes: a"b goes as "a\"b".
                if (c == '"' || c == '\\') out.push_back('\\');
                out.push_back(static_cast<uint8_t>(c));
            }
            out.push_back('"');
            return *this;
        }
        Append(out, "{");
        Append(out, std::to_string(text.size()));
        Append(out, literalPlus ? "+}\r\n" : "}\r\n");
        // A synchronising literal ends the segment: the text goes into a new one, sent after the
        // server's "+".
        if (!literalPlus) segments.emplace_back();
        Append(segments.back(), text);
        return *this;
    }

    // Ends the current segment; the next one is sent after the server's "+".
    Command& ThenAfterContinuation(const SecureBytes& bytes) {
        // Ends the line now so the bytes sent after "+" begin a line of their own; End must still
        // follow them.
        Append(segments.back(), "\r\n");
        segments.emplace_back(bytes);
        return *this;
    }

    Command& End() {
        // Every command needs this before Run, since the server reads until CRLF.
        Append(segments.back(), "\r\n");
        return *this;
    }
};

ImapArg ImapArg::Atom(std::string_view atom) {
    // Sequence sets are let through so search keys such as "1:*" can be passed as atoms.
    if (!IsAtomText(atom) && !IsSequenceSet(atom)) throw ArgumentError("not an IMAP atom: " + std::string(atom));
    return ImapArg(std::string(atom), false);
}

ImapArg ImapArg::String(std::string_view text) { return ImapArg(std::string(text), true); }

ImapClient::ImapClient(ImapSettings settings) : settings_(std::move(settings)) {}

ImapClient::Command ImapClient::Begin(std::string_view words) {
    Command c;
    // Counter 7 gives tag "J7"; the counter only grows, so tags never repeat within one client.
    c.tag = std::to_string(nextTag_++).insert(0, 1, 'J');
    c.name = std::string(words);
    c.literalPlus = HasCapability("LITERAL+");
    c.segments.emplace_back();
    Append(c.segments.back(), c.tag);
    c.Words(words);
    return c;
}

// A literal that would take the response past the allowance is read off the wire and left out:
// the parser then meets an empty literal in its place, and the response's size tells the caller.
ImapResponse ImapClient::ReadResponse() {
    const ImapLimits& limits = settings_.limits;
    // A buffer grown past 4 MiB by a large response is released, so it does not stay held for the
    // whole session.
    if (wire_.capacity() > (4u << 20)) std::string().swap(wire_);
    wire_.clear();
    uint64_t dropped = 0;
    size_t lineStart = 0;
    // The loop relies on ReadLine and ReadExact appending to wire_: each new line starts at
    // lineStart.
    connection_.ReadLine(wire_, limits.maxLineLength);
    uint64_t literal = 0;
    size_t open = 0;
    while (LiteralAtLineEnd(std::string_view(wire_).substr(lineStart), literal, open)) {
        // Hard limits count the dropped bytes too, so skipping literals cannot get a response past
        // maxResponseSize.
        if (literal > limits.maxLiteralSize || literal > limits.maxResponseSize - (wire_.size() + dropped))
            ThrowMalformedImap("literal of " + std::to_string(literal) + " bytes is beyond the limit");
        // Written without adding, so a large allowance cannot overflow: allowance 1000, 200 bytes
        // read and a literal of 900 give 200 > 100, and the literal is dropped.
        if (literal > allowance_ || wire_.size() > allowance_ - literal) {
            connection_.Skip(literal);
            // The announcement from "{" on is rewritten, so the parser sees an empty literal where
            // the skipped bytes were.
            wire_.replace(lineStart + open, std::string::npos, "{0}\r\n");
            dropped += literal;
        } else {
            connection_.ReadExact(wire_, static_cast<size_t>(literal));
        }
        // After a literal the response goes on with the rest of that line, which may announce
        // another literal.
        lineStart = wire_.size();
        connection_.ReadLine(wire_, limits.maxLineLength);
        if (wire_.size() + dropped > limits.maxResponseSize) ThrowMalformedImap("response larger than the limit");
    }
    ImapResponse response = ParseImapResponse(wire_, limits);
    // received includes the dropped bytes, so FetchPart compares an answer's real size with the
    // budget.
    response.received = wire_.size() + dropped;
    return response;
}

ImapResponse ImapClient::Run(const Command& command, const DataHandler& onData) {
    if (!IsConnected()) throw TransportError(Kind::Closed, "not connected to the IMAP server");
    try {
        return Exchange(command, onData);
    } catch (const TransportError& e) {
        // A refusal (NO or BAD from Finish) leaves the stream at a command boundary, so the
        // connection stays open; any other failure closes it.
        if (e.kind() != Kind::Refused) connection_.Close();
        throw;
    } catch (...) {
        connection_.Close();
        throw;
    }
}

ImapResponse ImapClient::Exchange(const Command& command, const DataHandler& onData) {
    for (size_t i = 0; i < command.segments.size(); ++i) {
        // Segments after the first go only once the server has answered "+".
        if (i > 0) AwaitContinuation(command, onData);
        connection_.Write(command.segments[i].data(), command.segments[i].size());
    }
    for (;;) {
        ImapResponse r = ReadResponse();
        if (r.kind == ImapResponse::Kind::Tagged) return Finish(command, r);
        // All segments are out by now, so a "+" here answers nothing.
        if (r.kind == ImapResponse::Kind::Continuation) ThrowMalformedImap("continuation nobody asked for");
        Dispatch(command, r, onData);
    }
}

void ImapClient::AwaitContinuation(const Command& command, const DataHandler& onData) {
    for (;;) {
        ImapResponse r = ReadResponse();
        if (r.kind == ImapResponse::Kind::Continuation) return;
        if (r.kind == ImapResponse::Kind::Tagged) {
            // A tagged answer before the rest was sent: Finish throws Refused when the server said
            // NO or BAD, and an OK here still counts as broken.
            Finish(command, r);
            ThrowMalformedImap(command.name + " ended before the client had sent it all");
        }
        Dispatch(command, r, onData);
    }
}

void ImapClient::Dispatch(const Command& command, ImapResponse& response, const DataHandler& onData) {
    NoteCapabilities(response);
    // BYE is expected only as the answer to LOGOUT; anywhere else the session is over.
    if (response.name == "BYE" && command.name != "LOGOUT")
        throw TransportError(Kind::Closed, "the IMAP server ended the session", response.ServerText());
    // The response is passed mutable so handlers may move values out of it, as FetchPart does.
    if (onData) onData(response);
}

ImapResponse ImapClient::Finish(const Command& command, const ImapResponse& response) {
    if (response.tag != command.tag) ThrowMalformedImap("answer to an unknown tag " + response.tag);
    // Capabilities are noted before the result check, so a refusal carrying [CAPABILITY ...] still
    // updates the list.
    NoteCapabilities(response);
    if (response.name != "OK")
        throw TransportError(Kind::Refused, "IMAP " + command.name + " refused", response.ServerText());
    return response;
}

void ImapClient::NoteCapabilities(const ImapResponse& response) {
    // Either form replaces the whole list, upper-cased so HasCapability can compare with
    // AsciiUpper(name).
    if (response.kind == ImapResponse::Kind::Untagged && response.name == "CAPABILITY") {
        capabilities_.clear();
        for (const ImapValue& v : response.values) capabilities_.push_back(AsciiUpper(v.Text()));
    } else if (response.IsStatus() && response.code == "CAPABILITY") {
        capabilities_ = SplitWords(AsciiUpper(response.codeArguments));
    }
}

bool ImapClient::HasCapability(std::string_view name) const {
    // The ignored list wins, compared without regard to case; the rest must match a whole word,
    // "AUTH=PLAIN" not "AUTH".
    for (const auto& ignored : settings_.ignoredCapabilities)
        if (EqualsIgnoringAsciiCase(ignored, name)) return false;
    return std::find(capabilities_.begin(), capabilities_.end(), AsciiUpper(name)) != capabilities_.end();
}

std::vector<std::string> ImapClient::Capability() {
    Run(Begin("CAPABILITY").End());
    // Returns the list as stored, upper case and including the ignored capabilities, which only
    // HasCapability leaves out.
    return capabilities_;
}

void ImapClient::Connect() {
    // Any earlier session is closed and its state reset, so a reconnect starts with no
    // capabilities and no login.
    connection_.Close();
    capabilities_.clear();
    authenticated_ = false;
    connection_.Open(settings_.host, settings_.port, settings_.connectTimeout, settings_.readTimeout, settings_.cancel);
    try {
        // With implicit TLS the handshake comes before the greeting is read.
        if (settings_.tls == MailTls::Implicit) connection_.StartTls();
        ReadGreeting();
        if (settings_.tls == MailTls::StartTls) UpgradeWithStartTls();
        // The greeting may have carried [CAPABILITY ...]; after STARTTLS the list was cleared, so
        // this asks again over TLS.
        if (capabilities_.empty()) Capability();
    } catch (...) {
        connection_.Close();
        throw;
    }
}

void ImapClient::ReadGreeting() {
    const ImapResponse greeting = ReadResponse();
    const bool untagged = greeting.kind == ImapResponse::Kind::Untagged;
    if (untagged && greeting.name == "BYE")
        throw TransportError(Kind::Refused, "the IMAP server refused the connection", greeting.ServerText());
    // A tagged answer or any other untagged name is no greeting.
    if (!untagged || (greeting.name != "OK" && greeting.name != "PREAUTH")) ThrowMalformedImap("no IMAP greeting");
    NoteCapabilities(greeting);
    // After PREAUTH the session is already logged in, and Login returns at once.
    authenticated_ = greeting.name == "PREAUTH";
}

// Nothing that matters is said before TLS: a server that skips STARTTLS, refuses it, or logs us in
// on the plain connection is left before the password could travel.
void ImapClient::UpgradeWithStartTls() {
    if (authenticated_) throw TransportError(Kind::Tls, "the IMAP server logged in before STARTTLS (PREAUTH)");
    // The greeting may have supplied the list; otherwise it is asked for before the check.
    if (capabilities_.empty()) Capability();
    if (!HasCapability("STARTTLS")) throw TransportError(Kind::Tls, "the IMAP server does not offer STARTTLS");
    try {
        Run(Begin("STARTTLS").End());
    } catch (const TransportError& e) {
        // Only refusals become Tls errors; Run has already closed the connection for every other
        // failure.
        if (e.kind() != Kind::Refused) throw;
        // Run leaves a refused connection open; here it is closed so nothing more travels in the
        // clear.
        connection_.Close();
        throw TransportError(Kind::Tls, "the IMAP server refused STARTTLS", e.serverText());
    }
    connection_.StartTls();
    capabilities_.clear();  // what was said before TLS is not to be trusted
}

void ImapClient::Login(const std::string& user, const std::string& password, ImapAuth how) {
    // Does nothing after PREAUTH or an earlier login, even when different credentials are given.
    if (authenticated_) return;
    if (how == ImapAuth::Automatic) how = HasCapability("AUTH=PLAIN") ? ImapAuth::Plain : ImapAuth::Login;
    if (how == ImapAuth::Login && HasCapability("LOGINDISABLED"))
        throw TransportError(Kind::Refused, "the IMAP server does not accept LOGIN");
    const ImapResponse ok = how == ImapAuth::Plain ? LoginPlain(user, password) : LoginWithLogin(user, password);
    authenticated_ = true;
    // When the tagged OK carried [CAPABILITY ...], Finish has already stored the new list;
    // otherwise it is asked for, as it may change after login.
    if (ok.code != "CAPABILITY") Capability();
}

ImapResponse ImapClient::LoginPlain(const std::string& user, const std::string& password) {
    SecureBytes credentials;
    // The message is NUL, user, NUL, password, with an empty authorisation identity: user "a" and
    // password "b" give 4 bytes and 8 Base64 characters.
    credentials.push_back(0);
    Append(credentials, user);
    credentials.push_back(0);
    Append(credentials, password);
    const SecureBytes encoded = Base64(credentials);
    Command c = Begin("AUTHENTICATE PLAIN");
    if (HasCapability("SASL-IR")) {
        // With SASL-IR the Base64 goes on the command line; its characters need no quoting.
        c.Words(std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size())).End();
    } else {
        c.ThenAfterContinuation(encoded).End();
    }
    return Run(c);
}

ImapResponse ImapClient::LoginWithLogin(const std::string& user, const std::string& password) {
    // User and password each go as atom, quoted string or literal; a password with non-ASCII or
    // control bytes becomes a literal, sent after "+" unless LITERAL+ is offered.
    return Run(Begin("LOGIN").String(user).String(password).End());
}

void ImapClient::Logout() {
    if (!IsConnected()) return;
    // The server's BYE is let through by Dispatch because this command is LOGOUT.
    Run(Begin("LOGOUT").End());
    connection_.Close();
    authenticated_ = false;
}

ImapMailbox ImapClient::Open(std::string_view verb, const std::string& mailbox) {
    ImapMailbox box;
    // Mailbox data arrives as untagged responses before the tagged OK; codes in untagged OKs fill
    // the UID and unseen fields.
    const ImapResponse ok = Run(Begin(verb).String(mailbox).End(), [&box](ImapResponse& r) {
        if (r.hasNumber && r.name == "EXISTS")
            box.exists = r.number;
        else if (r.hasNumber && r.name == "RECENT")
            box.recent = r.number;
        else if (r.name == "FLAGS" && !r.values.empty())
            box.flags = ParseFlagList(r.values[0]);
        else if (r.name == "OK")
            ReadMailboxCode(r, box);
    });
    // Set only from the tagged OK's code, so a SELECT the server opened read-only reports it too.
    box.readOnly = ok.code == "READ-ONLY";
    return box;
}

ImapMailbox ImapClient::Select(const std::string& mailbox) { return Open("SELECT", mailbox); }

ImapMailbox ImapClient::Examine(const std::string& mailbox) { return Open("EXAMINE", mailbox); }

void ImapClient::Create(const std::string& mailbox) { Run(Begin("CREATE").String(mailbox).End()); }

std::vector<ImapListEntry> ImapClient::List(const std::string& reference, const std::string& pattern) {
    std::vector<ImapListEntry> entries;
    Run(Begin("LIST").String(reference).String(pattern).End(), [&entries](ImapResponse& r) {
        if (r.name != "LIST") return;
        // A short answer throws, and Run closes the connection.
        if (r.values.size() < 3) ThrowMalformedImap("short LIST answer");
        entries.push_back({ParseFlagList(r.values[0]), r.values[1].Text(), r.values[2].Text()});
    });
    return entries;
}

ImapStatus ImapClient::Status(const std::string& mailbox) {
    ImapStatus status;
    Run(Begin("STATUS").String(mailbox).Words("(MESSAGES RECENT UNSEEN UIDNEXT UIDVALIDITY)").End(),
        [&status](ImapResponse& r) {
            if (r.name != "STATUS") return;
            if (r.values.size() < 2) ThrowMalformedImap("short STATUS answer");
            const auto& items = r.values[1].Items();
            // Items come as name, value pairs; an odd last item and unknown names are skipped, and
            // values are cut to 32 bits.
            for (size_t i = 0; i + 1 < items.size(); i += 2) {
                const auto value = static_cast<uint32_t>(items[i + 1].Number());
                if (items[i].IsAtom("MESSAGES"))
                    status.messages = value;
                else if (items[i].IsAtom("RECENT"))
                    status.recent = value;
                else if (items[i].IsAtom("UNSEEN"))
                    status.unseen = value;
                else if (items[i].IsAtom("UIDNEXT"))
                    status.uidNext = value;
                else if (items[i].IsAtom("UIDVALIDITY"))
                    status.uidValidity = value;
            }
        });
    return status;
}

std::vector<uint32_t> ImapClient::UidSearch(const std::vector<ImapArg>& keys) {
    Command c = Begin("UID SEARCH");
    const bool utf8 = std::any_of(keys.begin(), keys.end(), [](const ImapArg& k) { return !IsAscii(k.Text()); });
    // The charset must come before the keys: Atom("SUBJECT") with String("café") goes as "UID
    // SEARCH CHARSET UTF-8 SUBJECT" and a 5-byte literal.
    if (utf8) c.Words("CHARSET UTF-8");
    // No keys would be no search criterion at all, so ALL is sent.
    if (keys.empty()) c.Words("ALL");
    for (const ImapArg& key : keys) key.IsString() ? c.String(key.Text()) : c.Words(key.Text());
    std::vector<uint32_t> uids;
    Run(c.End(), [&uids](ImapResponse& r) {
        if (r.name != "SEARCH") return;
        for (const ImapValue& v : r.values)
            if (!v.IsList()) uids.push_back(static_cast<uint32_t>(v.Number()));
    });
    return uids;
}

std::vector<ImapFetchedMessage> ImapClient::UidFetch(const std::string& uidSet, const ImapFetchItems& items) {
    // An unlimited budget keeps every answer; only those outside the set are dropped.
    return UidFetchWithin(uidSet, items, UINT64_MAX).messages;
}

void ImapClient::UidFetchEach(const std::string& uidSet, const ImapFetchItems& items, const MessageHandler& onMessage) {
    ImapFetchAnswer dropped;
    // The UID lists of the answer are discarded; with no budget nothing is deferred or too large.
    FetchWithin(uidSet, items, UINT64_MAX, dropped, onMessage);
}

ImapFetchAnswer ImapClient::UidFetchWithin(const std::string& uidSet, const ImapFetchItems& items, uint64_t budget) {
    ImapFetchAnswer answer;
    FetchWithin(uidSet, items, budget, answer,
                [&answer](ImapFetchedMessage& m) { answer.messages.push_back(std::move(m)); });
    return answer;
}

void ImapClient::FetchWithin(const std::string& uidSet, const ImapFetchItems& items, uint64_t budget,
                             ImapFetchAnswer& answer, const MessageHandler& onMessage) {
    CheckSequenceSet(uidSet);
    // UID is always asked, so each answer can be matched with the set: flags and body give "(UID
    // FLAGS BODY.PEEK[])".
    std::string what = "(UID";
    if (items.flags) what += " FLAGS";
    if (items.size) what += " RFC822.SIZE";
    if (items.envelope) what += " ENVELOPE";
    if (items.structure) what += " BODYSTRUCTURE";
    if (items.body) what += " BODY.PEEK[]";
    what += ")";
    // One allowance covers all parts together; it goes back to UINT64_MAX on every exit so later
    // commands read literals whole.
    allowance_ = budget;
    try {
        for (const std::string& part : SplitUidSet(uidSet, kMaxSetLength))
            FetchPart(part, what, budget, answer, onMessage);
    } catch (...) {
        allowance_ = UINT64_MAX;
        throw;
    }
    allowance_ = UINT64_MAX;
}

// Keeps each answer for a UID of the part while the allowance lasts, and lowers it by what it keeps.
// A server may send news about other messages at any time: without their UID they are not answers.
void ImapClient::FetchPart(const std::string& part, const std::string& what, uint64_t budget, ImapFetchAnswer& answer,
                           const MessageHandler& onMessage) {
    const ImapUidSet asked(part);
    Run(Begin("UID FETCH").Words(part).Words(what).End(), [&](ImapResponse& r) {
        // FETCH news lacking a message number or data is ignored.
        if (r.name != "FETCH" || !r.hasNumber || r.values.empty()) return;
        // The values are moved out; the response is not used afterwards.
        ImapFetchedMessage m = ParseFetchData(r.number, std::move(r.values[0]));
        // Without a UID an answer cannot be matched, and it is left out of every list.
        if (m.uid == 0) return;
        if (!asked.Contains(m.uid)) return answer.unasked.push_back(m.uid);
        // Example with budget 1000: answers of 600, 500 and 1200 bytes are kept (allowance 400),
        // deferred and too large; ReadResponse has already skipped the literals of the last two.
        if (r.received > budget) return answer.tooLarge.push_back(m.uid);
        if (r.received > allowance_) return answer.deferred.push_back(m.uid);
        allowance_ -= r.received;
        onMessage(m);
    });
}

void ImapClient::UidStore(const std::string& uidSet, ImapStoreMode mode, const std::vector<std::string>& flags) {
    CheckSequenceSet(uidSet);
    std::string list = "(";
    for (const auto& flag : flags) {
        CheckFlag(flag);
        // Flags are separated by single spaces: {"\Seen", "\Flagged"} gives "(\Seen \Flagged)",
        // and no flags give "()".
        list += (list.size() > 1 ? " " : "") + flag;
    }
    list += ")";
    // The .SILENT forms ask the server not to answer with the changed flags.
    const char* verb = mode == ImapStoreMode::Add      ? "+FLAGS.SILENT"
                       : mode == ImapStoreMode::Remove ? "-FLAGS.SILENT"
                                                       : "FLAGS.SILENT";
    for (const std::string& part : SplitUidSet(uidSet, kMaxSetLength))
        Run(Begin("UID STORE").Words(part).Words(verb).Words(list).End());
}

void ImapClient::UidCopy(const std::string& uidSet, const std::string& mailbox) {
    CheckSequenceSet(uidSet);
    // One command per part; when a later part fails, the earlier ones are already copied.
    for (const std::string& part : SplitUidSet(uidSet, kMaxSetLength))
        Run(Begin("UID COPY").Words(part).String(mailbox).End());
}

bool ImapClient::UidMove(const std::string& uidSet, const std::string& mailbox) {
    CheckSequenceSet(uidSet);
    // Read once, so every part goes the same way.
    const bool move = HasCapability("MOVE");
    bool gone = true;
    for (const std::string& part : SplitUidSet(uidSet, kMaxSetLength)) {
        if (move)
            Run(Begin("UID MOVE").Words(part).String(mailbox).End());
        else
            gone = MoveByCopy(part, mailbox) && gone;
    }
    return gone;
}

// Each part is flagged \Deleted only once its copy has succeeded.
bool ImapClient::MoveByCopy(const std::string& part, const std::string& mailbox) {
    // UidCopy throws on failure, so nothing is flagged \Deleted for a part whose copy failed.
    UidCopy(part, mailbox);
    UidStore(part, ImapStoreMode::Add, {"\\Deleted"});
    return UidExpunge(part);
}

bool ImapClient::UidExpunge(const std::string& uidSet) {
    CheckSequenceSet(uidSet);
    // The set is checked even when nothing will be sent, so a malformed set throws either way.
    if (!HasCapability("UIDPLUS")) return false;
    for (const std::string& part : SplitUidSet(uidSet, kMaxSetLength)) Run(Begin("UID EXPUNGE").Words(part).End());
    return true;
}

// Removes every message flagged \Deleted in the selected mailbox, including those flagged by other
// programs.
void ImapClient::Expunge() { Run(Begin("EXPUNGE").End()); }

}  // namespace juv
