/*
 * Tests TInfoCert, the identity record of a certificate. It covers the defaults, the validating
 * constructor and the setters with the codes they return, the 14-digit date texts with the
 * inclusive validity window, and the 24-hex-digit identifier with its check bytes. Identifier
 * layout and check bytes are compared with tools/certificate_oracle.py, which takes a batch of
 * text commands and answers one line per command, in order. Each test builds its own records; the
 * one shared state is the process random source, which FailingRandomSourceGivesNoIdentifier swaps
 * and restores.
 */
#include "pki/InfoCert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/Random.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace juvtest;

namespace {

// A valid 24-digit identifier in upper case.
const std::string kUid = "0123456789ABCDEF01234567";
// Mixes lower and upper case, and the authority id is compared with it exactly as given.
const std::string kSuid = "89abcdef0123456789ABCDEF";

// Dereferences without checking, so callers pass only valid calendar parts.
DateTime Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return *DateTime::FromParts(y, mo, d, h, mi, s);
}

// Concatenates n copies, so the UTF-16 length is n times the piece's: Repeat("😀", 128) is 256
// units.
std::string Repeat(const std::string& piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// Sends all commands in one run; the answers come back in command order, so tests index them like
// their inputs.
std::vector<std::string> AskCertificateOracle(const std::vector<std::string>& commands) {
    return AskOracle("tools/certificate_oracle.py", commands);
}

// Upper-case hex of the identifier bytes: 24 characters for 12 bytes, as the all-zero default
// shows.
std::string HexOf(const IdBytes& bytes) { return Hex(bytes.data(), bytes.size()); }

}  // namespace

// A default record has no dates, so IsValidAt is false for any instant; its identifier text is
// empty while its bytes are all zero.
TEST(InfoCert, DefaultRecordHasNoDatesAndIsUnsigned) {
    TInfoCert info;
    EXPECT_FALSE(info.GetValidFrom());
    EXPECT_FALSE(info.GetValidTo());
    EXPECT_EQ(info.GetValidFromText(), "");
    EXPECT_EQ(info.GetValidToText(), "");
    EXPECT_FALSE(info.IsValidAt(DateTime::Now()));
    EXPECT_EQ(info.GetId(), "");
    EXPECT_EQ(HexOf(info.GetIdBytes()), std::string(24, '0'));
    EXPECT_EQ(info.GetAuthorityType(), kNotSigned);
    // ORing the four codes checks in one assertion that all of them are zero.
    EXPECT_EQ(info.GetType() | info.GetRights() | info.GetAlgorithm() | info.GetAuthorityAlgorithm(), 0);
    EXPECT_TRUE(info.IdCheckBytesHold()) << "an all-zero identifier satisfies its check bytes";
    EXPECT_EQ(info.GetError(), 0);
}

