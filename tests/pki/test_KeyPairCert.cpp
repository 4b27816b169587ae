/*
 * Tests TKeyPairCert, a certificate identity record held with its key pair. It covers fixture key
 * files read and written back unchanged, generated pairs, certificates made from a pair, signing
 * and key unwrapping under the record's rights, refusal of damaged texts, and where private
 * numbers lie in memory. Fixtures and an independent parse come from certtest, and the Python
 * oracles supply expected fields, key-match verdicts and RSA factors. Generated pairs are cached
 * for the whole run and shared between tests, and one test swaps the process random source and
 * restores it right after use.
 */
#include "pki/KeyPairCert.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CertificateFixtures.h"
#include "crypto/ECIES.h"
#include "crypto/RSA.h"
#include "crypto/Random.h"
#include "platform/Text.h"
#include "support/ProcessMemory.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace juvtest;
using certtest::Algorithm;
using certtest::Algorithms;

namespace {

// Makes an unsigned identity with the given algorithm and rights; the names hold letters that take
// more UTF-8 bytes than UTF-16 units.
TInfoCert NewRecord(int32_t algorithm, int32_t rights = kRightsBoth) {
    TInfoCert record;
    EXPECT_EQ(record.NewIdentity("Léa", "Dupré", "lea@example.fr", kHuman, rights, algorithm), 0);
    return record;
}

// Key pairs generated in this run: RSA-2048 at most once (slow under the sanitizers); the larger RSA
// sizes come from the fixtures only.
TKeyPairCert& Generated(int32_t algorithm) {
    // One slot per algorithm code, indexed by the code itself, so only codes 0 to 2 fit. A pair is
    // made on first use and kept, so later tests must not expect fresh keys.
    static std::unique_ptr<TKeyPairCert> pairs[3];
    auto& pair = pairs[algorithm];
    if (!pair) pair = std::make_unique<TKeyPairCert>(NewRecord(algorithm), true);
    return *pair;
}

// Copies the key text out of SecureText into a plain string for comparison.
std::string Text(TKeyPairCert& pair) {
    const SecureText text = pair.ToText();
    return std::string(text.begin(), text.end());
}

}  // namespace

// For each fixture algorithm, the .prv file must be written back byte for byte and end with CRLF.
// Its text must have the length given below and read back to the same text, and the pair must make
// a certificate equal to the .pub fixture.
TEST(KeyPairCert, FixtureKeyFilesReadAndWriteBackByteForByte) {
    std::vector<std::string> texts;
    for (const Algorithm& a : Algorithms()) {
        SCOPED_TRACE(a.name);
        const Bytes file = ReadFile(certtest::FixturePath(a.name + ".prv"));
        const auto pair = certtest::FixtureKeyPair(a);
        const SecureBytes written = pair->ToFileBytes();
        EXPECT_TRUE(SameBytes(Bytes(written.begin(), written.end()), file));
        EXPECT_EQ(Bytes(file.end() - 2, file.end()), AsBytes("\r\n"));

        texts.push_back(Text(*pair));
        const TInfoCert& info = pair->GetInfo();
        const size_t names = Utf16Length(info.GetFirstName() + info.GetLastName() + info.GetEmail());
        // RSA codes are kAlgoRsa2048 and above; their texts also hold a 64-digit public exponent.
        const size_t exponent = a.code >= kAlgoRsa2048 ? 64 : 0;
        // Length in UTF-16 units: 87 fixed characters, the three name fields, two hex digits per
        // byte of each of the two keys, and the exponent.
        EXPECT_EQ(Utf16Length(texts.back()), 87 + names + 4 * a.keyBytes + exponent);
        TKeyPairCert again;
        ASSERT_EQ(again.FromText(texts.back()), 0);
        EXPECT_EQ(Text(again), texts.back());

        // The certificate fixture was made from this key pair: same key, and the same identity.
        const auto certificate = certtest::FixtureCertificate(a);
        const auto made = pair->MakeCertificate(true);
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->SamePublicKey(*certificate));
        // ToString(false) leaves out the signature, so only identity and public key are compared.
        EXPECT_EQ(made->ToString(false), certificate->ToString(false));
        // The fresh self-signature must verify against the certificate's own signed form.
        EXPECT_EQ(made->VerifySignature(made->SignedForm(), made->GetSignature()), 0);
    }
    // The oracle reads each text on its own and reports the identity fields, the length, and
    // whether the two keys match.
    const auto fields = certtest::ReadWithOracle("prv", texts);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(Algorithms()[i].name);
        TKeyPairCert pair;
        ASSERT_EQ(pair.FromText(texts[i]), 0);
        certtest::ExpectSameIdentity(fields[i], pair.GetInfo());
        EXPECT_EQ(fields[i]["length"], Utf16Length(texts[i]));
        EXPECT_TRUE(fields[i]["keys_match"].get<bool>());
    }
    // For the first fixture the fixed part is 215 = 87 + 4 × 32, so its key is 32 bytes.
    EXPECT_EQ(Utf16Length(texts[0]), 215 + Utf16Length("ZoëMénard-Brûlézoe.menard@example.org"));
    // Bytes 31 to 35 are "Zoë~": ë takes two UTF-8 bytes, and the tilde follows the first name.
    EXPECT_EQ(Bytes(texts[0].begin() + 31, texts[0].begin() + 36), AsBytes("Zoë~")) << "UTF-8 in memory";
}

