// The response parser on real server answers (Dovecot 2.3's, as captured from the test peers) and
// on malformed ones, which must be refused with TransportError, never read past their end.
#include <gtest/gtest.h>

#include "platform/ImapParser.h"
#include "platform/TransportError.h"

namespace JUV_TEST_FILE {

namespace {

using juv::ImapResponse;
using juv::ImapValue;
using juv::ParseImapResponse;

std::string Literal(const std::string& text) { return "{" + std::to_string(text.size()) + "}\r\n" + text; }

// Values written back in a canonical form: lists in parentheses, strings quoted, NIL.
std::string Render(const std::vector<ImapValue>& values) {
    std::string out;
    for (const ImapValue& v : values) {
        if (!out.empty()) out += ' ';
        switch (v.kind) {
            case ImapValue::Kind::Nil:
                out += "NIL";
                break;
            case ImapValue::Kind::Atom:
                out += v.text;
                break;
            case ImapValue::Kind::String:
                out += "\"" + v.text + "\"";
                break;
            case ImapValue::Kind::List:
                out += "(" + Render(v.items) + ")";
                break;
        }
    }
    return out;
}

std::string KindName(ImapResponse::Kind kind) {
    return kind == ImapResponse::Kind::Tagged     ? "tagged"
           : kind == ImapResponse::Kind::Untagged ? "untagged"
                                                  : "continuation";
}

struct Good {
    std::string wire;
    std::string kind, tag, name;
    long number;  // -1: none
    std::string code, codeArguments, text, values;
};

TEST(ImapParser, ReadsRealServerAnswers) {
    const std::string caps = "IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE LITERAL+ AUTH=PLAIN AUTH=LOGIN";
    const std::vector<Good> cases = {
        {"* OK [CAPABILITY " + caps + "] Dovecot (Debian) ready.\r\n", "untagged", "", "OK", -1, "CAPABILITY", caps,
         "Dovecot (Debian) ready.", ""},
        {"a1 OK [CAPABILITY IMAP4rev1 UIDPLUS MOVE] Logged in\r\n", "tagged", "a1", "OK", -1, "CAPABILITY",
         "IMAP4rev1 UIDPLUS MOVE", "Logged in", ""},
        {"J3 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n", "tagged", "J3", "NO", -1, "AUTHENTICATIONFAILED",
         "", "Authentication failed.", ""},
        {"a8 BAD Error in IMAP command LOGIN: Unknown command (0.001 + 0.000 secs).\r\n", "tagged", "a8", "BAD", -1, "",
         "", "Error in IMAP command LOGIN: Unknown command (0.001 + 0.000 secs).", ""},
        {"a2 OK [READ-WRITE] Select completed (0.006 + 0.000 + 0.005 secs).\r\n", "tagged", "a2", "OK", -1,
         "READ-WRITE", "", "Select completed (0.006 + 0.000 + 0.005 secs).", ""},
        {"* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)\r\n", "untagged", "", "FLAGS", -1, "", "", "",
         "(\\Answered \\Flagged \\Deleted \\Seen \\Draft)"},
        {"* OK [PERMANENTFLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft \\*)] Flags permitted.\r\n", "untagged",
         "", "OK", -1, "PERMANENTFLAGS", "(\\Answered \\Flagged \\Deleted \\Seen \\Draft \\*)", "Flags permitted.", ""},
        {"* 2 EXISTS\r\n", "untagged", "", "EXISTS", 2, "", "", "", ""},
        {"* 4294967295 RECENT\r\n", "untagged", "", "RECENT", 4294967295L, "", "", "", ""},
        {"* OK [UIDVALIDITY 1797151594] UIDs valid\r\n", "untagged", "", "OK", -1, "UIDVALIDITY", "1797151594",
         "UIDs valid", ""},
        {"* LIST (\\HasNoChildren \\Sent) \"/\" Sent\r\n", "untagged", "", "LIST", -1, "", "", "",
         "(\\HasNoChildren \\Sent) \"/\" Sent"},
        {"* LIST () NIL " + Literal("JUV \"x\"") + "\r\n", "untagged", "", "LIST", -1, "", "", "",
         "() NIL \"JUV \"x\"\""},
        {"* STATUS INBOX (MESSAGES 2 RECENT 2 UIDNEXT 3 UIDVALIDITY 1797151594 UNSEEN 2)\r\n", "untagged", "", "STATUS",
         -1, "", "", "", "INBOX (MESSAGES 2 RECENT 2 UIDNEXT 3 UIDVALIDITY 1797151594 UNSEEN 2)"},
        {"* SEARCH 1 2\r\n", "untagged", "", "SEARCH", -1, "", "", "", "1 2"},
        {"* SEARCH\r\n", "untagged", "", "SEARCH", -1, "", "", "", ""},
        {"* 1 FETCH (UID 1 FLAGS (\\Recent) ENVELOPE (\"Sun, 13 Dec 2026 08:46:33 +0000 (UTC)\" "
         "\"=?utf-8?q?caf=C3=A9?= [JUV_01_cap]\" ((" +
             Literal("Alice \"A\" Liddell") +
             " NIL \"alice\" \"example.test\")) NIL NIL NIL NIL NIL NIL \"<x@localhost>\"))\r\n",
         "untagged", "", "FETCH", 1, "", "", "",
         "(UID 1 FLAGS (\\Recent) ENVELOPE (\"Sun, 13 Dec 2026 08:46:33 +0000 (UTC)\" \"=?utf-8?q?caf=C3=A9?= "
         "[JUV_01_cap]\" "
         "((\"Alice \"A\" Liddell\" NIL \"alice\" \"example.test\")) NIL NIL NIL NIL NIL NIL \"<x@localhost>\"))"},
        {"* 12 FETCH (BODY[HEADER.FIELDS (SUBJECT DATE)] " + Literal("Subject: x\r\n\r\n") +
             " BODY[]<0> \"a\\\"b\\\\c\")\r\n",
         "untagged", "", "FETCH", 12, "", "", "",
         "(BODY[HEADER.FIELDS (SUBJECT DATE)] \"Subject: x\r\n\r\n\" BODY[]<0> \"a\"b\\c\")"},
        {"* 3 FETCH (BODYSTRUCTURE ((\"text\" \"plain\" NIL NIL NIL \"7bit\" 0 0)(\"text\" \"html\" NIL NIL NIL "
         "\"7bit\" 0 0) \"alternative\"))\r\n",
         "untagged", "", "FETCH", 3, "", "", "",
         "(BODYSTRUCTURE ((\"text\" \"plain\" NIL NIL NIL \"7bit\" 0 0) (\"text\" \"html\" NIL NIL NIL \"7bit\" 0 0) "
         "\"alternative\"))"},
        {"* 1 FETCH (BINARY[1] ~" + Literal(std::string("\x00\x01", 2)) + ")\r\n", "untagged", "", "FETCH", 1, "", "",
         "", "(BINARY[1] \"" + std::string("\x00\x01", 2) + "\")"},
        {"+ \r\n", "continuation", "", "", -1, "", "", "", ""},
        {"+ Ready for literal data\r\n", "continuation", "", "", -1, "", "", "Ready for literal data", ""},
        {"* BYE Logging out\r\n", "untagged", "", "BYE", -1, "", "", "Logging out", ""},
        {"* ok lower case\n", "untagged", "", "OK", -1, "", "", "lower case", ""},
        {"* ID nil\r\n", "untagged", "", "ID", -1, "", "", "", "NIL"},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.wire);
        const ImapResponse r = ParseImapResponse(c.wire);
        EXPECT_EQ(KindName(r.kind), c.kind);
        EXPECT_EQ(r.tag, c.tag);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.hasNumber ? static_cast<long>(r.number) : -1L, c.number);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.codeArguments, c.codeArguments);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(Render(r.values), c.values);
    }
}