// The constructor stops at the first failing check, in this order: last name, first name, e-mail,
// identifier, authority identifier. The dates are set whatever the outcome.
TEST(InfoCert, ValidatingConstructorChecksInOrder) {
    // 255 units is the longest accepted name or e-mail, and 256 is the first refused.
    const std::string n255 = std::string(255, 'n');
    const std::string n256 = std::string(256, 'n');
    // Lengths count UTF-16 units: "é" is one, "😀" (U+1F600) two.
    const std::string accents255 = Repeat("é", 255);
    // 128 emoji are only 128 code points but 256 UTF-16 units, one over the limit.
    const std::string emoji128 = Repeat("😀", 128);
    struct Case {
        const char* name;
        std::string first, last, email, uid, suid;
        int32_t code;
        bool uidStored, suidStored;
    };
    // "last name tested first" makes all three fields too long and still gets the last-name code,
    // which fixes the order. In "suid length" the identifier passes, so uidStored stays true while
    // suidStored is false.
    const std::vector<Case> cases = {
        {"all at 255", n255, n255, n255, kUid, kSuid, 0, true, true},
        {"accents at 255", accents255, accents255, accents255, kUid, kSuid, 0, true, true},
        {"last name tested first", n256, n256, n256, kUid, kSuid, kInfoLastNameTooLong, false, false},
        {"first name", n256, "L", n256, kUid, kSuid, kInfoFirstNameTooLong, false, false},
        {"surrogates count two", emoji128, "L", "e", kUid, kSuid, kInfoFirstNameTooLong, false, false},
        {"email", "F", "L", n256, kUid, kSuid, kInfoEmailTooLong, false, false},
        {"uid length", "F", "L", "e", kUid + "0", kSuid, kInfoIdLength, false, false},
        {"uid format", "F", "L", "e", "0123456789ABCDEF0123456G", kSuid, kInfoIdFormat, false, false},
        {"suid length", "F", "L", "e", kUid, "0123", kInfoAuthorityIdLength, true, false},
        {"suid format", "F", "L", "e", kUid, "89abcdef0123456789ABCDE ", kInfoAuthorityIdFormat, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TInfoCert info(Date(2020, 1, 2), Date(2021, 1, 2), c.first, c.last, c.email, c.uid, kMachine, kRightsBoth,
                             kAlgoRsa3072, kSelfSigned, c.suid, kAlgoEd511187);
        EXPECT_EQ(info.GetError(), c.code);
        EXPECT_EQ(info.GetValidFromText(), "20200102000000");
        // A refused identifier leaves the id empty, the algorithm at kAlgoEd25519 and the
        // authority type at kNotSigned, so all three follow the identifier check.
        EXPECT_EQ(info.GetId(), c.uidStored ? c.uid : "");
        EXPECT_EQ(info.GetAlgorithm(), c.uidStored ? kAlgoRsa3072 : kAlgoEd25519);
        EXPECT_EQ(info.GetAuthorityType(), c.uidStored ? kSelfSigned : kNotSigned);
        // The authority algorithm likewise stays kAlgoEd25519 unless the authority id is accepted.
        EXPECT_EQ(info.GetAuthorityId(), c.suidStored ? c.suid : "");
        EXPECT_EQ(info.GetAuthorityAlgorithm(), c.suidStored ? kAlgoEd511187 : kAlgoEd25519);
    }
}

// SetId accepts hex digits in either case and decodes them into the bytes, while GetId returns the
// text unchanged.
TEST(InfoCert, IdentifierTextDecodesIntoItsBytes) {
    TInfoCert info;
    EXPECT_EQ(info.SetId("0123456789abcdef01234567"), 0);
    EXPECT_EQ(HexOf(info.GetIdBytes()), "0123456789ABCDEF01234567");
    EXPECT_EQ(info.GetId(), "0123456789abcdef01234567") << "stored as given";
    // Each refused text keeps both the text and the bytes from the last accepted call. The é text
    // has 24 characters but 25 UTF-8 bytes and still gets the format code, so the length is not
    // counted in UTF-8 bytes.
    for (const auto& [text, code] :
         std::vector<std::pair<std::string, int32_t>>{{"", kInfoIdLength},
                                                      {"0123456789ABCDEF0123456", kInfoIdLength},
                                                      {"0123456789ABCDEF0123456Z", kInfoIdFormat},
                                                      {"0123456789ABCDEF012345é7", kInfoIdFormat}}) {
        EXPECT_EQ(info.SetId(text), code) << text;
        EXPECT_EQ(info.GetId(), "0123456789abcdef01234567");
        EXPECT_EQ(HexOf(info.GetIdBytes()), "0123456789ABCDEF01234567");
    }
    // The authority id follows the same length-then-format checks, with its own codes.
    EXPECT_EQ(info.SetAuthorityId("0123"), kInfoAuthorityIdLength);
    EXPECT_EQ(info.SetAuthorityId("0123456789ABCDEF0123456-"), kInfoAuthorityIdFormat);
    EXPECT_EQ(info.SetAuthorityId(kSuid), 0);
    EXPECT_EQ(info.GetAuthorityId(), kSuid);
    EXPECT_EQ(info.GetError(), 0);
}

// Date texts are YYYYMMDDhhmmss, read by position from the start of the string.
TEST(InfoCert, DateTextsAreReadByPosition) {
    TInfoCert info;
    // Adding 999 ms shows the text truncates: rounding would give 070810.
    info.SetValidFrom(Date(2017, 3, 5, 7, 8, 9).AddMilliseconds(999));
    EXPECT_EQ(info.GetValidFromText(), "20170305070809") << "milliseconds are dropped";

    // Only the first 14 characters are read; anything after them is ignored.
    EXPECT_EQ(info.SetValidToText("20170305070809 and more"), 0);
    EXPECT_EQ(info.GetValidToText(), "20170305070809");
    // Refused in turn: 13 characters, empty, a letter, month 13, 30 February, hour 24, and dashes
    // where digits are read.
    const std::vector<std::string> refused = {
        "2017030507080", "", "2017A305070809", "20171305070809", "20170230070809", "20170305240809", "2017-3-5070809"};
    for (const std::string& text : refused) {
        EXPECT_EQ(info.SetValidToText(text), kInfoDateFormat) << text;
        EXPECT_EQ(info.GetValidToText(), "20170305070809") << "the date is kept";
    }
    // 29 February 2024 is accepted because 2024 is a leap year, and 23:59:59 is the highest time.
    EXPECT_EQ(info.SetValidFromText("20240229235959"), 0);
    EXPECT_EQ(info.GetError(), 0);
}

// The year is written without zero padding while the other parts keep two digits. Year 999
// therefore gives 13 characters and year 1 gives 11.
TEST(InfoCert, DateTextsWriteTheYearWithoutPadding) {
    const struct {
        DateTime date;
        std::string text;
    } cases[] = {
        {Date(999, 12, 31, 1, 2, 3), "9991231010203"},
        {Date(1, 1, 1), "10101000000"},
    };
    for (const auto& c : cases) {
        TInfoCert info;
        info.SetValidFrom(c.date);
        info.SetValidTo(c.date);
        EXPECT_EQ(info.GetValidFromText(), c.text);
        EXPECT_EQ(info.GetValidToText(), c.text);
    }
}

// IsValidAt needs both dates, and the window includes both ends to the millisecond.
TEST(InfoCert, ValidityIncludesBothEnds) {
    TInfoCert info;
    info.SetValidFrom(Date(2020, 1, 1));
    // With only a start date set, even the start instant is not valid.
    EXPECT_FALSE(info.IsValidAt(Date(2020, 1, 1))) << "no end date";
    info.SetValidTo(Date(2021, 1, 1));
    EXPECT_TRUE(info.IsValidAt(Date(2020, 1, 1)));
    EXPECT_TRUE(info.IsValidAt(Date(2021, 1, 1)));
    EXPECT_FALSE(info.IsValidAt(Date(2020, 1, 1).AddMilliseconds(-1)));
    EXPECT_FALSE(info.IsValidAt(Date(2021, 1, 1).AddMilliseconds(1)));
}

// n walks all 16 combinations of the four data bits, with bit 0 of n as the first argument. The
// hex of the 16 results must equal the oracle's table string.
TEST(InfoCert, CheckBytesAreTheExtendedHammingCode) {
    const std::string table = AskCertificateOracle({"checkbits"}).at(0);
    std::string ours;
    for (int n = 0; n < 16; ++n) {
        const uint8_t byte = TInfoCert::ComputeCheckBits(n & 1, n >> 1 & 1, n >> 2 & 1, n >> 3 & 1);
        ours += Hex(&byte, 1);
    }
    EXPECT_EQ(ours, table);
    // Three entries are pinned outright, so the test does not rest on the oracle alone.
    EXPECT_EQ(TInfoCert::ComputeCheckBits(1, 0, 0, 0), 0x87);
    EXPECT_EQ(TInfoCert::ComputeCheckBits(0, 0, 0, 1), 0x4B);
    EXPECT_EQ(TInfoCert::ComputeCheckBits(1, 1, 1, 1), 0xFF);
}

// ComposeId builds identifier bytes from two random words and the date parts, and must match the
// oracle for each input, including zero words, 0x7FFFFFFF words and year 9999.
TEST(InfoCert, IdentifierLayoutMatchesTheOracle) {
    struct Input {
        uint32_t r1, r2;
        DateParts now;
    };
    const std::vector<Input> inputs = {
        {0, 0, {2017, 3, 5, 7, 8, 9}},
        {0x7FFFFFFF, 0x7FFFFFFF, {9999, 12, 31, 23, 59, 59}},
        {0x12345678, 0x0ABCDEF1, {2026, 2, 28, 12, 30, 45}},
        {0x40000001, 0x00000003, {1999, 11, 1, 0, 3, 7}},
        {0x5A5A5A5A, 0x25A5A5A5, {2024, 10, 17, 19, 47, 31}},
    };
    std::vector<std::string> commands;
    for (const Input& in : inputs) {
        // Command form: "uid r1 r2 year month day hour minute second", all in decimal.
        std::string command = "uid";
        for (const int64_t part :
             {int64_t{in.r1}, int64_t{in.r2}, int64_t{in.now.year}, int64_t{in.now.month}, int64_t{in.now.day},
              int64_t{in.now.hour}, int64_t{in.now.minute}, int64_t{in.now.second}})
            command.append(" ").append(std::to_string(part));
        commands.push_back(command);
    }
    const std::vector<std::string> expected = AskCertificateOracle(commands);
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(HexOf(ComposeId(inputs[i].r1, inputs[i].r2, inputs[i].now)), expected[i]) << i;
    // Byte 1 holds (year + 48) mod 256: 2017 + 48 = 2065, and 2065 - 2048 = 17 = 0x11.
    EXPECT_EQ(ComposeId(0, 0, {2017, 3, 5, 7, 8, 9})[1], 0x11) << "2065 modulo 256";
}

TEST(InfoCert, GeneratedIdentifiersCarryTheTimeAndTheirCheckBytes) {
    // Each covered bit: bit 0 of the three data bytes of every group, and the group's fourth bit.
    const std::vector<std::pair<size_t, int>> covered = {{0, 0}, {1, 0}, {2, 0}, {2, 4}, {4, 0},  {5, 0},
                                                         {6, 0}, {6, 3}, {8, 0}, {9, 0}, {10, 0}, {9, 2}};
    std::vector<std::string> oracleCommands;
    for (int round = 0; round < 20; ++round) {
        TInfoCert info;
        const DateParts before = DateTime::Now().Parts();
        // The clock is read on both sides of GenerateId to bound the time embedded in the
        // identifier.
        const std::string uid = info.GenerateId();
        const DateParts after = DateTime::Now().Parts();
        ASSERT_EQ(info.GetError(), 0);
        ASSERT_EQ(uid.size(), 24u);
        EXPECT_EQ(uid.find_first_not_of("0123456789ABCDEF"), std::string::npos) << uid;
        // Reading the generated text back gives the bytes to inspect.
        ASSERT_EQ(info.SetId(uid), 0);
        EXPECT_TRUE(info.IdCheckBytesHold()) << uid;
        oracleCommands.push_back("uidok " + uid);

        const IdBytes b = info.GetIdBytes();
        // The embedded time is known only when before and after share a second; otherwise the
        // field checks are skipped.
        const DateParts& when = before.second == after.second ? before : after;
        if (before.second == after.second) {
            // Layout traced by these checks: byte 1 is year + 48; byte 2 holds the month in its
            // high nibble and minute >> 2 in its low one; bytes 5 and 6 hold day and hour in their
            // top five bits.
            EXPECT_EQ(b[1], (when.year + 48) % 256);
            EXPECT_EQ(b[2] >> 4, when.month);
            EXPECT_EQ(b[2] & 15, when.minute >> 2);
            // The low two minute bits are ORed into byte 9 together with random bits, so only
            // their set bits can be checked.
            EXPECT_EQ(b[9] & when.minute & 3, when.minute & 3) << "ORed with random bits";
            EXPECT_EQ(b[5] >> 3, when.day);
            EXPECT_EQ(b[6] >> 3, when.hour);
            // The second is split over the low three bits of bytes 5 and 6: 45 = 0b101101 puts 5
            // in byte 5 and 5 in byte 6.
            EXPECT_EQ((b[5] & 7) << 3 | (b[6] & 7), when.second);
        }
        // Flipping any one listed data bit must break the check bytes.
        for (const auto& [byte, bit] : covered) {
            IdBytes flipped = b;
            flipped[byte] ^= static_cast<uint8_t>(1 << bit);
            TInfoCert damaged;
            ASSERT_EQ(damaged.SetId(HexOf(flipped)), 0);
            EXPECT_FALSE(damaged.IdCheckBytesHold()) << "byte " << byte << " bit " << bit;
        }
        // Bytes 3, 7 and 11 are the check bytes of the three four-byte groups; flipping any of
        // their 24 bits must also be caught.
        for (size_t group = 0; group < 3; ++group) {
            for (int bit = 0; bit < 8; ++bit) {
                IdBytes flipped = b;
                flipped[4 * group + 3] ^= static_cast<uint8_t>(1 << bit);
                TInfoCert damaged;
                ASSERT_EQ(damaged.SetId(HexOf(flipped)), 0);
                EXPECT_FALSE(damaged.IdCheckBytesHold()) << "check byte " << group << " bit " << bit;
            }
        }
    }
    // The oracle answers "1" for each identifier it accepts.
    for (const std::string& verdict : AskCertificateOracle(oracleCommands)) EXPECT_EQ(verdict, "1");
}

// A random source that always fails must make GenerateId return an empty text and NewIdentity
// return kRandomFailure with no id stored.
TEST(InfoCert, FailingRandomSourceGivesNoIdentifier) {
    const RandomSource old = SetRandomSource([](uint8_t*, size_t) { return false; });
    TInfoCert info;
    const std::string uid = info.GenerateId();
    // Results are captured and the old source restored before any check, so the failing source
    // never reaches later tests.
    const int32_t generateError = info.GetError();
    TInfoCert identity;
    const int32_t newIdentityError = identity.NewIdentity("Ann", "Lee", "ann@example.org", kHuman, kRightsBoth, 0);
    SetRandomSource(old);
    EXPECT_EQ(uid, "");
    EXPECT_EQ(generateError, kRandomFailure);
    EXPECT_EQ(newIdentityError, kRandomFailure);
    EXPECT_EQ(identity.GetId(), "");
}

// NewIdentity fills the names and codes and starts validity at the current time. It ends validity
// one year later and names the record itself as its unsigned authority, with its own algorithm.
TEST(InfoCert, NewIdentityIsAnUnsignedOneYearRecord) {
    TInfoCert info;
    const DateTime before = DateTime::Now();
    ASSERT_EQ(info.NewIdentity("Zoë", "Ménard", "zoe@example.org", kMachine, kRightsSignature, kAlgoEd511187), 0);
    const DateTime after = DateTime::Now();
    EXPECT_EQ(info.GetFirstName(), "Zoë");
    EXPECT_EQ(info.GetLastName(), "Ménard");
    EXPECT_EQ(info.GetEmail(), "zoe@example.org");
    EXPECT_EQ(info.GetType(), kMachine);
    EXPECT_EQ(info.GetRights(), kRightsSignature);
    EXPECT_EQ(info.GetAlgorithm(), kAlgoEd511187);
    EXPECT_EQ(info.GetAuthorityType(), kNotSigned);
    EXPECT_EQ(info.GetAuthorityId(), info.GetId());
    EXPECT_EQ(info.GetAuthorityAlgorithm(), kAlgoEd511187);
    EXPECT_TRUE(info.IdCheckBytesHold());
    ASSERT_TRUE(info.GetValidFrom() && info.GetValidTo());
    EXPECT_TRUE(before <= *info.GetValidFrom() && *info.GetValidFrom() <= after);
    // The end comes from AddYears(1) on the start, not from a fixed count of days.
    EXPECT_EQ(*info.GetValidTo(), info.GetValidFrom()->AddYears(1));

    TInfoCert second;
    ASSERT_EQ(second.NewIdentity("A", "B", "c@d", kHuman, kRightsBoth, kAlgoEd25519), 0);
    // Two identities made in a row get different identifiers.
    EXPECT_NE(second.GetId(), info.GetId());
}

// Tildes are refused with one code per field, checked in the order first name, last name, e-mail.
// Every case has a tilde in the e-mail, so the code shows which field is reported first; a refused
// call leaves the record empty.
TEST(InfoCert, NewIdentityRefusesATildeAndChangesNothing) {
    struct Case {
        std::string first, last, email;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"A~n", "Lee", "a~n@example.org", kInfoTildeInFirstName},
        {"Ann", "L~ee", "a~n@example.org", kInfoTildeInLastName},
        {"Ann", "Lee", "a~n@example.org", kInfoTildeInEmail},
    };
    for (const Case& c : cases) {
        TInfoCert info;
        EXPECT_EQ(info.NewIdentity(c.first, c.last, c.email, kHuman, kRightsBoth, kAlgoEd25519), c.code);
        EXPECT_EQ(info.GetFirstName(), "");
        EXPECT_EQ(info.GetEmail(), "");
        EXPECT_FALSE(info.GetValidFrom());
        EXPECT_EQ(info.GetId(), "");
    }
    // Only the ASCII tilde counts.
    EXPECT_TRUE(TInfoCert::ContainsTilde("~"));
    EXPECT_FALSE(TInfoCert::ContainsTilde("∼"));  // U+223C is not the separator
}

// Clear returns the dates, identifier text and bytes, authority fields and codes to the default
// record.
TEST(InfoCert, ClearRestoresTheDefaults) {
    TInfoCert info(Date(2020, 1, 2), Date(2021, 1, 2), "F", "L", "e", kUid, kMachine, kRightsBoth, kAlgoRsa4096,
                   kSignedByRoot, kSuid, kAlgoRsa2048);
    ASSERT_EQ(info.GetError(), 0);
    // A refused date text comes just before Clear; afterwards GetError is 0.
    info.SetValidToText("x");
    info.Clear();
    EXPECT_FALSE(info.GetValidFrom());
    EXPECT_EQ(info.GetId(), "");
    EXPECT_EQ(HexOf(info.GetIdBytes()), std::string(24, '0'));
    EXPECT_EQ(info.GetAuthorityId(), "");
    EXPECT_EQ(info.GetAuthorityType(), kNotSigned);
    EXPECT_EQ(info.GetAlgorithm(), kAlgoEd25519);
    EXPECT_EQ(info.GetError(), 0);
}

}  // namespace JUV_TEST_FILE