// Each generated pair must survive a file round trip and make a certificate naming its own id and
// algorithm as authority, with a valid signature and valid dates.
TEST(KeyPairCert, GeneratedKeysRoundTripAndSelfSign) {
    std::vector<std::string> texts;
    for (const int32_t algorithm : {kAlgoEd25519, kAlgoEd511187, kAlgoRsa2048}) {
        SCOPED_TRACE(algorithm);
        TKeyPairCert& pair = Generated(algorithm);
        ASSERT_EQ(pair.GetError(), 0);
        texts.push_back(Text(pair));
        TKeyPairCert again;
        ASSERT_EQ(again.FromFileBytes(pair.ToFileBytes()), 0);
        EXPECT_EQ(Text(again), texts.back());

        const auto certificate = again.MakeCertificate(true);
        ASSERT_TRUE(certificate);
        const TInfoCert& info = certificate->GetInfoCert();
        EXPECT_EQ(info.GetAuthorityType(), kSelfSigned);
        EXPECT_EQ(info.GetAuthorityId(), pair.GetInfo().GetId());
        EXPECT_EQ(info.GetAuthorityAlgorithm(), algorithm);
        EXPECT_FALSE(certificate->IsUnsigned());
        EXPECT_EQ(certificate->VerifySignature(certificate->SignedForm(), certificate->GetSignature()), 0);
        EXPECT_EQ(certificate->CheckValidity(), 0);
    }
    for (const auto& f : certtest::ReadWithOracle("prv", texts)) EXPECT_TRUE(f["keys_match"].get<bool>());
    // Building from the same record generates new keys, so the texts differ.
    TKeyPairCert sameIdentity(Generated(kAlgoEd25519).GetInfo(), true);
    EXPECT_NE(Text(sameIdentity), Text(Generated(kAlgoEd25519))) << "fresh keys";
}

// MakeCertificate(false) gives the unsigned form: the authority type is kNotSigned, but the
// authority id is already the pair's own.
TEST(KeyPairCert, UnsignedCertificateIsTheFormSentForSignature) {
    TKeyPairCert& pair = Generated(kAlgoEd25519);
    const auto certificate = pair.MakeCertificate(false);
    ASSERT_TRUE(certificate);
    EXPECT_TRUE(certificate->IsUnsigned());
    EXPECT_EQ(certificate->GetInfoCert().GetAuthorityType(), kNotSigned);
    EXPECT_EQ(certificate->GetInfoCert().GetAuthorityId(), pair.GetInfo().GetId());
    const std::string text = certificate->ToString(true);
    // The signed-form text is the plain text followed by 128 zero digits in place of a signature.
    EXPECT_EQ(text, certificate->ToString(false) + std::string(128, '0'));
    TCertificate read;
    ASSERT_EQ(read.FromString(text), 0);
    EXPECT_TRUE(read.IsUnsigned());
    // Read back, it stays unsigned, and its zero signature does not verify.
    EXPECT_NE(read.VerifySignature(read.SignedForm(), read.GetSignature()), 0);
}

