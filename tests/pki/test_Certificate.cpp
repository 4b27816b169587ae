/*
 * Tests how TCertificate reads, writes, checks and uses a certificate, against one fixture
 * certificate per entry of certtest::Algorithms(). Each fixture is saved and printed back byte for
 * byte and compared field by field with an independent reader's output. Damaged, cut or patched
 * texts must be refused with the expected code, and a single changed character must break the
 * self-signature. Patches go at offsets counted from AfterNames, which gives the position just
 * past the name fields, so each case changes one field and keeps the text's length. Further tests
 * cover expiry, key wrapping into fixed slots, the effect of rights on encryption and
 * verification, Assign and SamePublicKey, and loading or saving files that hold no certificate.
 */
#include "pki/Certificate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CertificateFixtures.h"
#include "crypto/Ed25519.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace juvtest;
using certtest::AfterNames;
using certtest::Algorithm;
using certtest::Algorithms;

namespace {

// Both helpers pick by index from the fixture table, 0 and 2, so they rely on that table's order.
const Algorithm& Ed25519() { return Algorithms()[0]; }
const Algorithm& Rsa2048() { return Algorithms()[2]; }

// Overwrites with.size() characters from position at rather than inserting, so the length stays
// the same when the span fits and every later field keeps its offset; Replaced("PUB…", 0, "pub")
// changes only the first three characters. The text is taken by value, so the caller's string is
// left as it was.
std::string Replaced(std::string text, size_t at, const std::string& with) {
    return text.replace(at, with.size(), with);
}

// Verifies a certificate's own signature over its signed form.
int32_t SelfCheck(TCertificate& certificate) {
    // A result of 0 means the signature holds; the tests compare against 0 and treat any other
    // code as a failure.
    return certificate.VerifySignature(certificate.SignedForm(), certificate.GetSignature());
}

}  // namespace

// For every algorithm, the saved file must equal the fixture file and ToString(true) must equal
// the fixture line. ToString(true) must also equal ToString(false) followed by the signature in
// hex, so the only difference between the two forms is the appended signature.
TEST(Certificate, FixtureFilesReadAndWriteBackByteForByte) {
    for (const Algorithm& a : Algorithms()) {
        SCOPED_TRACE(a.name);
        const auto certificate = certtest::FixtureCertificate(a);
        TempDir dir;
        ASSERT_EQ(certificate->SaveToFile(dir.file("copy.pub")), 0);
        EXPECT_TRUE(SameBytes(ReadFile(dir.file("copy.pub")), ReadFile(certtest::FixturePath(a.name + ".pub"))));

        const std::string text = certificate->ToString(true);
        EXPECT_EQ(text, certtest::FixtureLine(a.name + ".pub"));
        EXPECT_EQ(text, certificate->ToString(false) + certificate->SignatureToHex());
        const TInfoCert& info = certificate->GetInfoCert();
        // Names are counted in UTF-16 units, so each accented letter of the fixture counts once
        // even though UTF-8 stores it in two bytes.
        const size_t names = Utf16Length(info.GetFirstName() + info.GetLastName() + info.GetEmail());
        // Codes at or above kAlgoRsa2048 are the RSA ones, whose text also carries the exponent as
        // 64 hex characters after the modulus; Edwards keys add nothing here.
        const size_t exponent = a.code >= kAlgoRsa2048 ? 64 : 0;
        // The expected length is 87 fixed characters, plus the names, plus two hex digits for each
        // key byte and each signature byte.
        EXPECT_EQ(Utf16Length(text), 87 + names + 2 * a.keyBytes + exponent + 2 * a.signatureBytes);
        TCertificate again;
        // Reading the printed text back must reproduce it exactly, and the self-signature must
        // still hold on the copy that was read.
        ASSERT_EQ(again.FromString(text), 0);
        EXPECT_EQ(again.ToString(true), text);
        EXPECT_EQ(SelfCheck(again), 0);
    }
    // For Ed25519, 279 is 87 + 2·32 + 2·64: the 32-byte public key and the 64-byte signature, both
    // written in hex, added to the fixed part.
    EXPECT_EQ(Utf16Length(certtest::FixtureLine("ed25519.pub")),
              279 + Utf16Length("ZoëMénard-Brûlézoe.menard@example.org"));
}

