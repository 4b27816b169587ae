/*
 * Parses one complete IMAP response held in memory into an ImapResponse. Parser walks the wire
 * bytes with a single cursor, pos_; Parse chooses continuation, untagged or tagged by the first
 * byte. Status responses go through ParseStatus, while other untagged responses go through
 * ParseValues, which builds nested lists with an explicit stack instead of recursion. Every path
 * must reach the end of the input, and ExpectEnd rejects anything left over. Limits are checked
 * where their values appear: total size in the constructor, depth and value count in ParseValues,
 * and literal length in ParseLiteral.
 */
#include "platform/ImapParser.h"

#include "platform/AsciiText.h"
#include "platform/TransportError.h"

namespace juv {

namespace {

[[noreturn]] void Malformed(const std::string& why) { ThrowMalformedImap(why); }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Ends an atom. '[' is not here: a section such as BODY[HEADER.FIELDS (SUBJECT)] belongs to its atom.
bool EndsAtom(char c) { return c == ' ' || c == '(' || c == ')' || c == '"' || c == '\r' || c == '\n'; }

class Parser {
public:
    // The size check comes before any parsing, so an oversized response is rejected without being
    // scanned.
    Parser(std::string_view wire, const ImapLimits& limits) : wire_(wire), limits_(limits) {
        if (wire.size() > limits.maxResponseSize) Malformed("larger than the limit");
    }

    ImapResponse Parse() {
        ImapResponse r;
        if (Peek() == '*') {
            ++pos_;
            Space();
            ParseUntagged(r);
        } else if (Peek() == '+') {
            ++pos_;
            r.kind = ImapResponse::Kind::Continuation;
            // The space after '+' is optional, so a bare "+" gives empty text.
            if (Peek() == ' ') ++pos_;
            r.text = RestOfLine();
        } else {
            r.kind = ImapResponse::Kind::Tagged;
            r.tag = Word();
            Space();
            // Names are compared after upper-casing, so "a1 ok done" is accepted as OK.
            r.name = AsciiUpper(Word());
            if (r.name != "OK" && r.name != "NO" && r.name != "BAD") Malformed("tagged response " + r.name);
            ParseStatus(r);
        }
        return r;
    }

private:
    // Returning '\0' past the end lets callers compare without a bounds check, since no test
    // matches '\0'.
    char Peek() const { return pos_ < wire_.size() ? wire_[pos_] : '\0'; }
    bool AtLineEnd() const { return pos_ >= wire_.size() || wire_[pos_] == '\r' || wire_[pos_] == '\n'; }

    void Space() {
        if (Peek() != ' ') Malformed("space expected at " + std::to_string(pos_));
        ++pos_;
    }

    // A tag, a name or a number: bytes up to a space or the line end.
    std::string_view Word() {
        const size_t start = pos_;
        // A word ends only at a space or line end, so it may contain bytes such as '(' or '['.
        while (!AtLineEnd() && wire_[pos_] != ' ') {
            if (IsControl(static_cast<unsigned char>(wire_[pos_]))) Malformed("control byte");
            ++pos_;
        }
        if (pos_ == start) Malformed("word expected at " + std::to_string(start));
        return wire_.substr(start, pos_ - start);
    }

    std::string RestOfLine() {
        const size_t start = pos_;
        while (!AtLineEnd()) ++pos_;
        std::string text(wire_.substr(start, pos_ - start));
        ExpectEnd();
        return text;
    }

    void ExpectEnd() {
        // The line may end in CRLF, in LF, or at the end of input; nothing may follow.
        if (Peek() == '\r') ++pos_;
        if (Peek() == '\n') ++pos_;
        if (pos_ != wire_.size()) Malformed("bytes after the line end");
    }

    void ParseUntagged(ImapResponse& r) {
        r.kind = ImapResponse::Kind::Untagged;
        std::string_view first = Word();
        uint64_t number = 0;
        // A leading number makes the form "* n NAME": "* 3 EXISTS" gives number 3, name EXISTS and
        // no values.
        if (ParseImapNumber(first, UINT32_MAX, number)) {
            r.hasNumber = true;
            r.number = static_cast<uint32_t>(number);
            Space();
            first = Word();
        }
        r.name = AsciiUpper(first);
        // Only an unnumbered OK, NO, BAD, BYE or PREAUTH is read as a status; everything else is
        // read as values.
        if (!r.hasNumber && r.IsStatus()) return ParseStatus(r);
        r.values = ParseValues();
    }