// An encryption-only pair refuses Sign unless the third argument is true, and the refused call
// leaves the signature all zero.
TEST(KeyPairCert, SigningFollowsTheRights) {
    TKeyPairCert pair(NewRecord(kAlgoEd25519, kRightsEncryption), true);
    ASSERT_EQ(pair.GetError(), 0);
    const Bytes data = AsBytes("session lines");
    CertSignature signature{};
    EXPECT_EQ(pair.Sign(data, signature, false), kKeyPairEncryptionOnly);
    EXPECT_EQ(signature, CertSignature{});
    EXPECT_EQ(pair.Sign(data, signature, true), 0);
    // A 63-byte buffer is refused with kCertDoesNotFit.
    uint8_t small[63];
    EXPECT_EQ(pair.Sign(data, small, true), kCertDoesNotFit);

    // A self-signature is made whatever the rights; an encryption-only certificate then refuses to verify.
    const auto certificate = pair.MakeCertificate(true);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(certificate->VerifySignature(certificate->SignedForm(), certificate->GetSignature()),
              kCertEncryptionOnly);
    // GetInfoCert gives the certificate's record for change; once the rights allow signing, the
    // signature made earlier with the third argument true verifies.
    certificate->GetInfoCert().SetRights(kRightsBoth);
    EXPECT_EQ(certificate->VerifySignature(data, signature), 0);
}

// For each fixture, a 32-byte key encrypted to the certificate must unwrap with the matching pair.
TEST(KeyPairCert, WrappedKeysUnwrapWithTheMatchingKeyPair) {
    const Bytes key = SeededBytes(32, 9);
    for (const Algorithm& a : Algorithms()) {
        SCOPED_TRACE(a.name);
        const auto pair = certtest::FixtureKeyPair(a);
        const auto certificate = certtest::FixtureCertificate(a);
        Bytes wrapped(a.wrappedBytes);
        uint32_t length = 0;
        ASSERT_EQ(certificate->Encrypt(key, "", wrapped, &length), 0);

        // The container's 256-byte slot: an RSA unwrap needs a whole modulus and reads nothing beyond the slot.
        const Bytes slot(wrapped.begin(), wrapped.begin() + std::min<size_t>(256, wrapped.size()));
        Bytes out(32, 0xAA);
        length = 0;
        const int32_t code = pair->DecryptKey(slot, "", out, &length);
        if (a.wrappedBytes <= 256) {
            ASSERT_EQ(code, 0);
            EXPECT_EQ(length, 32u);
            EXPECT_EQ(out, key);
        } else {
            EXPECT_EQ(code, kCertDoesNotFit);
            EXPECT_EQ(out, Bytes(32, 0xAA));
        }
        // The whole wrapped form always unwraps.
        ASSERT_EQ(pair->DecryptKey(wrapped, "", out, &length), 0);
        EXPECT_EQ(out, key);

        Bytes small(31, 0xAA);
        // The 31-byte output is one byte short; the error code depends on the algorithm, and RSA
        // reports a decrypt failure.
        const int32_t tooLong = a.code == kAlgoEd25519    ? kECIES25519OutputTooSmall
                                : a.code == kAlgoEd511187 ? kECIES511187OutputTooSmall
                                                          : kRSADecryptFailed;
        EXPECT_EQ(pair->DecryptKey(wrapped, "", small, &length), tooLong);
        EXPECT_EQ(small, Bytes(31, 0xAA)) << "a key longer than the output is not written";

        Bytes damaged = wrapped;
        damaged[damaged.size() / 2] ^= 0x40;
        // Flipping one bit in the middle must make unwrapping fail.
        EXPECT_NE(pair->DecryptKey(damaged, "", out, &length), 0);
        if (a.code >= kAlgoRsa2048) {
            // For RSA the label is part of the encryption, so a different label also fails.
            EXPECT_NE(pair->DecryptKey(wrapped, "other label", out, &length), 0);
        }
    }
    TKeyPairCert signer(NewRecord(kAlgoEd25519, kRightsSignature), true);
    Bytes out(32);
    uint32_t length = 0;
    // A signature-only pair refuses to unwrap with kCertSignatureOnly.
    EXPECT_EQ(signer.DecryptKey(Bytes(96), "", out, &length), kCertSignatureOnly);
}