// All fixture lines go to the independent reader in a single call, and fields[i] lines up with
// Algorithms()[i] because texts is built in that same order.
TEST(Certificate, FixturesAgreeWithTheIndependentReader) {
    std::vector<std::string> texts;
    for (const Algorithm& a : Algorithms()) texts.push_back(certtest::FixtureLine(a.name + ".pub"));
    const auto fields = certtest::ReadWithOracle("pub", texts);
    for (size_t i = 0; i < texts.size(); ++i) {
        const Algorithm& a = Algorithms()[i];
        SCOPED_TRACE(a.name);
        TCertificate certificate;
        ASSERT_EQ(certificate.FromString(texts[i]), 0);
        certtest::ExpectSameIdentity(fields[i], certificate.GetInfoCert());
        EXPECT_EQ(fields[i]["algoCert"], a.code);
        EXPECT_EQ(fields[i]["signingAuth"], kSelfSigned);
        EXPECT_EQ(fields[i]["length"], Utf16Length(texts[i]));
        EXPECT_EQ(fields[i]["signature"], certificate.SignatureToHex());
        EXPECT_TRUE(fields[i]["signature_holds"].get<bool>());
        EXPECT_EQ(SelfCheck(certificate), 0);
        // The table form puts the RSA exponent first; the text puts the modulus first.
        const std::string key = fields[i]["key"];
        const std::string table = certificate.PublicKeyToHex();
        // For an RSA key of m hex characters the expected table form is key.substr(m − 64) +
        // key.substr(0, m − 64): the last 64 characters, the exponent, move to the front. Edwards
        // keys are compared unchanged.
        EXPECT_EQ(table, a.code >= kAlgoRsa2048 ? key.substr(key.size() - 64) + key.substr(0, key.size() - 64) : key);
    }
}

// Puts a line feed after the first 35 characters, a CRLF 40 characters past the names and another
// CRLF at the end. The text read back must print as the original line, so breaks inside fields are
// dropped and never kept.
TEST(Certificate, LineBreaksAnywhereAreIgnored) {
    const std::string text = certtest::FixtureLine("ed25519.pub");
    const size_t key = AfterNames(text) + 40;
    std::string broken = text.substr(0, 35);
    broken.append("\n").append(text, 35, key - 35).append("\r\n").append(text, key).append("\r\n");
    TCertificate certificate;
    ASSERT_EQ(certificate.FromString(broken), 0);
    EXPECT_EQ(certificate.ToString(true), text);
}

TEST(Certificate, ReaderRefusesDamagedTexts) {
    const std::string ed = certtest::FixtureLine("ed25519.pub");
    const std::string rsa = certtest::FixtureLine("rsa2048.pub");
    const size_t at = AfterNames(ed);  // UID, then type, rights, algoCert, signingAuth, SUID, algoAuth, key
    // The key field starts 53 characters after the names: a 24-character UID, four one-character
    // fields (type, rights, algoCert, signingAuth), the 24-character SUID and the one-character
    // algoAuth.
    const size_t keyAt = at + 53;
    // rsaKeyAt is worked out from the RSA text's own name lengths, because those need not match
    // the Ed25519 fixture's.
    const size_t rsaKeyAt = AfterNames(rsa) + 53;
    const std::string neutral = "0001" + std::string(60, '0');  // y = 1: the neutral point, order 1
    struct Case {
        std::string name, text;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"empty", "", kCertFormat},
        {"short marker", "PU", kCertFormat},
        {"lower-case marker", Replaced(ed, 0, "pub"), kCertFormat},
        {"key-pair marker", Replaced(ed, 0, "PRV"), kCertFormat},
        {"letter in the start date", Replaced(ed, 5, "x"), kInfoDateFormat},
        {"month 13 in the end date", Replaced(ed, 21, "13"), kInfoDateFormat},
        {"30 February", Replaced(ed, 3, "20250230"), kInfoDateFormat},
        {"no name separators",
         [&] {
             // Removing every '~' leaves no separator between the name fields, so the reader
             // cannot find where the names end and the whole text is refused as badly formed.
             std::string t = ed;
             std::erase(t, '~');
             return t;
         }(),
         kCertFormat},
        {"identifier not hexadecimal", Replaced(ed, at + 5, "G"), kInfoIdFormat},
        {"type is a letter", Replaced(ed, at + 24, "x"), kCertBadType},
        {"type out of range", Replaced(ed, at + 24, "2"), kCertBadType},
        {"rights out of range", Replaced(ed, at + 25, "3"), kCertBadRights},
        {"algorithm out of range", Replaced(ed, at + 26, "5"), kCertBadAlgorithm},
        {"signer kind out of range", Replaced(ed, at + 27, "3"), kCertBadAuthorityType},
        {"signer identifier not hexadecimal", Replaced(ed, at + 28, "-"), kInfoAuthorityIdFormat},
        {"signer algorithm out of range", Replaced(ed, at + 52, "9"), kCertBadAuthorityAlgorithm},
        {"neutral point as key", Replaced(ed, keyAt, neutral), kCertFormat},
        {"key y above p", Replaced(ed, keyAt, std::string(64, 'F')), kCertFormat},
        {"even modulus", Replaced(rsa, rsaKeyAt + 1, "0"), kCertFormat},
        {"modulus two bits below its size", Replaced(rsa, rsaKeyAt + 510, "3F"), kCertFormat},
        {"signature cut short", ed.substr(0, ed.size() - 1), kCertFormat},
        // The decoder would skip a character that is not hexadecimal, or read U+2030 as the digit 0.
        {"letter in the signature", Replaced(ed, ed.size() - 10, "G"), kCertFormat},
        {"U+2030 in the signature", std::string(ed).replace(ed.size() - 10, 1, "\u2030"), kCertFormat},
        {"blank in the RSA exponent", Replaced(rsa, rsaKeyAt + 512 + 10, " "), kCertFormat},
    };
    // Each case reads into a fresh certificate, so no state is carried from one case to the next.
    // The code must come both from the return value and from GetError, which shows that a failed
    // read stores its code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCertificate certificate;
        EXPECT_EQ(certificate.FromString(c.text), c.code);
        EXPECT_EQ(certificate.GetError(), c.code);
    }
    // A failed read does not reset the certificate: everything parsed before the bad type
    // character stays set, here the first name and the 24-character UID that follows the names.
    TCertificate certificate;
    ASSERT_EQ(certificate.FromString(Replaced(ed, at + 24, "x")), kCertBadType);
    EXPECT_EQ(certificate.GetInfoCert().GetFirstName(), "Zoë") << "the fields before the failure keep their values";
    EXPECT_EQ(certificate.GetInfoCert().GetId(), ed.substr(at, 24));
}