    // [SP] ["[" code [SP arguments] "]"] [SP] text
    void ParseStatus(ImapResponse& r) {
        if (Peek() == ' ') ++pos_;
        if (Peek() == '[') {
            // The bracket must close on the same line; when no line end is present, any later ']'
            // is accepted.
            const size_t close = wire_.find(']', pos_);
            const size_t lineEnd = wire_.find_first_of("\r\n", pos_);
            if (close == std::string_view::npos || close > lineEnd) Malformed("unterminated response code");
            std::string_view inside = wire_.substr(pos_ + 1, close - pos_ - 1);
            const size_t space = inside.find(' ');
            // "[UIDNEXT 42]" gives code UIDNEXT and arguments "42"; "[READ-ONLY]" has no space, so
            // substr(0, npos) takes it whole and leaves no arguments.
            r.code = AsciiUpper(inside.substr(0, space));
            if (space != std::string_view::npos) r.codeArguments = std::string(inside.substr(space + 1));
            pos_ = close + 1;
            if (Peek() == ' ') ++pos_;
        }
        r.text = RestOfLine();
    }

    std::vector<ImapValue> ParseValues() {
        std::vector<ImapValue> values;
        // The stack holds the vectors being filled, and new values go to the top. A parent vector
        // grows only after its child is popped, so the pointers into it stay valid.
        std::vector<std::vector<ImapValue>*> open{&values};
        for (;;) {
            while (Peek() == ' ') ++pos_;
            if (AtLineEnd()) break;
            const char c = Peek();
            if (c == ')') {
                if (open.size() == 1) Malformed("unbalanced ')'");
                open.pop_back();
                ++pos_;
                continue;
            }
            // Every value counts toward maxValues, lists included.
            Count();
            ImapValue& v = open.back()->emplace_back();
            if (c == '(') {
                // open holds the top level plus each open list, so at most maxDepth lists can be
                // nested.
                if (open.size() > limits_.maxDepth) Malformed("lists nested deeper than the limit");
                v.kind = ImapValue::Kind::List;
                open.push_back(&v.items);
                ++pos_;
            } else if (c == '"') {
                ParseQuoted(v);
            } else if (c == '{' || (c == '~' && pos_ + 1 < wire_.size() && wire_[pos_ + 1] == '{')) {
                ParseLiteral(v);
            } else {
                ParseAtom(v);
            }
        }
        if (open.size() != 1) Malformed("unclosed list");
        ExpectEnd();
        return values;
    }

    void Count() {
        if (++values_ > limits_.maxValues) Malformed("more values than the limit");
    }

    void ParseQuoted(ImapValue& v) {
        v.kind = ImapValue::Kind::String;
        ++pos_;
        for (;;) {
            // A quoted string must close on its own line.
            if (AtLineEnd()) Malformed("unterminated quoted string");
            char c = wire_[pos_++];
            if (c == '"') return;
            // A backslash takes the next byte as is, so "a\"b" gives a"b.
            if (c == '\\') {
                if (AtLineEnd()) Malformed("unterminated quoted string");
                c = wire_[pos_++];
            }
            v.text += c;
        }
    }

    // {n}CRLF followed by n bytes (or ~{n} for binary); a non-synchronising {n+} is accepted too.
    void ParseLiteral(ImapValue& v) {
        v.kind = ImapValue::Kind::String;
        if (Peek() == '~') ++pos_;
        const size_t close = wire_.find('}', pos_);
        if (close == std::string_view::npos) Malformed("unterminated literal length");
        // pos_ is on '{', so the digits lie between it and '}'; for "{5+}" the trailing '+' is
        // dropped.
        std::string_view digits = wire_.substr(pos_ + 1, close - pos_ - 1);
        if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
        uint64_t size = 0;
        // Empty digits fail too, as does any length over maxLiteralSize.
        if (!ParseImapNumber(digits, limits_.maxLiteralSize, size)) Malformed("bad or oversized literal length");
        pos_ = close + 1;
        if (Peek() == '\r') ++pos_;
        if (Peek() != '\n') Malformed("literal length not at a line end");
        ++pos_;
        // Written as a subtraction from the remaining bytes, so a huge size cannot overflow pos_.
        if (size > wire_.size() - pos_) Malformed("literal longer than the response");
        // The literal's bytes are copied untouched, CR LF and parentheses included; parsing
        // resumes right after them on the same line.
        v.text.assign(wire_.substr(pos_, size));
        pos_ += size;
    }