TEST(ImapParser, ServerTextJoinsCodeAndText) {
    EXPECT_EQ(ParseImapResponse("J3 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n").ServerText(),
              "[AUTHENTICATIONFAILED] Authentication failed.");
    EXPECT_EQ(ParseImapResponse("J3 NO [ALERT Please log in via your web browser] x\r\n").ServerText(),
              "[ALERT Please log in via your web browser] x");
    EXPECT_EQ(ParseImapResponse("J3 NO plain\r\n").ServerText(), "plain");
}

TEST(ImapParser, RefusesMalformedAnswersAndAnswersBeyondTheLimits) {
    juv::ImapLimits small;
    small.maxLiteralSize = 16;
    small.maxResponseSize = 64;
    small.maxDepth = 4;
    small.maxValues = 8;
    const std::vector<std::pair<std::string, juv::ImapLimits>> cases = {
        {"", {}},
        {"*\r\n", {}},
        {"* \r\n", {}},
        {"*OK\r\n", {}},
        {"a1 MAYBE x\r\n", {}},
        {"* 1 FETCH (UID 1\r\n", {}},
        {"* LIST ())\r\n", {}},
        {"* LIST \"abc\r\n", {}},
        {"* LIST \"abc\\\r\n", {}},
        {"* X a\x01"
         "b\r\n",
         {}},
        {"* X a{b\r\n", {}},
        {"* OK [ALERT unterminated\r\n", {}},
        {"* OK fine\r\nextra", {}},
        {"* 1 FETCH (BODY[HEADER x)\r\n", {}},
        {"* 1 FETCH (BODY[] {10}\r\nabc)\r\n", {}},
        {"* 1 FETCH (BODY[] {5}abcde)\r\n", {}},
        {"* 1 FETCH (BODY[] {99999999999999999999999}\r\nabc)\r\n", {}},
        {"* 1 FETCH (BODY[] {17}\r\n01234567890123456)\r\n", small},
        {"* X ((((()))))\r\n", small},
        {"* X 1 2 3 4 5 6 7 8 9\r\n", small},
        {"* X " + std::string(70, 'a') + "\r\n", small},
    };
    for (const auto& [wire, limits] : cases) {
        SCOPED_TRACE(wire);
        try {
            ParseImapResponse(wire, limits);
            ADD_FAILURE() << "accepted";
        } catch (const juv::TransportError& e) {
            EXPECT_EQ(e.kind(), juv::TransportError::Kind::Protocol);
        }
    }
    // The same shapes within the limits pass.
    EXPECT_NO_THROW(ParseImapResponse("* 1 FETCH (BODY[] {16}\r\n0123456789012345)\r\n", small));
    EXPECT_NO_THROW(ParseImapResponse("* X (((())))\r\n", small));
    EXPECT_NO_THROW(ParseImapResponse("* X 1 2 3 4 5 6 7 8\r\n", small));
}

TEST(ImapParser, NumbersAreCheckedAgainstTheirBound) {
    struct Case {
        std::string text;
        uint64_t max;
        bool ok;
        uint64_t value;
    };
    const std::vector<Case> cases = {
        {"0", UINT32_MAX, true, 0},
        {"4294967295", UINT32_MAX, true, 4294967295u},
        {"4294967296", UINT32_MAX, false, 0},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, false, 0},
        {"", UINT32_MAX, false, 0},
        {"12a", UINT32_MAX, false, 0},
        {"-1", UINT32_MAX, false, 0},
        {"7", 5, false, 0},
        {"5", 5, true, 5},
    };
    for (const Case& c : cases) {
        uint64_t value = 0;
        EXPECT_EQ(juv::ParseImapNumber(c.text, c.max, value), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(value, c.value) << c.text;
    }
    const ImapResponse r = ParseImapResponse("* SEARCH 4294967296 (x)\r\n");
    EXPECT_THROW(r.values[0].Number(), juv::TransportError);
    EXPECT_THROW(r.values[1].Text(), juv::TransportError);
    EXPECT_THROW(r.values[0].Items(), juv::TransportError);
}

}  // namespace

}  // namespace JUV_TEST_FILE