// Two primes of half the size give a modulus of the nominal size or one bit shorter; another
// implementation's certificates carry either.
TEST(Certificate, ModulusOneBitShortReads) {
    // Overwrites the last two hex digits of the modulus, which lies before the exponent in the
    // text, with 7F. The case names call this the top byte; 0x7F has its highest bit clear, so the
    // modulus becomes one bit shorter than its nominal size. The damage case with 3F clears two
    // bits and is refused.
    const auto shortened = [](const Algorithm& a) {
        const std::string text = certtest::FixtureLine(a.name + ".pub");
        return Replaced(text, AfterNames(text) + 53 + 2 * a.keyBytes - 2, "7F");
    };
    const struct {
        std::string name, text;
        bool selfSigned;
    } cases[] = {
        {"RSA-2048 from another generator", certtest::FixtureLine("rsa2048_2047bits.pub"), true},
        {"RSA-3072 top byte 7F", shortened(Algorithms()[3]), false},
        {"RSA-4096 top byte 7F", shortened(Algorithms()[4]), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCertificate certificate;
        EXPECT_EQ(certificate.FromString(c.text), 0);
        EXPECT_EQ(certificate.ToString(true), c.text);
        // Only the file from the other generator carries a signature over its own key. The patched
        // RSA-3072 and RSA-4096 texts have a changed key, so for them only the read and the exact
        // round trip are checked.
        if (c.selfSigned) EXPECT_EQ(SelfCheck(certificate), 0);
    }
}

// Every prefix of the fixture text, from empty to one character short, must be refused with some
// nonzero code. The cuts are made in UTF-16 units and converted back, so an accented name is never
// split in the middle of its UTF-8 bytes.
TEST(Certificate, EveryShorterTextIsRefused) {
    for (const Algorithm* a : {&Ed25519(), &Rsa2048()}) {
        const std::u16string text = Utf8ToUtf16(certtest::FixtureLine(a->name + ".pub"));
        for (size_t n = 0; n < text.size(); ++n) {
            TCertificate certificate;
            EXPECT_NE(certificate.FromString(Utf16ToUtf8(text.substr(0, n))), 0) << a->name << " cut at " << n;
        }
    }
}

TEST(Certificate, OneChangedCharacterBreaksTheSelfSignature) {
    // A hex digit is swapped for another hex digit (0 becomes 1, anything else becomes 0), so the
    // text still reads and the signature check has to catch the change. Any other character
    // becomes x, or y if it was x.
    const auto differentCharacter = [](char16_t c) -> char16_t {
        if (std::u16string_view(u"0123456789ABCDEFabcdef").find(c) != std::u16string_view::npos)
            return c == u'0' ? u'1' : u'0';
        return c == u'x' ? u'y' : u'x';
    };
    for (const Algorithm& a : Algorithms()) {
        const std::u16string text = Utf8ToUtf16(certtest::FixtureLine(a.name + ".pub"));
        // Every character of the Ed25519 text; for the other algorithms one in each field.
        std::vector<size_t> positions;
        // The Ed25519 text is changed at every position; the other texts at every 37th position.
        // The last position is always added so the signature's final digit is covered.
        for (size_t i = 0; i < text.size(); i += a.code == kAlgoEd25519 ? 1 : 37) positions.push_back(i);
        positions.push_back(text.size() - 1);
        for (const size_t i : positions) {
            std::u16string changed = text;
            changed[i] = differentCharacter(changed[i]);
            TCertificate certificate;
            const bool read = certificate.FromString(Utf16ToUtf8(changed)) == 0;
            // Passes when the changed text is refused or, once read, no longer verifies against
            // its own signature.
            EXPECT_TRUE(!read || SelfCheck(certificate) != 0) << a.name << " position " << i;
        }
    }
}

TEST(Certificate, ValidityAndIdentifierChecks) {
    const auto certificate = certtest::FixtureCertificate(Ed25519());
    TInfoCert& info = certificate->GetInfoCert();
    EXPECT_TRUE(certificate->CheckUID());
    EXPECT_TRUE(certificate->IsNotExpired());
    EXPECT_EQ(certificate->CheckValidity(), 0);

    IdBytes damaged = info.GetIdBytes();
    // Flips the lowest bit of the fifth identifier byte. The identifier is still well-formed hex,
    // so SetId accepts it, but CheckUID no longer matches it.
    damaged[4] ^= 1;
    ASSERT_EQ(info.SetId(Hex(damaged.data(), damaged.size())), 0);
    EXPECT_FALSE(certificate->CheckUID());
    EXPECT_EQ(certificate->CheckValidity(), kInfoIdFormat);
    // CheckValidity reports kInfoIdFormat without storing it, so GetError keeps the 0 from the
    // fixture's load.
    EXPECT_EQ(certificate->GetError(), 0) << "the result is not stored";

    // An end date equal to now already counts as expired, and expiry is reported ahead of the
    // damaged identifier that is still in place.
    info.SetValidTo(DateTime::Now());
    EXPECT_EQ(certificate->CheckValidity(), kCertExpired) << "at the end instant, and whatever the identifier";
    info.Clear();
    EXPECT_EQ(certificate->CheckValidity(), kCertExpired) << "no end date";
}

TEST(Certificate, KeyWrapFitsItsSlotOrIsRefused) {
    // The same 32 seeded bytes are wrapped for every algorithm, so only the certificate decides
    // how long the wrap is.
    const Bytes key = SeededBytes(32, 5);
    for (const Algorithm& a : Algorithms()) {
        SCOPED_TRACE(a.name);
        const auto certificate = certtest::FixtureCertificate(a);
        Bytes wide(600, 0xAA);
        uint32_t length = 0;
        // The 600-byte buffer is wider than every wrap. length receives the wrap's size, and the
        // bytes after it must still hold the 0xAA fill.
        ASSERT_EQ(certificate->Encrypt(key, "", wide, &length), 0);
        EXPECT_EQ(length, a.wrappedBytes);
        EXPECT_TRUE(std::all_of(wide.begin() + length, wide.end(), [](uint8_t b) { return b == 0xAA; }));

        // A 256-byte slot either takes the wrap or is refused with kCertDoesNotFit; a refusal must
        // leave the slot untouched and length at its old value of 7.
        Bytes slot(256, 0xAA);
        length = 7;
        const int32_t code = certificate->Encrypt(key, "", slot, &length);
        if (a.wrappedBytes <= 256) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(length, a.wrappedBytes);
        } else {
            EXPECT_EQ(code, kCertDoesNotFit);
            EXPECT_EQ(certificate->GetError(), kCertDoesNotFit);
            EXPECT_EQ(slot, Bytes(256, 0xAA)) << "nothing written";
            EXPECT_EQ(length, 7u);
        }
        // A buffer one byte shorter than the wrap is always refused, and none of its bytes change.
        Bytes tight(a.wrappedBytes - 1, 0xAA);
        EXPECT_EQ(certificate->Encrypt(key, "", tight, &length), kCertDoesNotFit);
        EXPECT_EQ(tight, Bytes(a.wrappedBytes - 1, 0xAA));

        // A certificate with signature-only rights refuses to wrap even into a buffer wide enough.
        certificate->GetInfoCert().SetRights(kRightsSignature);
        EXPECT_EQ(certificate->Encrypt(key, "", wide, &length), kCertSignatureOnly);
    }
    // The recovery file wraps 64 bytes into 160: 128 for Ed25519, 160 for Ed511187.
    for (const auto& [a, expected] : {std::pair{&Algorithms()[0], 128u}, std::pair{&Algorithms()[1], 160u}}) {
        Bytes out(160);
        uint32_t length = 0;
        // The 64 seeded bytes are wrapped into a 160-byte buffer, and length must match the size
        // given in the comment above for each algorithm.
        EXPECT_EQ(certtest::FixtureCertificate(*a)->Encrypt(SeededBytes(64, 6), "", out, &length), 0);
        EXPECT_EQ(length, expected);
    }
}

