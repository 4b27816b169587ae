// FETCH answers into structures, on answers captured from Dovecot 2.3 (envelope names sent as
// literals, an address group, an attached message) and on broken ones.
#include <gtest/gtest.h>

#include "platform/ImapFetch.h"
#include "platform/TransportError.h"

namespace JUV_TEST_FILE {

namespace {

using juv::ImapFetchedMessage;

// An IMAP literal: the byte count in braces, CRLF, then the bytes themselves.
std::string Literal(const std::string& text) { return "{" + std::to_string(text.size()) + "}\r\n" + text; }

ImapFetchedMessage Fetch(const std::string& wire) {
    // r.number is the message sequence number and the first value is the parenthesised data list
    // that ParseFetchData reads.
    juv::ImapResponse r = juv::ParseImapResponse(wire);
    return juv::ParseFetchData(r.number, std::move(r.values.at(0)));
}

// A display name with inner quotes, sent as a literal. The parser must take literals where an
// address field is expected.
const std::string kAlice = Literal("Alice \"A\" Liddell");

// A captured answer: flags, size, an envelope with literal names in three address lists, and a
// two-part multipart structure whose second part is an attachment.
const std::string kMixed =
    "* 1 FETCH (UID 1 FLAGS (\\Recent) RFC822.SIZE 1147 ENVELOPE (\"Sun, 13 Dec 2026 08:46:33 +0000 (UTC)\" "
    "\"=?utf-8?q?caf=C3=A9?= [JUV_01_cap]\" ((" +
    kAlice + " NIL \"alice\" \"example.test\")) ((" + kAlice + " NIL \"alice\" \"example.test\")) ((" + kAlice +
    " NIL \"alice\" \"example.test\")) ((\"Bob\" NIL \"bob\" \"example.test\")) "
    "((NIL NIL \"alice\" \"example.test\")) NIL NIL \"<20261213084633.E9360A725D6@localhost>\") BODYSTRUCTURE "
    "((\"text\" \"plain\" "
    "(\"charset\" \"utf-8\") NIL NIL \"7bit\" 7 1 NIL NIL NIL NIL)(\"application\" \"octet-stream\" NIL NIL NIL "
    "\"base64\" 14 NIL "
    "(\"attachment\" (\"filename*\" \"utf-8''%C3%A9t%C3%A9.bin\")) NIL NIL) \"mixed\" (\"boundary\" "
    "\"===============8046816525504611965==\") NIL NIL NIL))\r\n";

// The to list holds a group: a start marker with the group's name and NIL host, an all-NIL end
// marker, then bob. The second part is an attached message with its own envelope and body.
const std::string kWithMessage =
    "* 2 FETCH (UID 2 FLAGS (\\Seen \\Deleted) RFC822.SIZE 1193 ENVELOPE (\"Sun, 13 Dec 2026 08:46:33 +0000 (UTC)\" "
    "\"with message\" ((NIL NIL \"alice\" \"example.test\")) ((NIL NIL \"alice\" \"example.test\")) ((NIL NIL "
    "\"alice\" "
    "\"example.test\")) ((NIL NIL \"undisclosed-recipients\" NIL)(NIL NIL NIL NIL)(NIL NIL \"bob\" \"example.test\")) "
    "NIL NIL "
    "NIL \"<20261213084633.EAFE2A725D7@localhost>\") BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL "
    "NIL \"7bit\" "
    "14 1 NIL NIL NIL NIL)(\"message\" \"rfc822\" NIL NIL NIL \"8bit\" 151 (NIL \"inner\" ((NIL NIL \"carol\" "
    "\"example.test\")) "
    "((NIL NIL \"carol\" \"example.test\")) ((NIL NIL \"carol\" \"example.test\")) NIL NIL NIL NIL NIL) (\"text\" "
    "\"plain\" "
    "(\"charset\" \"utf-8\") NIL NIL \"7bit\" 12 1 NIL NIL NIL NIL) 7 NIL (\"attachment\" NIL) NIL NIL) \"mixed\" "
    "(\"boundary\" \"===============4376295111110139042==\") NIL NIL NIL))\r\n";

TEST(ImapFetch, EnvelopeWithLiteralNames) {
    const ImapFetchedMessage m = Fetch(kMixed);
    EXPECT_EQ(m.sequence, 1u);
    EXPECT_EQ(m.uid, 1u);
    EXPECT_EQ(m.size, 1147u);
    ASSERT_TRUE(m.flags.has_value());
    EXPECT_EQ(*m.flags, std::vector<std::string>{"\\Recent"});
    // HasFlag matches regardless of case, so "\\recent" finds "\\Recent".
    EXPECT_TRUE(m.HasFlag("\\recent"));
    EXPECT_FALSE(m.HasFlag("\\Seen"));
    ASSERT_TRUE(m.envelope.has_value());
    const auto& e = *m.envelope;
    EXPECT_EQ(e.date, "Sun, 13 Dec 2026 08:46:33 +0000 (UTC)");
    EXPECT_EQ(e.subject, "=?utf-8?q?caf=C3=A9?= [JUV_01_cap]");
    ASSERT_EQ(e.from.size(), 1u);
    EXPECT_EQ(e.from[0].name, "Alice \"A\" Liddell");
    EXPECT_EQ(e.from[0].Address(), "alice@example.test");
    ASSERT_EQ(e.to.size(), 1u);
    EXPECT_EQ(e.to[0].name, "Bob");
    EXPECT_EQ(e.to[0].Address(), "bob@example.test");
    ASSERT_EQ(e.cc.size(), 1u);
    EXPECT_EQ(e.cc[0].Address(), "alice@example.test");
    // NIL address lists become empty vectors, and a NIL string becomes an empty string.
    EXPECT_TRUE(e.bcc.empty());
    EXPECT_EQ(e.inReplyTo, "");
    EXPECT_EQ(e.messageId, "<20261213084633.E9360A725D6@localhost>");
    // BODY[] was not in the answer, so body stays empty.
    EXPECT_FALSE(m.body.has_value());
}

TEST(ImapFetch, MultipartStructureWithNamedAttachment) {
    const ImapFetchedMessage m = Fetch(kMixed);
    ASSERT_TRUE(m.structure.has_value());
    const auto& s = *m.structure;
    EXPECT_EQ(s.type, "multipart");
    EXPECT_EQ(s.subtype, "mixed");
    // A multipart's subtype and parameters come after its parts on the wire.
    EXPECT_EQ(s.parameters, (juv::ImapParameters{{"boundary", "===============8046816525504611965=="}}));
    ASSERT_EQ(s.parts.size(), 2u);
    EXPECT_EQ(s.parts[0].type, "text");
    EXPECT_EQ(s.parts[0].subtype, "plain");
    EXPECT_EQ(s.parts[0].parameters, (juv::ImapParameters{{"charset", "utf-8"}}));
    EXPECT_EQ(s.parts[0].encoding, "7bit");
    EXPECT_EQ(s.parts[0].size, 7u);
    // For a text part, the line count follows the size in the list.
    EXPECT_EQ(s.parts[0].lines, 1u);
    EXPECT_EQ(s.parts[0].disposition, "");
    EXPECT_EQ(s.parts[1].type, "application");
    EXPECT_EQ(s.parts[1].encoding, "base64");
    EXPECT_EQ(s.parts[1].size, 14u);
    EXPECT_EQ(s.parts[1].disposition, "attachment");
    EXPECT_EQ(s.parts[1].dispositionParameters, (juv::ImapParameters{{"filename*", "utf-8''%C3%A9t%C3%A9.bin"}}));
}

TEST(ImapFetch, AddressGroupsAndAttachedMessages) {
    const ImapFetchedMessage m = Fetch(kWithMessage);
    EXPECT_TRUE(m.HasFlag("\\Deleted"));
    // Only the middle entry of the three is an address.
    ASSERT_EQ(m.envelope->to.size(), 1u);  // the group's start and end markers are not addresses
    EXPECT_EQ(m.envelope->to[0].Address(), "bob@example.test");
    const auto& attached = m.structure->parts.at(1);
    EXPECT_EQ(attached.type, "message");
    EXPECT_EQ(attached.subtype, "rfc822");
    EXPECT_EQ(attached.size, 151u);
    // For message/rfc822, the line count 7 follows the nested envelope and body, not the size
    // directly.
    EXPECT_EQ(attached.lines, 7u);
    EXPECT_EQ(attached.disposition, "attachment");
    // A NIL parameter list after the disposition gives empty parameters.
    EXPECT_TRUE(attached.dispositionParameters.empty());
    ASSERT_EQ(attached.parts.size(), 1u);
    EXPECT_EQ(attached.parts[0].subtype, "plain");
    EXPECT_EQ(attached.parts[0].size, 12u);
}

TEST(ImapFetch, WholeMessageFromALiteral) {
    // The body contains parentheses, quotes and "{3}\r\n" that look like IMAP syntax. Inside a
    // literal they are plain bytes, read by the declared length.
    const std::string message = "From: a@b\r\nSubject: x\r\n\r\nbody (with) \"quotes\" {3}\r\n";
    const ImapFetchedMessage m = Fetch("* 9 FETCH (UID 40 BODY[] " + Literal(message) + ")\r\n");
    EXPECT_EQ(m.uid, 40u);
    ASSERT_TRUE(m.body.has_value());
    EXPECT_EQ(*m.body, message);
    EXPECT_FALSE(m.flags.has_value());
    EXPECT_FALSE(m.envelope.has_value());
}

TEST(ImapFetch, RefusesBrokenData) {
    // Each line is malformed in one way: UID without a number or with a non-number; a UID one
    // above 32 bits; FLAGS not a list; an envelope or an address too short; a text part too short;
    // a multipart with no subtype; a parameter list with an odd count; a negative size; BODY[]
    // given as a list; FETCH without its list.
    const std::vector<std::string> cases = {
        "* 1 FETCH (UID)\r\n",
        "* 1 FETCH (UID x)\r\n",
        "* 1 FETCH (UID 4294967296)\r\n",
        "* 1 FETCH (FLAGS \\Seen)\r\n",
        "* 1 FETCH (ENVELOPE (NIL NIL NIL))\r\n",
        "* 1 FETCH (ENVELOPE (NIL NIL ((NIL NIL \"a\")) NIL NIL NIL NIL NIL NIL NIL))\r\n",
        "* 1 FETCH (BODYSTRUCTURE (\"text\" \"plain\" NIL NIL))\r\n",
        "* 1 FETCH (BODYSTRUCTURE ((\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1)))\r\n",
        "* 1 FETCH (BODYSTRUCTURE (\"text\" \"plain\" (\"charset\") NIL NIL \"7bit\" 1 1))\r\n",
        "* 1 FETCH (BODYSTRUCTURE (\"text\" \"plain\" NIL NIL NIL \"7bit\" -1 1))\r\n",
        "* 1 FETCH (BODY[] (a list))\r\n",
        "* 1 FETCH UID\r\n",
    };
    for (const std::string& wire : cases) {
        SCOPED_TRACE(wire);
        // Every one must throw TransportError, not another exception type and not a partly filled
        // message.
        EXPECT_THROW(Fetch(wire), juv::TransportError);
    }
}

}  // namespace

}  // namespace JUV_TEST_FILE
