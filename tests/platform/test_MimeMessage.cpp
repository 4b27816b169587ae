// Building and parsing MIME mail: our own round trip, python's email package as an independent
// reader of what we build, mails as other programs write them (RFC 2047 and RFC 2231 forms,
// quoted-printable, nested parts) and uuencoded files written by python's binascii.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

#include "platform/Exception.h"
#include "platform/MimeMessage.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

namespace {

using juv::ArgumentError;
using juv::MessageError;
using juv::MimeAddress;
using juv::MimeMessage;
using juv::MimePart;

const std::chrono::system_clock::time_point kDate = std::chrono::system_clock::from_time_t(1797156000);

MimePart Attachment(const std::string& name, const juvtest::Bytes& data) {
    return {name, "application/octet-stream", "", true, data};
}

// A program mail: two encrypted containers, no text; names and subject beyond ASCII.
MimeMessage ProgramMail() {
    MimeMessage m;
    m.from = {"J\xc3\xa9r\xc3\xb4me \"Jr\" M\xc3\xbcller", "alice@example.test"};
    m.to = {{"Bob", "bob@example.test"}, {"", "carol@example.test"}};
    m.cc = {{"Dan", "dan@example.test"}};
    m.bcc = {{"", "hidden@example.test"}};
    m.subject = "[JUV_01_13/12/2026 10:00:00] caf\xc3\xa9 \xe2\x98\x95";
    m.date = kDate;
    m.messageId = "1234.abcd@example.test";
    m.parts = {Attachment("__juv__ABCDEFGHIJKLMNOPQRSTUVWX13122026100000.txt.jvf", juvtest::SeededBytes(3000, 1)),
               Attachment("PJ_\xc3\xa9t\xc3\xa9 2026 (final) \"v2\".pdf.txt.jvf", juvtest::SeededBytes(1, 2)),
               Attachment(std::string(90, 'n') + ".jvf", {})};
    return m;
}

void ExpectSameAddresses(const std::vector<MimeAddress>& got, const std::vector<MimeAddress>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].address, want[i].address);
    }
}