// Damaged texts come from the first fixture and must each be refused with the expected code.
TEST(KeyPairCert, ReaderRefusesDamagedTexts) {
    const std::string text = Text(*certtest::FixtureKeyPair(Algorithms()[0]));
    // at is the first character after the names. From there come the 24-digit identifier, the type
    // at at + 24, the signer algorithm at at + 52 and the keys from at + 53.
    const size_t at = certtest::AfterNames(text);
    const size_t keyAt = at + 53;
    struct Case {
        std::string name, text;
        int32_t code;
    };
    // The first three characters mark the kind of text, so a certificate marker is refused. The
    // public key is also swapped for another 64-digit value, which is refused.
    const std::vector<Case> cases = {
        {"certificate marker", "PUB" + text.substr(3), kKeyPairFormat},
        {"empty", "", kKeyPairFormat},
        {"bad start date", std::string(text).replace(4, 1, "x"), kInfoDateFormat},
        {"tilde in the identifier", std::string(text).replace(at, 2, "~~"), kInfoIdFormat},
        {"type is a letter", std::string(text).replace(at + 24, 1, "h"), kCertBadType},
        {"signer algorithm", std::string(text).replace(at + 52, 1, "5"), kCertBadAuthorityAlgorithm},
        {"neutral point as public key", std::string(text).replace(keyAt, 64, "0001" + std::string(60, '0')),
         kKeyPairFormat},
        {"private key cut short", text.substr(0, text.size() - 2), kKeyPairFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKeyPairCert pair;
        EXPECT_EQ(pair.FromText(c.text), c.code);
    }
    const std::u16string units = Utf8ToUtf16(text);
    // Every shorter prefix, cut at each UTF-16 unit, must be refused.
    for (size_t n = 0; n < units.size(); ++n) {
        TKeyPairCert pair;
        EXPECT_NE(pair.FromText(Utf16ToUtf8(units.substr(0, n))), 0) << "cut at " << n;
    }
    TKeyPairCert pair;
    // Empty file bytes return 0 and leave the pair as it was.
    EXPECT_EQ(pair.FromFileBytes({}), 0) << "no line changes nothing";
    // Only the first line is read; a leading CRLF makes it empty, so the text on the next line is
    // never reached.
    EXPECT_EQ(pair.FromFileBytes(AsBytes("\r\n" + text)), kKeyPairFormat) << "line 0 only";
}

// A damaged key text never reads as another key: every key character must be hexadecimal (the decoder
// would skip any other, and reads only the low 8 bits), and the two halves must be one key pair.
TEST(KeyPairCert, ReaderRefusesKeysThatAreNotHexadecimalOrNotOnePair) {
    struct Case {
        std::string name;
        size_t algorithm;  // index in Algorithms()
        size_t at;         // from the first key character: Edwards public key then seed; RSA n, e, d
        std::string with;  // empty: another hexadecimal digit
    };
    // Offsets: the seed follows a 64-digit Ed25519 or 128-digit Ed511187 public key; RSA has 512
    // digits of n, 64 of e, then d from 576.
    const std::vector<Case> cases = {
        {"letter G in the seed", 0, 64 + 10, "G"},
        {"U+2030, whose low 8 bits are the digit 0, in the seed", 0, 64 + 10, "\u2030"},
        {"other digit in the seed", 0, 64 + 10, ""},
        {"other digit in the Ed511187 seed", 1, 128 + 100, ""},
        {"blank in the RSA private exponent", 2, 576 + 100, " "},
        {"other digit in the RSA private exponent", 2, 576 + 100, ""},
        {"other digit in the RSA public exponent", 2, 512 + 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = Text(*certtest::FixtureKeyPair(Algorithms()[c.algorithm]));
        // Key characters start 53 after the names.
        const size_t at = certtest::AfterNames(text) + 53 + c.at;
        // '0' becomes '1' and any other character becomes '0', so a hex digit stays hex while the
        // key changes.
        text.replace(at, 1, c.with.empty() ? std::string(1, text[at] == '0' ? '1' : '0') : c.with);
        TKeyPairCert pair;
        // Every change gets kKeyPairFormat, whether it breaks the hex form or the pairing of the
        // two keys.
        EXPECT_EQ(pair.FromText(text), kKeyPairFormat);
    }
}

// The key pair made with the certificate by tests/gen/gen_rsa_short_modulus.py, whose modulus has 2047 bits.
TEST(KeyPairCert, KeyPairWithAModulusOneBitShortReadsAndWorks) {
    TKeyPairCert pair;
    ASSERT_EQ(pair.FromFileBytes(ReadFile(certtest::FixturePath("rsa2048_2047bits.prv"))), 0);
    TCertificate certificate;
    ASSERT_EQ(certificate.FromString(certtest::FixtureLine("rsa2048_2047bits.pub")), 0);
    const auto made = pair.MakeCertificate(false);
    ASSERT_TRUE(made);
    // The certificate made from the pair must equal the fixture in its unsigned form.
    EXPECT_EQ(made->ToString(false), certificate.ToString(false));

    const Bytes key = SeededBytes(32, 11);
    Bytes wrapped(256), out(32);
    uint32_t length = 0;
    ASSERT_EQ(certificate.Encrypt(key, "", wrapped, &length), 0);
    // Wrapping and unwrapping work with the short modulus.
    ASSERT_EQ(pair.DecryptKey(wrapped, "", out, &length), 0);
    EXPECT_EQ(out, key);
    // An encoding above the short modulus cannot be signed: -311 for some signatures.
    const Bytes data = AsBytes("session lines");
    CertSignature signature{};
    const int32_t code = pair.Sign(data, signature, false);
    // Both outcomes are accepted, but a signature that is made must verify.
    EXPECT_TRUE(code == 0 || code == kRSAMessageTooLong) << code;
    if (code == 0) EXPECT_EQ(certificate.VerifySignature(data, signature), 0);
}

// A record that fails validation passes its error to the pair and gets no keys, so MakeCertificate
// returns nothing.
TEST(KeyPairCert, RecordThatFailsValidationMakesNoKeys) {
    TInfoCert record = NewRecord(kAlgoEd25519);
    record.SetLastName(std::string(256, 'x'));
    TKeyPairCert pair(record, true);
    EXPECT_EQ(pair.GetError(), kInfoLastNameTooLong);
    EXPECT_FALSE(pair.MakeCertificate(false)) << "no key was generated";

    const TInfoCert good = NewRecord(kAlgoEd25519);
    // The random source fails only while the pair is built and is restored at once.
    const RandomSource old = SetRandomSource([](uint8_t*, size_t) { return false; });
    TKeyPairCert failed(good, true);
    SetRandomSource(old);
    EXPECT_EQ(failed.GetError(), kRandomFailure);
}

// While an opened key pair is kept (made with new, as the key-pair cache keeps it) and used, its
// private numbers lie on locked pages left out of core dumps and nowhere else in the process (heap,
// stacks, the allocator's free memory): the Edwards seed, RSA's d, and the factors and values that its
// private operations prepare (q^-1 mod p or p^-1 mod q, as the recovery ordered them). Each one must be
// found, or the search proves nothing.
TEST(KeyPairCert, AKeptKeyPairsPrivateNumbersLieOnlyOnLockedPages) {
    // Uses the first and third fixtures, an Edwards pair and the RSA pair; signing first makes the
    // pair use its private key before memory is searched.
    for (const Algorithm& a : {Algorithms()[0], Algorithms()[2]}) {
        SCOPED_TRACE(a.name);
        const auto pair = certtest::FixtureKeyPair(a);
        CertSignature signature{};
        ASSERT_EQ(pair->Sign(AsBytes("kept"), signature, true), 0);

        // The key text ends with the public key (RSA: n, then 32 bytes of e) and the private one.
        const std::string text = certtest::FixtureLine(a.name + ".prv");
        // k is the hex length of the private key, which ends the key text.
        const size_t k = 2 * a.keyBytes;
        juvtest::MemorySearch search;
        std::vector<std::string> names = {"the private key"};
        search.AddBytes(std::string_view(text).substr(text.size() - k));
        if (a.code >= kAlgoRsa2048) {
            // n lies 2k + 64 characters from the end, e is the 64 after it, and d is the last k.
            // The oracle returns the factors and the values derived from them.
            const nlohmann::json request = {{"op", "factors"},
                                            {"n", text.substr(text.size() - 2 * k - 64, k)},
                                            {"e", text.substr(text.size() - k - 64, 64)},
                                            {"d", text.substr(text.size() - k)}};
            const auto factors = nlohmann::json::parse(AskOracle("tools/rsa_oracle.py", {request.dump()})[0]);
            for (const char* name : {"p", "q", "dp", "dq", "qinv", "pinv"}) {
                names.push_back(name);
                search.AddNumber(factors[name].get<std::string>());
            }
        }
        // Find returns one address list per added number, in the order added, which matches names.
        const auto hits = search.Find();
        for (size_t i = 0; i < hits.size(); ++i) {
            SCOPED_TRACE(names[i]);
            for (const uintptr_t at : hits[i]) EXPECT_TRUE(OnLockedPages(reinterpret_cast<const void*>(at)));
            // Every number except the two inverses must be found at least once.
            if (!names[i].ends_with("inv")) EXPECT_FALSE(hits[i].empty());
        }
        // Only one inverse need be prepared, depending on the factor order, so at least one of the
        // last two must appear.
        if (hits.size() > 1) EXPECT_FALSE(hits.end()[-2].empty() && hits.end()[-1].empty()) << "no inverse found";
    }
}

}  // namespace JUV_TEST_FILE
