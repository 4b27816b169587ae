/*
 * Tests an own certificate's round trip to the signing server and back, and its revocation.
 * RequestSignature sends the certificate and stores the answer only when it is the same
 * certificate signed through the pinned root. Every refused answer must leave the rows and the
 * certificate file byte for byte as they were. When an answer is stored, the row and the file
 * change together or not at all. RequestRevocation counts only an "OK" from the server.
 * RevokeOwnCertificate marks the row revoked even when the server refuses, but stops when the
 * imported list already names the certificate.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "StoreFixture.h"

namespace JUV_TEST_FILE {

using namespace storetest;
using juvtest::ScopedEnvironment;

namespace {

const std::string kMe = "jeanne@example.org";

class SignatureRequestTest : public StoreTest {
protected:
    std::unique_ptr<TCertificate> CreateOwn(TCertManager& store, const std::string& email) const {
        EXPECT_EQ(store.CreateOwnCertificate("Martin", "Jeanne", email, kHuman, kRightsBoth, kAlgoEd25519, 0, kPassword,
                                             kSalt),
                  0);
        return store.GetCertificateByEmail(email);
    }
    int32_t RequestSignature(TCertManager& store, TCertificate& certificate) const {
        // The request text is "SIGMAI" followed by this machine's id.
        return store.RequestSignature(certificate, "SIGMAI" + MachineId(), HttpClient());
    }
    // The certificate as the root signs it, after a change.
    std::string RootSigned(const TCertificate& certificate, const std::function<void(TCertificate&)>& change) const {
        // The answer a signing server would give: a copy of the certificate, altered by change,
        // then signed with the root key and turned to text.
        TCertificate answer;
        answer.Assign(certificate);
        change(answer);
        SignAs(answer, *rootKey_);
        return answer.ToString(true);
    }
};

}  // namespace

TEST_F(SignatureRequestTest, AnAnswerIsStoredOnlyWhenItIsTheCertificateSentSignedThroughTheRoot) {
    auto store = Open();
    const auto sent = CreateOwn(*store, kMe);
    const auto second = CreateOwn(*store, "second@example.org");
    Identity theirs = MakeIdentity("theirs@example.org");
    ASSERT_EQ(AddCorrespondent(*store, theirs), 0);
    Identity stranger = MakeIdentity("stranger@example.org");
    const auto forger = FixtureKeyPair(AlgorithmNamed("ed25519"));
    const auto pair = store->OpenOwnKeyPair(kPassword, kMe, kSalt);
    ASSERT_TRUE(pair);
    // The same identity over new keys.
    TKeyPairCert otherKeys(sent->GetInfoCert(), true);
    const auto otherKeysCertificate = otherKeys.MakeCertificate(false);
    // A change that alters nothing, so RootSigned gives a plain root signature.
    const auto keep = [](TCertificate&) {};

    TCertificate forged;
    forged.Assign(*sent);
    // The copy carries the root's id as signer but is signed by another key, so it must fail as a
    // broken chain, not as a mismatch.
    SignNamed(forged, *forger, kSignedByRoot, rootKey_->GetInfo().GetId());
    const struct {
        const char* what;
        std::string answer;
        int32_t code;
    } cases[] = {
        {"not a certificate", "Err", kCertFormat},
        {"signed by another key in the root's name", forged.ToString(true), kChainBroken},
        {"another address", RootSigned(*sent, [](TCertificate& c) { c.GetInfoCert().SetEmail("x@example.org"); }),
         kStoreAnswerMismatch},
        {"another first name", RootSigned(*sent, [](TCertificate& c) { c.GetInfoCert().SetFirstName("Jean"); }),
         kStoreAnswerMismatch},
        {"another end of validity",
         RootSigned(*sent, [](TCertificate& c) { c.GetInfoCert().SetValidTo(DateTime::Now().AddYears(5)); }),
         kStoreAnswerMismatch},
        {"another right", RootSigned(*sent, [](TCertificate& c) { c.GetInfoCert().SetRights(kRightsSignature); }),
         kStoreAnswerMismatch},
        {"another public key", RootSigned(*otherKeysCertificate, keep), kStoreAnswerMismatch},
        {"another own certificate", RootSigned(*second, keep), kStoreAnswerMismatch},
        {"left unsigned", sent->ToString(true), kStoreNotSignedByAuthority},
        {"self-signed by its holder", pair->MakeCertificate(true)->ToString(true), kStoreNotSignedByAuthority},
        {"a correspondent's certificate", RootSigned(*theirs.cert, keep), kStoreNotFound},
        {"a certificate the store does not hold", RootSigned(*stranger.cert, keep), kStoreNotFound},
    };
    // A snapshot of the rows and of the sent certificate's file, which every case below must leave
    // unchanged.
    const nlohmann::json rows = Rows();
    const std::string file = juvtest::ReadText(CertificateFilePath(CertFolder(), sent->GetInfoCert().GetId()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ScopedEnvironment misbehaving({{"JUV_MAKER_URL", Answering(c.answer)}});
            EXPECT_EQ(RequestSignature(*store, *sent), c.code);
        }
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(juvtest::ReadText(CertificateFilePath(CertFolder(), sent->GetInfoCert().GetId())), file);
    }
    // Stored later without the request, an answer is compared with the stored certificate of its UID.
    EXPECT_EQ(
        store->StoreSignedCertificate(RootSigned(*sent, [](TCertificate& c) { c.GetInfoCert().SetLastName("Autre"); })),
        kStoreAnswerMismatch);
    // This answer carries the sent identity over other keys, so it is refused even when stored
    // without a request.
    EXPECT_EQ(store->StoreSignedCertificate(RootSigned(*otherKeysCertificate, keep)), kStoreAnswerMismatch);
    EXPECT_EQ(Rows(), rows);

    const size_t mark = LogMark();
    // An unaltered root-signed copy of the second certificate is stored without any request, and
    // its authority type becomes kSignedByRoot.
    EXPECT_EQ(store->StoreSignedCertificate(RootSigned(*second, keep)), 0);
    EXPECT_EQ(TracesFrom(mark).front(), "Start 51");
    EXPECT_EQ(TracesFrom(mark).back(), "End 51");
    EXPECT_EQ(store->GetCertificateByEmail("second@example.org")->GetInfoCert().GetAuthorityType(), kSignedByRoot);
    // Once the override is gone, the usual server signs the sent certificate, and the stored copy
    // names the root's id as its authority.
    ASSERT_EQ(RequestSignature(*store, *sent), 0);
    const auto stored = store->GetCertificateByEmail(kMe);
    EXPECT_EQ(stored->GetInfoCert().GetAuthorityType(), kSignedByRoot);
    EXPECT_EQ(stored->GetInfoCert().GetAuthorityId(), rootKey_->GetInfo().GetId());
    // The row's signature column holds the stored certificate's signature in hex.
    EXPECT_EQ(Rows()[0]["signature"], stored->SignatureToHex());
}

TEST_F(SignatureRequestTest, TheRowAndTheCertificateFileChangeTogether) {
    auto store = Open();
    const auto sent = CreateOwn(*store, kMe);
    const std::string file = CertificateFilePath(CertFolder(), sent->GetInfoCert().GetId());
    const std::string unsignedText = juvtest::ReadText(file);
    // A file set read-only is not replaced: the row stays as it was.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EXPECT_EQ(RequestSignature(*store, *sent), kCertFileFailed);
    EXPECT_EQ(Rows()[0]["signingAuth"], kNotSigned);
    EXPECT_EQ(juvtest::ReadText(file), unsignedText);
    // With write permission restored, the same request succeeds, and the row and the file both
    // change.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(RequestSignature(*store, *sent), 0);
    EXPECT_EQ(Rows()[0]["signingAuth"], kSignedByRoot);
    EXPECT_NE(juvtest::ReadText(file), unsignedText);
}

TEST_F(SignatureRequestTest, ARevocationCountsOnlyWhenTheServerSaysSo) {
    auto store = Open();
    const auto sent = CreateOwn(*store, kMe);
    ASSERT_EQ(RequestSignature(*store, *sent), 0);
    const std::string uid = sent->GetInfoCert().GetId();

    const struct {
        const char* what;
        std::string answer;
        int32_t code;
    } answers[] = {{"an empty answer", "", kRevocationRefused}, {"Err", "Err", kRevocationRefused}, {"OK", "OK", 0}};
    for (const auto& a : answers) {
        ScopedEnvironment misbehaving({{"JUV_MAKER_URL", Answering(a.answer)}});
        EXPECT_EQ(store->RequestRevocation(kMe, HttpClient()), a.code) << a.what;
    }
    {
        // A server error status makes the request throw HttpException instead of returning a code.
        ScopedEnvironment failing({{"JUV_MAKER_URL", odd_->Url("status/500")}});
        EXPECT_THROW(store->RequestRevocation(kMe, HttpClient()), HttpException);
    }
    // The server revokes what it signed for this machine and this address only.
    EXPECT_EQ(store->RequestRevocation("nobody@example.org", HttpClient()), kRevocationRefused);
    // Through adapter 2 the same request is refused; adapter 1 is then restored for the request
    // that succeeds.
    UseAdapter(2);
    EXPECT_EQ(store->RequestRevocation(kMe, HttpClient()), kRevocationRefused);
    UseAdapter(1);
    const size_t mark = LogMark();
    EXPECT_EQ(store->RequestRevocation(kMe, HttpClient()), 0);
    const auto traces = TracesFrom(mark);
    EXPECT_EQ(traces.front(), "Start 87");
    EXPECT_EQ(traces.back(), "End 87");
    // The server's last recorded revocation is the sent certificate's UID.
    EXPECT_EQ(ServerRevocations().back(), uid);
}

TEST_F(SignatureRequestTest, RevokingMarksTheRowBeforeTheServerAnswers) {
    auto store = Open();
    // An address no other test of the suite has the server sign.
    const std::string me = "never-signed@example.org";
    // An address with no own certificate is refused with kStoreNotFound.
    EXPECT_EQ(store->RevokeOwnCertificate(me, HttpClient()), kStoreNotFound);
    // Never signed: the server knows nothing of it and refuses, but the owner gave it up.
    CreateOwn(*store, me);
    // The server refuses a certificate it never signed, yet the row is still marked revoked.
    EXPECT_EQ(store->RevokeOwnCertificate(me, HttpClient()), kRevocationRefused);
    EXPECT_EQ(Rows()[0]["validity"], kCertRevoked);

    // A list that cannot be trusted does not stand in the way; one that names it does.
    Sql("UPDATE MailsCert SET validity = 0;");
    juvtest::WriteFile(CertFolder() + "CRL.txt", juvtest::AsBytes("not a list\r\n"));
    // An unparsable CRL is loaded, and revoking with the server answering "OK" still returns 0.
    store->GetAuthorityClient().LoadCRL();
    {
        ScopedEnvironment accepting({{"JUV_MAKER_URL", Answering("OK")}});
        EXPECT_EQ(store->RevokeOwnCertificate(me, HttpClient()), 0);
    }
    EXPECT_EQ(Rows()[0]["validity"], kCertRevoked);
    ImportServerList(*store);
    const auto signedOne = CreateOwn(*store, "second@example.org");
    ASSERT_EQ(RequestSignature(*store, *signedOne), 0);
    ASSERT_EQ(store->RequestRevocation("second@example.org", HttpClient()), 0);
    // After the server revokes the second certificate and its list is imported again,
    // RevokeOwnCertificate stops with kStoreAlreadyRevoked. The second row keeps validity 0.
    ImportServerList(*store);
    EXPECT_EQ(store->RevokeOwnCertificate("second@example.org", HttpClient()), kStoreAlreadyRevoked);
    EXPECT_EQ(Rows()[1]["validity"], 0);
}

}  // namespace JUV_TEST_FILE