std::string LowerHex(const juvtest::Bytes& data) {
    std::string hex = juvtest::Hex(data);
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

TEST(MimeMessage, RoundTripOfAProgramMail) {
    const MimeMessage m = ProgramMail();
    const std::string bytes = m.ToBytes();
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
    EXPECT_EQ(bytes.find("hidden@example.test"), std::string::npos);
    EXPECT_EQ(bytes.find("Bcc"), std::string::npos);

    const MimeMessage got = MimeMessage::Parse(bytes);
    EXPECT_EQ(got.from.name, m.from.name);
    EXPECT_EQ(got.from.address, m.from.address);
    ExpectSameAddresses(got.to, m.to);
    ExpectSameAddresses(got.cc, m.cc);
    EXPECT_TRUE(got.bcc.empty());
    EXPECT_EQ(got.subject, m.subject);
    EXPECT_EQ(got.date, m.date);
    EXPECT_EQ(got.messageId, "1234.abcd@example.test");
    EXPECT_FALSE(got.text.has_value());
    ASSERT_EQ(got.parts.size(), m.parts.size());
    for (size_t i = 0; i < got.parts.size(); ++i) {
        SCOPED_TRACE(m.parts[i].fileName);
        EXPECT_EQ(got.parts[i].fileName, m.parts[i].fileName);
        EXPECT_EQ(got.parts[i].contentType, "application/octet-stream");
        EXPECT_TRUE(got.parts[i].attachment);
        EXPECT_EQ(got.parts[i].data, m.parts[i].data);
    }
    bool mixed = false;
    for (const auto& [name, value] : got.headers)
        if (name == "Content-Type") mixed = value.rfind("multipart/mixed", 0) == 0;
    EXPECT_TRUE(mixed);
    EXPECT_EQ(m.EnvelopeRecipients(), (std::vector<std::string>{"bob@example.test", "carol@example.test",
                                                                "dan@example.test", "hidden@example.test"}));
}

TEST(MimeMessage, TextBodyAloneOrBeforeTheAttachments) {
    MimeMessage plain;
    plain.from = {"", "alice@example.test"};
    plain.to = {{"", "bob@example.test"}};
    plain.subject = "[JUV]Certificate";
    plain.text = "PUB0001;certificate text\nsecond line \xc3\xa9\n";
    MimeMessage got = MimeMessage::Parse(plain.ToBytes());
    EXPECT_EQ(got.text, Crlf(*plain.text));
    EXPECT_TRUE(got.parts.empty());

    plain.parts = {Attachment("a.bin", {1, 2, 3})};
    got = MimeMessage::Parse(plain.ToBytes());
    EXPECT_EQ(got.text, Crlf(*plain.text));
    ASSERT_EQ(got.parts.size(), 1u);
    EXPECT_EQ(got.parts[0].data, (juvtest::Bytes{1, 2, 3}));
}

TEST(MimeMessage, PythonsEmailPackageReadsWhatWeBuild) {
    const MimeMessage m = ProgramMail();
    const auto seen = nlohmann::json::parse(juvtest::RunPython("platform/mime_oracle.py", {}, m.ToBytes()));
    EXPECT_TRUE(seen["defects"].empty()) << seen["defects"];
    EXPECT_EQ(seen["subject"], m.subject);
    EXPECT_EQ(seen["from"], nlohmann::json::array({{m.from.name, m.from.address}}));
    EXPECT_EQ(seen["to"], nlohmann::json::parse(R"([["Bob","bob@example.test"],["","carol@example.test"]])"));
    EXPECT_EQ(seen["cc"], nlohmann::json::parse(R"([["Dan","dan@example.test"]])"));
    EXPECT_FALSE(seen["bcc_header"]);
    EXPECT_EQ(seen["content_type"], "multipart/mixed");
    EXPECT_EQ(seen["date"], 1797156000.0);
    EXPECT_EQ(seen["message_id"], "<1234.abcd@example.test>");
    EXPECT_TRUE(seen["text"].is_null());
    ASSERT_EQ(seen["parts"].size(), m.parts.size());
    for (size_t i = 0; i < m.parts.size(); ++i) {
        const auto& part = seen["parts"][i];
        EXPECT_EQ(part["filename"], m.parts[i].fileName);
        EXPECT_EQ(part["content_type"], "application/octet-stream");
        EXPECT_EQ(part["transfer_encoding"], "base64");
        EXPECT_EQ(part["data"], LowerHex(m.parts[i].data));
    }

    MimeMessage certificate;
    certificate.from = {"", "alice@example.test"};
    certificate.to = {{"", "bob@example.test"}};
    certificate.subject = "[JUV]Certificate";
    certificate.text = "PUB0001;text\n";
    const auto text = nlohmann::json::parse(juvtest::RunPython("platform/mime_oracle.py", {}, certificate.ToBytes()));
    EXPECT_TRUE(text["defects"].empty()) << text["defects"];
    EXPECT_EQ(text["content_type"], "text/plain");
    EXPECT_EQ(text["text"], "PUB0001;text\r\n");
    EXPECT_TRUE(text["parts"].empty());
}

// As other mail programs write them: encoded words in several charsets, RFC 2231 continuations,
// an RFC 2047 name (Outlook), quoted-printable Latin-1 text, nested alternatives, an attached mail.
TEST(MimeMessage, ReadsHeadersAndNamesAsOtherProgramsWriteThem) {
    const std::string wire = Crlf(
        "From: =?iso-8859-1?q?Ren=E9e?= <renee@example.test>\n"
        "To: \"Bob B.\" <bob@example.test>, =?utf-8?b?w4lsaXNl?= <elise@example.test>\n"
        "Cc: undisclosed:;\n"
        "Subject: =?utf-8?q?caf=C3=A9?= and =?iso-8859-1?b?6XTp?=\n"
        "X-Label: =?iso-8859-15?q?=A4uro?=\n"
        "Date: Sun, 13 Dec 2026 11:00:00 +0100\n"
        "Message-ID: <m1@example.test>\n"
        "MIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=outer\n\n"
        "--outer\n"
        "Content-Type: multipart/alternative; boundary=inner\n\n"
        "--inner\n"
        "Content-Type: text/plain; charset=iso-8859-1\n"
        "Content-Transfer-Encoding: quoted-printable\n\n"
        "Voil=E0 le r=E9sum=E9.\n"
        "--inner\n"
        "Content-Type: text/html; charset=utf-8\n\n"
        "<p>Voil\xc3\xa0</p>\n"
        "--inner--\n"
        "--outer\n"
        "Content-Type: application/pdf\n"
        "Content-Disposition: attachment; filename*0*=utf-8''%C3%A9t; filename*1*=%C3%A9%20report.pdf\n"
        "Content-Transfer-Encoding: base64\n\n"
        "AAEC/w==\n"
        "--outer\n"
        "Content-Type: application/octet-stream; name=\"=?utf-8?b?w6l0w6kudHh0?=\"\n"
        "Content-Transfer-Encoding: base64\n\n"
        "aGk=\n"
        "--outer\n"
        "Content-Type: message/rfc822\n"
        "Content-Disposition: attachment; filename=forwarded.eml\n\n"
        "From: carol@example.test\n"
        "Subject: inner\n\n"
        "inner body\n"
        "--outer--\n");
    const MimeMessage m = MimeMessage::Parse(wire);
    EXPECT_EQ(m.from.name,
              "Ren\xc3\xa9"
              "e");
    EXPECT_EQ(m.from.address, "renee@example.test");
    ExpectSameAddresses(m.to, {{"Bob B.", "bob@example.test"}, {"\xc3\x89lise", "elise@example.test"}});
    EXPECT_TRUE(m.cc.empty());
    EXPECT_EQ(m.subject, "caf\xc3\xa9 and \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(m.date, std::chrono::system_clock::from_time_t(1797156000));
    EXPECT_EQ(m.messageId, "m1@example.test");
    bool label = false;
    for (const auto& [name, value] : m.headers)
        if (name == "X-Label")
            label = value ==
                    "\xe2\x82\xac"
                    "uro";
    EXPECT_TRUE(label);
    EXPECT_EQ(m.text, "Voil\xc3\xa0 le r\xc3\xa9sum\xc3\xa9.");  // the last line break belongs to the boundary

    ASSERT_EQ(m.parts.size(), 4u);
    EXPECT_EQ(m.parts[0].contentType, "text/html");
    EXPECT_EQ(m.parts[0].charset, "utf-8");
    EXPECT_FALSE(m.parts[0].attachment);
    EXPECT_EQ(m.parts[1].fileName, "\xc3\xa9t\xc3\xa9 report.pdf");
    EXPECT_EQ(m.parts[1].contentType, "application/pdf");
    EXPECT_EQ(m.parts[1].data, (juvtest::Bytes{0, 1, 2, 255}));
    EXPECT_EQ(m.parts[2].fileName, "\xc3\xa9t\xc3\xa9.txt");
    EXPECT_EQ(m.parts[2].data, (juvtest::Bytes{'h', 'i'}));
    EXPECT_EQ(m.parts[3].contentType, "message/rfc822");
    EXPECT_EQ(m.parts[3].fileName, "forwarded.eml");
    const MimeMessage inner = MimeMessage::Parse(std::string(m.parts[3].data.begin(), m.parts[3].data.end()));
    EXPECT_EQ(inner.subject, "inner");
}

TEST(MimeMessage, TakesUuencodedFilesOutOfOldMails) {
    const auto expected = nlohmann::json::parse(juvtest::ReadText(juvtest::TestPath("vectors/mime/uuencoded.json")));
    for (const auto& [file, want] : expected.items()) {
        SCOPED_TRACE(file);
        const MimeMessage m = MimeMessage::Parse(juvtest::ReadText(juvtest::TestPath("vectors/mime/" + file)));
        ASSERT_EQ(m.parts.size(), want["files"].size());
        for (size_t i = 0; i < m.parts.size(); ++i) {
            EXPECT_EQ(m.parts[i].fileName, want["files"][i][0]);
            EXPECT_EQ(LowerHex(m.parts[i].data), want["files"][i][1]);
        }
        if (want.contains("text")) EXPECT_EQ(m.text, want["text"].get<std::string>());
    }
}

TEST(MimeMessage, RefusesLineBreaksInHeaders) {
    const std::vector<std::function<void(MimeMessage&)>> breaks = {
        [](MimeMessage& m) { m.subject = "hi\r\nBcc: victim@example.test"; },
        [](MimeMessage& m) { m.to[0].address = "bob@example.test\nBcc: x@y"; },
        [](MimeMessage& m) { m.from.name = "Al\nice"; },
        [](MimeMessage& m) { m.parts[0].fileName = "a\r\nContent-Type: text/html"; },
        [](MimeMessage& m) { m.messageId = "a@b\r\nX: y"; },
    };
    for (const auto& addBreak : breaks) {
        MimeMessage m = ProgramMail();
        addBreak(m);
        EXPECT_THROW(m.ToBytes(), ArgumentError);
    }
}

TEST(MimeMessage, ANewMessageIdIsUniqueUnderTheSendersPlainDomain) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"alice@example.test", "@example.test"},
        {"a@b@mail-1.example.test", "@mail-1.example.test"},
        {"no domain", "@localhost"},
        {"x@", "@localhost"},
        {"x@a b>\r\nX: y", "@localhost"},
        {"x@\"quoted\".test", "@localhost"},
    };
    for (const auto& [sender, domain] : cases) {
        SCOPED_TRACE(sender);
        const std::string id = juv::NewMessageId(sender);
        EXPECT_TRUE(id.ends_with(domain)) << id;
        EXPECT_EQ(id.find_first_of("<> \t\r\n\""), std::string::npos) << id;
        EXPECT_NE(juv::NewMessageId(sender), id);
    }
    // Without an id of its own, each build of a message is another message.
    MimeMessage m = ProgramMail();
    m.messageId.clear();
    EXPECT_NE(MimeMessage::Parse(m.ToBytes()).messageId, MimeMessage::Parse(m.ToBytes()).messageId);
}