TEST(Certificate, EncryptionOnlyCertificatesVerifyNothing) {
    // The signed form and the signature are taken before the rights change, so both checks verify
    // the same unchanged data.
    const auto certificate = certtest::FixtureCertificate(Ed25519());
    const Bytes form = certificate->SignedForm();
    const CertSignature signature = certificate->GetSignature();
    certificate->GetInfoCert().SetRights(kRightsEncryption);
    // Encryption-only rights refuse verification with kCertEncryptionOnly, and GetError stays 0,
    // so this code is only returned and not stored.
    EXPECT_EQ(certificate->VerifySignature(form, signature), kCertEncryptionOnly);
    EXPECT_EQ(certificate->GetError(), 0);
    certificate->GetInfoCert().SetRights(kRightsSignature);
    EXPECT_EQ(certificate->VerifySignature(form, signature), 0);
    // Dropping the last byte of the 64-byte signature gives the Ed25519 verifier's own code for an
    // invalid signature.
    EXPECT_EQ(certificate->VerifySignature(form, std::span(signature).first(63)), kEd25519InvalidSignature)
        << "too short";
}

TEST(Certificate, AssignCopiesAndSamePublicKeyCompares) {
    const auto ed = certtest::FixtureCertificate(Ed25519());
    const auto rsa = certtest::FixtureCertificate(Rsa2048());
    TCertificate copy;
    // Assign copies everything ToString prints. SamePublicKey holds for the source and not for a
    // certificate of another algorithm; assigning a certificate to itself leaves it intact.
    copy.Assign(*rsa);
    EXPECT_EQ(copy.ToString(true), rsa->ToString(true));
    EXPECT_TRUE(copy.SamePublicKey(*rsa));
    EXPECT_FALSE(copy.SamePublicKey(*ed));
    copy.Assign(*ed);
    EXPECT_EQ(copy.ToString(true), ed->ToString(true));
    copy.Assign(copy);
    EXPECT_TRUE(copy.SamePublicKey(copy));

    TCertificate other;
    ASSERT_EQ(other.FromString(certtest::FixtureLine("ed25519.pub")), 0);
    // The same key bytes under another algorithm code no longer count as the same public key.
    other.GetInfoCert().SetAlgorithm(kAlgoEd511187);
    EXPECT_FALSE(other.SamePublicKey(*ed)) << "another algorithm code";
}

