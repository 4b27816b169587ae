/*
 * Tests TCRLClient, which takes a signed revocation list from its file (Load) or from lines
 * (LoadLines) and checks it against a root certificate before CheckRevoked trusts it. The fixture
 * gives each test a temporary folder, the fixture Ed25519 key pair that signs lists through
 * SignedList, and the matching root certificate. A list runs: a count, that many entries, an
 * unsigned line, a date, the issuer's identifier, then the signature. A list that fails to load
 * makes every CheckRevoked answer kCRLCompromised, and so does a client that has not yet loaded
 * one. ReadListWithOracle is an independent reader that cross-checks what the client parses.
 */
#include "pki/CRLClient.h"

#include <gtest/gtest.h>

#include <functional>

#include "AuthorityFixtures.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace certtest;
using Lines = std::vector<std::string>;

namespace {

// Three 24-character identifiers; entries are matched on their first 24 characters. kUidC is never
// put in a list, so a list that loads must clear it.
const std::string kUidA = "0123456789ABCDEF01234567";
const std::string kUidB = "89ABCDEF0123456789ABCDEF";
const std::string kUidC = "FEDCBA9876543210FEDCBA98";

// The character U+0100 + c (UTF-8), whose low 8 bits are c.
std::string Wider(char c) {
    // For c = 'A' (0x41): code = 0x141, giving bytes 0xC5 0x81, so a reader that keeps only the
    // low byte would see 'A' again.
    const unsigned code = 0x100u + static_cast<unsigned char>(c);
    return {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
}

std::unique_ptr<TCertificate> WithId(const std::string& uid) {
    auto certificate = std::make_unique<TCertificate>();
    // The id is set without signing the certificate; CheckRevoked only compares it against the
    // list's entries.
    EXPECT_EQ(certificate->GetInfoCert().SetId(uid), 0);
    return certificate;
}

// The reference Ed25519 key pair plays the authority's root.
class CRLClientTest : public ::testing::Test {
protected:
    CRLClientTest()
        : rootKey_(FixtureKeyPair(AlgorithmNamed("ed25519"))), root_(FixtureCertificate(AlgorithmNamed("ed25519"))) {}

    // Loads the lines into a fresh list, as a store does after a fetch.
    TCRLClient Loaded(const Lines& lines) {
        TCRLClient list(dir_.file("CRL.txt"));
        // The root checks both the signature and the list's issuer line.
        list.LoadLines(lines, *root_);
        return list;
    }

    juvtest::TempDir dir_;
    std::unique_ptr<TKeyPairCert> rootKey_;
    std::unique_ptr<TCertificate> root_;
};

}  // namespace

TEST_F(CRLClientTest, ReadsAndVerifiesAListAsAnIndependentReaderDoes) {
    // Text after the first 24 characters is kept in the entry and covered by the signature, but it
    // is not used for matching.
    const Lines lines = SignedList({kUidA + " carried, not compared", kUidB}, Day(2025, 7, 14), *rootKey_);
    ASSERT_FALSE(WriteLineFile(dir_.file("CRL.txt"), lines));
    TCRLClient list(dir_.file("CRL.txt"));
    list.Load(*root_);
    EXPECT_EQ(list.GetError(), 0);
    EXPECT_EQ(list.GetStatus(), 0);
    EXPECT_EQ(list.GetEntries(), (Lines{kUidA + " carried, not compared", kUidB}));
    EXPECT_EQ(list.GetDate(), Day(2025, 7, 14));
    // The issuer read back is the root's own identifier, as SignedList writes it.
    EXPECT_EQ(list.GetIssuerUID(), root_->GetInfoCert().GetId());

    const nlohmann::json oracle = ReadListWithOracle(lines, *root_);
    EXPECT_EQ(oracle["signature_holds"], true);
    EXPECT_EQ(oracle["count"], 2);
    EXPECT_EQ(oracle["entries"][0], kUidA + " carried, not compared");
    // Day gives a date at 12:00:00, so the oracle reads "20250714120000".
    EXPECT_EQ(oracle["date"], "20250714120000");
    EXPECT_EQ(oracle["issuer"], root_->GetInfoCert().GetId());
}

// Lines 0 to 6 of a list of two entries: 2, the entries, the unread line, date, issuer, signature.
TEST_F(CRLClientTest, AnyChangeToTheSignedPartsOrTheBoundsFailsTheList) {
    const Lines good = SignedList({kUidA + " rest", kUidB}, Day(2025, 7, 14), *rootKey_);
    // Seven lines: count, the two entries, the unsigned line, date, issuer and signature, at
    // indexes 0 to 6.
    ASSERT_EQ(good.size(), 7u);
    const struct {
        const char* what;
        std::function<void(Lines&)> change;
        int32_t error;
    } cases[] = {
        {"the unread line is not signed", [](Lines& l) { l[3] = "anything"; }, 0},
        {"the carried part of an entry", [](Lines& l) { l[1] = kUidA + " resT"; }, kCRLCompromised},
        {"the identifier of an entry", [](Lines& l) { l[2] = kUidC; }, kCRLCompromised},
        {"one digit of the date", [](Lines& l) { l[4][13] = '1'; }, kCRLCompromised},
        {"the issuer", [](Lines& l) { l[5] = kUidC; }, kCRLCompromised},
        {"one digit of the signature", [](Lines& l) { l[6][0] = l[6][0] == 'A' ? 'B' : 'A'; }, kCRLCompromised},
        {"a count that is not a number", [](Lines& l) { l[0] = "2x"; }, kCRLCompromised},
        {"a negative count", [](Lines& l) { l[0] = "-1"; }, kCRLCompromised},
        {"a count beyond the lines", [](Lines& l) { l[0] = "3"; }, kCRLCompromised},
        {"a count beyond any number", [](Lines& l) { l[0] = "99999999999999999999999"; }, kCRLCompromised},
        {"an entry shorter than an identifier", [](Lines& l) { l[2] = kUidB.substr(1); }, kCRLCompromised},
        {"a date that is not a date", [](Lines& l) { l[4] = "20251399120000"; }, kCRLCompromised},
        {"a signature of more than 1024 digits", [](Lines& l) { l[6] = std::string(1026, 'A'); }, kCRLCompromised},
        {"bytes after the date", [](Lines& l) { l[4] += "00"; }, kCRLCompromised},
        {"a blank after the date", [](Lines& l) { l[4] += " "; }, kCRLCompromised},
        {"a blank between the signature's digits", [](Lines& l) { l[6].insert(2, " "); }, kCRLCompromised},
        {"a blank after the signature", [](Lines& l) { l[6] += " "; }, kCRLCompromised},
        {"a lone digit after the signature", [](Lines& l) { l[6] += "0"; }, kCRLCompromised},
        {"a digit written as a wider character", [](Lines& l) { l[6] = Wider(l[6][0]) + l[6].substr(1); },
         kCRLCompromised},
        {"the last line missing", [](Lines& l) { l.pop_back(); }, kCRLCompromised},
        {"no lines", [](Lines& l) { l.clear(); }, kCRLCompromised},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lines lines = good;
        c.change(lines);
        TCRLClient list = Loaded(lines);
        EXPECT_EQ(list.GetError(), c.error);
        // A nonzero status goes with a nonzero error, and a zero status with zero.
        EXPECT_EQ(list.GetStatus() != 0, c.error != 0);
        // A list that fails revokes nothing and clears nothing: every check says it is compromised.
        EXPECT_EQ(list.CheckRevoked(*WithId(kUidC), *root_), c.error == 0 ? 0 : kCRLCompromised);
        EXPECT_EQ(list.CheckRevoked(*WithId(kUidA), *root_), c.error == 0 ? kCertRevoked : kCRLCompromised);
        // Only the lists that pass go on to the re-signing round trip.
        if (c.error != 0) continue;
        // What the reader takes, the authority can sign again into a list that reads back.
        CRLContents taken;
        // ParseCRL and SignCRL take what the reader accepted; CRLLines writes it out again, and
        // that output must load without error.
        ASSERT_EQ(ParseCRL(lines, taken), 0);
        ASSERT_EQ(SignCRL(taken, *rootKey_), 0);
        EXPECT_EQ(Loaded(CRLLines(taken, rootKey_->GetInfo().GetAlgorithm())).GetError(), 0);
    }
}

TEST_F(CRLClientTest, NothingIsTrustedBeforeAVerifiedList) {
    TCRLClient list(dir_.file("CRL.txt"));
    EXPECT_EQ(list.GetStatus(), kCRLUnverified);
    EXPECT_EQ(list.CheckRevoked(*WithId(kUidA), *root_), kCRLCompromised);

    // With no file, the error is kCRLMissing, but the status stays kCRLUnverified and checks still
    // say compromised.
    list.Load(*root_);  // no file yet
    EXPECT_EQ(list.GetError(), kCRLMissing);
    EXPECT_EQ(list.GetStatus(), kCRLUnverified);
    EXPECT_EQ(list.CheckRevoked(*WithId(kUidA), *root_), kCRLCompromised);

    // The root's own list, checked while no root is installed.
    TCertificate noRoot;
    // A default TCertificate stands as the root, so the root's own signed list still fails.
    list.LoadLines(SignedList({}, Day(2025, 1, 1), *rootKey_), noRoot);
    EXPECT_EQ(list.GetError(), kCRLCompromised);
    EXPECT_EQ(list.CheckRevoked(*WithId(kUidA), noRoot), kCRLCompromised);
}

TEST_F(CRLClientTest, OnlyTheRootSignsTheList) {
    // SignedList names this key's own identifier as the issuer, so the issuer check rejects the
    // list.
    auto otherKey = FixtureKeyPair(AlgorithmNamed("ed511187"));
    // Signed by another authority, in its own name: not the root's list.
    TCRLClient foreign = Loaded(SignedList({kUidA}, Day(2025, 1, 1), *otherKey));
    EXPECT_EQ(foreign.GetError(), kCRLCompromised);
    // Signed by another authority in the root's name: the signature fails.
    Lines forged = SignedList({kUidA}, Day(2025, 1, 1), *otherKey);
    // With one entry, index 4 is the issuer line: count, entry, unsigned line, date, issuer. Here
    // the issuer matches the root, so only the signature can fail.
    forged[4] = root_->GetInfoCert().GetId();
    EXPECT_EQ(Loaded(forged).GetError(), kCRLCompromised);
    // A forged list does not clear a certificate either: every check on it says compromised.
    EXPECT_EQ(Loaded(forged).CheckRevoked(*WithId(kUidA), *root_), kCRLCompromised);
}

TEST_F(CRLClientTest, AnEntryRevokesByItsFirst24Characters) {
    TCRLClient list = Loaded(SignedList({kUidA + "123456", kUidB}, Day(2025, 1, 1), *rootKey_));
    ASSERT_EQ(list.GetStatus(), 0);
    EXPECT_EQ(list.CheckRevoked(*WithId(kUidA), *root_), kCertRevoked);
    // This differs from kUidA only in its last character, so the 24-character match fails and the
    // check returns 0.
    EXPECT_EQ(list.CheckRevoked(*WithId("0123456789ABCDEF01234566"), *root_), 0);
    EXPECT_EQ(list.CheckRevoked(*WithId(kUidC), *root_), 0);
}

// A lower-case twin of a revoked identifier is the same certificate, whichever side writes it so.
TEST_F(CRLClientTest, AnEntryRevokesItsIdentifierInEitherLetterCase) {
    const struct {
        const char* what;
        std::string entry, uid;
    } cases[] = {
        {"an upper-case entry, a lower-case certificate", kUidB, "89abcdef0123456789abcdef"},
        {"a lower-case entry, an upper-case certificate", "89abcdef0123456789abcdef", kUidB},
        {"a mixed-case entry with its rest, a lower-case certificate", "89AbCdEf0123456789aBcDeF key lost",
         "89abcdef0123456789abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // kUidA comes first so the entry under test is not the only one in the list.
        TCRLClient list = Loaded(SignedList({kUidA, c.entry}, Day(2025, 1, 1), *rootKey_));
        ASSERT_EQ(list.GetStatus(), 0);
        EXPECT_EQ(list.CheckRevoked(*WithId(c.uid), *root_), kCertRevoked);
    }
}

TEST_F(CRLClientTest, AnEmptyListClearsTheEntriesOfTheLastOne) {
    const std::string path = dir_.file("CRL.txt");
    TCRLClient list(path);
    // The client is built before the file exists; Load reads the path again on each call.
    ASSERT_FALSE(WriteLineFile(path, SignedList({kUidA}, Day(2025, 1, 1), *rootKey_)));
    list.Load(*root_);
    ASSERT_EQ(list.CheckRevoked(*WithId(kUidA), *root_), kCertRevoked);

    // A later list with no entries replaces the earlier one and leaves nothing revoked.
    ASSERT_FALSE(WriteLineFile(path, SignedList({}, Day(2025, 2, 1), *rootKey_)));
    list.Load(*root_);
    EXPECT_EQ(list.GetError(), 0);
    // GetCount counts the entries of the list loaded last, with no memory of earlier ones.
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.CheckRevoked(*WithId(kUidA), *root_), 0);
}

}  // namespace JUV_TEST_FILE