TEST(MimeMessage, SurvivesHostileStructure) {
    std::string deep = "From: a@b\r\nMIME-Version: 1.0\r\n";
    for (int i = 0; i < 5000; ++i)
        deep += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
                std::to_string(i) + "\r\n";
    deep += "Content-Type: application/octet-stream; name=deep.bin\r\n\r\nxyz\r\n";
    EXPECT_LE(MimeMessage::Parse(deep).parts.size(), 1u);

    EXPECT_THROW(MimeMessage::Parse(std::string("\x00\xff\x01 not a mail\r\n", 17)), MessageError);
    EXPECT_THROW(MimeMessage::Parse(""), MessageError);
}

// Bytes that GMime takes for UTF-8 but that name no character (a lead byte past U+10FFFF) reach no
// caller: every text comes out as UTF-8, the bytes replaced as python's "replace" handler does.
TEST(MimeMessage, EveryTextIsUtf8WhateverBytesTheMailHolds) {
    const std::string bad = "t\xf7\xb2\xbb\xa1";
    const std::string replaced = "t\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd";
    EXPECT_EQ(juv::DecodeHeaderText(bad), replaced);
    std::string wire =
        "From: \"?\" <a@example.test>\nSubject: ?\nX-Label: ?\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=b\n\n"
        "--b\nContent-Type: text/plain; charset=utf-8\n\n?\n"
        "--b\nContent-Type: application/octet-stream; name=\"?\"\n\nx\n--b--\n";
    for (size_t at = wire.find('?'); at != std::string::npos; at = wire.find('?', at + bad.size()))
        wire.replace(at, 1, bad);
    const MimeMessage m = MimeMessage::Parse(Crlf(wire));
    EXPECT_EQ(m.subject, replaced);
    EXPECT_EQ(m.from.name, replaced);
    EXPECT_EQ(m.text, replaced);
    ASSERT_EQ(m.parts.size(), 1u);
    EXPECT_EQ(m.parts[0].fileName, replaced);
    for (const auto& [name, value] : m.headers)
        if (name == "X-Label") EXPECT_EQ(value, replaced);
}