TEST(Certificate, FilesWithoutACertificate) {
    TempDir dir;
    const auto certificate = certtest::FixtureCertificate(Ed25519());
    const std::string before = certificate->ToString(true);
    WriteFile(dir.file("empty.pub"), {});
    // A zero-byte file loads with 0 and leaves the certificate exactly as it was, while a missing
    // file gives kCertFileFailed.
    EXPECT_EQ(certificate->LoadFromFile(dir.file("empty.pub")), 0);
    EXPECT_EQ(certificate->ToString(true), before) << "an empty file changes nothing";
    EXPECT_EQ(certificate->LoadFromFile(dir.file("missing.pub")), kCertFileFailed);
    // A file holding only line breaks around the marker reads as a text with no fields and is
    // refused with kCertFormat.
    WriteFile(dir.file("blank.pub"), AsBytes("\r\nPUB\r\n"));
    EXPECT_EQ(certificate->LoadFromFile(dir.file("blank.pub")), kCertFormat);

    TCertificate undated;
    // A default certificate has no dates, so saving it is refused with kInfoDateFormat before any
    // file is created.
    EXPECT_EQ(undated.SaveToFile(dir.file("undated.pub")), kInfoDateFormat);
    EXPECT_FALSE(std::filesystem::exists(dir.file("undated.pub")));
}

}  // namespace JUV_TEST_FILE