    void ParseAtom(ImapValue& v) {
        const size_t start = pos_;
        while (!AtLineEnd() && !EndsAtom(wire_[pos_])) {
            // A bracketed section is skipped whole, so the spaces and parentheses in
            // BODY[HEADER.FIELDS (SUBJECT)] stay inside the atom.
            if (wire_[pos_] == '[') {
                const size_t close = wire_.find(']', pos_);
                const size_t lineEnd = wire_.find_first_of("\r\n", pos_);
                if (close == std::string_view::npos || close > lineEnd) Malformed("unterminated section");
                pos_ = close + 1;
                continue;
            }
            if (IsControl(static_cast<unsigned char>(wire_[pos_])) || wire_[pos_] == '{') Malformed("bad atom byte");
            ++pos_;
        }
        if (pos_ == start) Malformed("unexpected byte at " + std::to_string(pos_));
        v.text.assign(wire_.substr(start, pos_ - start));
        // NIL in any case becomes Nil with empty text; a quoted "NIL" never reaches here, so it
        // stays a string.
        v.kind = EqualsIgnoringAsciiCase(v.text, "NIL") ? ImapValue::Kind::Nil : ImapValue::Kind::Atom;
        if (v.IsNil()) v.text.clear();
    }

    std::string_view wire_;
    const ImapLimits& limits_;
    size_t pos_ = 0;
    size_t values_ = 0;
};

}  // namespace

bool ImapValue::IsAtom(std::string_view name) const {
    return kind == Kind::Atom && EqualsIgnoringAsciiCase(text, name);
}

const std::string& ImapValue::Text() const {
    if (kind == Kind::List) Malformed("a string was expected, not a list");
    return text;
}

const std::vector<ImapValue>& ImapValue::Items() const {
    // The error quotes the value's text, which is empty for a list.
    if (kind != Kind::List && kind != Kind::Nil) Malformed("a list was expected, not '" + text + "'");
    return items;
}

uint64_t ImapValue::Number(uint64_t max) const {
    uint64_t value = 0;
    // Only atoms qualify: a quoted "12" is rejected as a number.
    if (kind != Kind::Atom || !ParseImapNumber(text, max, value))
        Malformed("a number was expected, not '" + text + "'");
    return value;
}

bool ImapResponse::IsStatus() const {
    return name == "OK" || name == "NO" || name == "BAD" || name == "BYE" || name == "PREAUTH";
}

std::string ImapResponse::ServerText() const {
    if (code.empty()) return text;
    // Code UIDNEXT, arguments "42" and text "ok" give "[UIDNEXT 42] ok".
    std::string out = "[" + code + (codeArguments.empty() ? "" : " " + codeArguments) + "]";
    return text.empty() ? out : out + " " + text;
}

void ThrowMalformedImap(const std::string& why) {
    throw TransportError(TransportError::Kind::Protocol, "malformed IMAP response: " + why);
}

ImapResponse ParseImapResponse(std::string_view wire, const ImapLimits& limits) { return Parser(wire, limits).Parse(); }

bool ParseImapNumber(std::string_view text, uint64_t max, uint64_t& value) {
    // 20 digits is the length of UINT64_MAX; leading zeros are allowed within that count.
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // v * 10 + digit <= max exactly when v <= (max - digit) / 10, so overflow is caught before
        // it happens. With max 255, v 25 and digit 6, (255 - 6) / 10 is 24, so 256 is refused. The
        // digit > max test keeps max - digit from wrapping.
        if (digit > max || v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

}  // namespace juv