// A Date header names any year GMime reads, up to 9999: one after the last instant a time point holds
// leaves the date unset instead of overflowing it. (GMime reads no year before 1970.)
TEST(MimeMessage, DatesAfterWhatATimePointHoldsAreLeftUnset) {
    const auto parsedDate = [](const std::string& date) {
        return MimeMessage::Parse(Crlf("From: a@example.test\nDate: " + date + "\n\nx\n")).date;
    };
    const char* const outside[] = {
        "Fri, 11 Apr 2262 23:47:17 +0000",  // one second after the last instant held
        "Fri, 11 Apr 2262 23:00:00 -0100",  // the same day, but past it in UTC
        "Sat, 01 Jan 2300 00:00:00 +0000",
        "Fri, 31 Dec 9999 23:59:59 -1200",
    };
    for (const char* date : outside) EXPECT_FALSE(parsedDate(date).has_value()) << date;
    const auto last = std::chrono::system_clock::from_time_t(9223372036);
    EXPECT_EQ(parsedDate("Fri, 11 Apr 2262 23:47:16 +0000"), last);
    EXPECT_EQ(parsedDate("Sat, 12 Apr 2262 00:47:16 +0100"), last);
}

// IMAP envelopes carry header values undecoded: the examples of RFC 2047 section 8 and RFC 5322
// appendix A, with python's email package as the oracle of the expected values.
TEST(MimeMessage, DecodesEnvelopeSubjectsAndNames) {
    const struct {
        const char* value;
        const char* text;
    } cases[] = {
        {"=?ISO-8859-1?Q?a?=", "a"},
        {"=?ISO-8859-1?Q?a?= b", "a b"},
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a_b?=", "a b"},
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=", "a b"},
        {"=?ISO-8859-1?Q?Andr=E9?= Pirard", "Andr\xc3\xa9 Pirard"},
        {"=?utf-8?b?W0pVVl8wMF8xMy8xMi8yMDI2IDEwOjAwOjAwXQ==?=", "[JUV_00_13/12/2026 10:00:00]"},
        {"[JUV_00_13/12/2026 10:00:00]", "[JUV_00_13/12/2026 10:00:00]"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(juv::DecodeHeaderText(c.value), c.text) << c.value;
}

TEST(MimeMessage, ReadsEnvelopeDates) {
    const struct {
        const char* value;
        std::optional<time_t> instant;
    } cases[] = {
        {"Fri, 21 Nov 1997 09:55:06 -0600", 880127706},
        {"Tue, 1 Jul 2003 10:52:37 +0200", 1057049557},
        {"Mon, 24 Nov 1997 14:22:01 -0800", 880410121},
        {"Fri, 21 Nov 1997 09:55:06 -0600 (Central)", 880127706},
        {"21 Nov 97 09:55:06 GMT", 880106106},
        {"Sat, 01 Jan 2300 00:00:00 +0000", std::nullopt},  // beyond a time point
        {"not a date", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = juv::ParseMailDate(c.value);
        ASSERT_EQ(parsed.has_value(), c.instant.has_value()) << c.value;
        if (parsed) EXPECT_EQ(std::chrono::system_clock::to_time_t(*parsed), *c.instant) << c.value;
    }
}

}  // namespace

}  // namespace JUV_TEST_FILE
