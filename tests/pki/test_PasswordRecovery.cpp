/*
 * Tests the recovery line written for the store's password. WriteRecoveryFile fetches the recovery
 * certificate from the server set by JUV_MAKER_URL, stores it, and wraps the key derived from the
 * password and salt for it. WrapRecoveryKey does the same wrapping from the stored certificate
 * only. The tests check the line's shape and mode, that the server's recovery key unwraps the
 * derived key and sends it back on a reset request, and that a refused certificate leaves both
 * files untouched.
 */
#include "pki/PasswordRecovery.h"

#include <gtest/gtest.h>

#include <regex>

#include "StoreFixture.h"
#include "services/AuthorityRequest.h"
#include "services/ErrorManagement.h"

namespace JUV_TEST_FILE {

using namespace storetest;
using juvtest::ScopedEnvironment;

namespace {

const std::string kRecoveryAddress = "secours@example.org";

class RecoveryTest : public StoreTest {
protected:
    // The initialiser opens master_ before the body runs, and the body makes sure a salt exists
    // before any DeriveKey call reads GetSalt.
    RecoveryTest() : master_(Open("JUVCert")) { parameters_->EnsureSalt(); }

    std::string RecoveryFile() const { return parameters_->GetParametersDir() + "Recover.txt"; }
    std::string CertificateFile() const { return parameters_->GetParametersDir() + "RecoverKey.pub"; }
    // The first 320 characters are the hex line without its closing CRLF, so two lines can be
    // compared, or one sent to the server, without the line end.
    std::string Line() const { return juvtest::ReadText(RecoveryFile()).substr(0, 320); }
    std::string PasswordKey() const {
        const SecureText key = master_->DeriveKey(kPassword, parameters_->GetSalt());
        // The derived key's raw bytes as a string, so it compares directly with the oracle's
        // answer and with the second line of reset.txt.
        return std::string(key.begin(), key.end());
    }

    std::unique_ptr<TCertManager> master_;
};

}  // namespace

TEST_F(RecoveryTest, TheLineWrapsThePasswordKeyForTheMakersRecoveryKey) {
    // Only traces logged after this mark are checked, so earlier tests' traces do not count.
    const size_t mark = LogMark();
    WriteRecoveryFile(*parameters_, *master_, kPassword, HttpClient());
    const auto traces = TracesFrom(mark);
    EXPECT_EQ(traces.front(), "Start 153");
    EXPECT_EQ(traces.back(), "End 153");
    EXPECT_NE(std::find(traces.begin(), traces.end(), "End 154"), traces.end());

    const std::string file = juvtest::ReadText(RecoveryFile());
    // 320 uppercase hex digits are 160 bytes. The first 256 digits (128 bytes) hold the wrap and
    // the last 64 must be zeros.
    EXPECT_TRUE(std::regex_match(file, std::regex("^[0-9A-F]{320}\r\n$"))) << file;
    EXPECT_EQ(file.substr(256, 64), std::string(64, '0')) << "an Ed25519 wrap fills 128 of the 160 bytes";
    EXPECT_EQ(juvtest::FileMode(RecoveryFile()), 0600u);
    // The certificate stored beside the line must be the server's recovery certificate as it
    // stands.
    EXPECT_EQ(juvtest::ReadText(CertificateFile()), juvtest::ReadText(server_->Folder() + "/recovery.pub"));

    // The password key, as an independent PBKDF2 derives it, is what the server's recovery key unwraps.
    const std::string key = PasswordKey();
    // A separate PBKDF2 run on the hex of the password and the salt must give the same key as
    // master_->DeriveKey.
    const auto oracle = juvtest::AskOracle(
        "tools/keyfile_oracle.py",
        {"derive " + juvtest::Hex(juvtest::AsBytes(kPassword)) + " " + parameters_->GetSalt()});
    EXPECT_EQ(oracle[0], key);
    TKeyPairCert recovery;
    ASSERT_EQ(recovery.FromFileBytes(juvtest::ReadFile(server_->Folder() + "/recovery.prv")), 0);
    const juvtest::Bytes wrapped = juvtest::FromHex(file.substr(0, 256));
    // The buffer allows 64 bytes. DecryptKey reports the real size in length, and only that prefix
    // is compared with the key.
    juvtest::Bytes unwrapped(64);
    uint32_t length = 0;
    ASSERT_EQ(recovery.DecryptKey(wrapped, "", unwrapped, &length), 0);
    EXPECT_EQ(std::string(unwrapped.begin(), unwrapped.begin() + length), key);

    // Each write wraps afresh; the reset request hands the line to the maker, who finds the key in it.
    const std::string first = Line();
    WriteRecoveryFile(*parameters_, *master_, kPassword, HttpClient());
    // Wrapping the same key again must give a different line.
    EXPECT_NE(Line(), first);
    const std::string request = "RECPAS0" + kRecoveryAddress + "~" + MachineId();
    EXPECT_EQ(AuthorityRequest(HttpClient(), request + Line()), "OK");
    std::vector<std::string> reset;
    // ReadLineFile returns false when it has read the file. The server records the address and the
    // key it recovered.
    ASSERT_FALSE(ReadLineFile(server_->Folder() + "/reset.txt", reset));
    EXPECT_EQ(reset, (std::vector<std::string>{kRecoveryAddress, key}));
    std::string damaged = Line();
    // Flipping one hex digit between 'A' and 'B' always changes it: an 'A' at index 10 becomes
    // 'B', anything else becomes 'A'. The server must then answer "Err".
    damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
    EXPECT_EQ(AuthorityRequest(HttpClient(), request + damaged), "Err");

    // Another password, another key in the line.
    WriteRecoveryFile(*parameters_, *master_, "nouveau", HttpClient());
    EXPECT_EQ(AuthorityRequest(HttpClient(), request + Line()), "OK");
    ASSERT_FALSE(ReadLineFile(server_->Folder() + "/reset.txt", reset));
    // The reset now carries the key derived from "nouveau", so the line follows the last password
    // written.
    const SecureText newKey = master_->DeriveKey("nouveau", parameters_->GetSalt());
    EXPECT_EQ(reset[1], std::string(newKey.begin(), newKey.end()));
}

// The wrap alone asks no server: it reads the recovery certificate the last download stored, and checks
// it again, so that one put there by anything else is refused with nothing written.
TEST_F(RecoveryTest, TheWrapAloneReadsTheStoredCertificateAndChecksItAgain) {
    WriteRecoveryFile(*parameters_, *master_, kPassword, HttpClient());
    const std::string downloaded = Line();
    // While this object lives, JUV_MAKER_URL points at an address where requests are expected to
    // fail. A successful wrap therefore shows that no server was asked.
    ScopedEnvironment offline({{"JUV_MAKER_URL", std::string("https://127.0.0.1:1/")}});
    WrapRecoveryKey(*parameters_, *master_, kPassword);
    EXPECT_TRUE(std::regex_match(juvtest::ReadText(RecoveryFile()), std::regex("^[0-9A-F]{320}\r\n$")));
    EXPECT_NE(Line(), downloaded) << "wrapped afresh";

    Identity selfSigned = MakeIdentity("self@example.org");
    // A self-signed certificate saved over the stored one must make the next wrap throw with
    // kStoreNotSignedByAuthority's text and leave the line as it was.
    selfSigned.cert = selfSigned.pair->MakeCertificate(true);
    ASSERT_EQ(selfSigned.cert->SaveToFile(CertificateFile()), 0);
    const std::string line = juvtest::ReadText(RecoveryFile());
    try {
        WrapRecoveryKey(*parameters_, *master_, kPassword);
        ADD_FAILURE() << "written";
    } catch (const CertificateError& e) {
        EXPECT_EQ(e.what(), GetErrorText(kStoreNotSignedByAuthority));
    }
    EXPECT_EQ(juvtest::ReadText(RecoveryFile()), line);
}

// Only a certificate the pinned root stands behind, on a curve whose wrap fits the line, receives the key.
TEST_F(RecoveryTest, ARecoveryCertificateTheRootDoesNotStandBehindIsRefused) {
    WriteRecoveryFile(*parameters_, *master_, kPassword, HttpClient());
    const std::string line = juvtest::ReadText(RecoveryFile());
    const std::string certificate = juvtest::ReadText(CertificateFile());

    TCertificate genuine(server_->Folder() + "/recovery.pub");
    ASSERT_EQ(genuine.GetError(), 0);
    TCertificate forged;
    forged.Assign(genuine);
    // A copy of the genuine certificate is re-signed by a fixture Ed25519 key but names the root
    // as signer, so only the chain check can catch it.
    SignNamed(forged, *FixtureKeyPair(AlgorithmNamed("ed25519")), kSignedByRoot, rootKey_->GetInfo().GetId());
    TCertificate rsa(FixturePath("rsa2048.pub"));
    // A fresh validity window and the root's signature mean the RSA certificate differs from an
    // accepted one only in its key type.
    rsa.GetInfoCert().SetValidFrom(DateTime::Now().AddDays(-1));
    rsa.GetInfoCert().SetValidTo(DateTime::Now().AddYears(1));
    SignAs(rsa, *rootKey_);
    Identity selfSigned = MakeIdentity("self@example.org");
    selfSigned.cert = selfSigned.pair->MakeCertificate(true);
    Identity unsignedOne = MakeIdentity("unsigned@example.org");
    Identity expired = MakeIdentity("expired@example.org", "Martin", DateTime::Now().AddYears(-2),
                                    DateTime::Now().AddYears(-1));
    SignByAuthority(expired);
    Identity revoked = MakeIdentity("revoked@example.org");
    SignByAuthority(revoked);
    // The revocation is made on the server and its list imported into master_, so the store knows
    // of it locally.
    RevokeOnServer({revoked.Uid()});
    ImportServerList(*master_);

    const struct {
        const char* what;
        std::string answer;
        int32_t code;
    } cases[] = {
        {"not a certificate", "Err", kCertFormat},
        {"self-signed", selfSigned.cert->ToString(true), kStoreNotSignedByAuthority},
        {"unsigned", unsignedOne.cert->ToString(true), kStoreNotSignedByAuthority},
        {"signed by another key in the root's name", forged.ToString(true), kChainBroken},
        {"signed by the root, expired", expired.cert->ToString(true), kCertExpired},
        {"signed by the root, revoked", revoked.cert->ToString(true), kCertRevoked},
        {"an RSA certificate signed by the root", rsa.ToString(true), kCertDoesNotFit},
    };
    // For each case the server answers with c.answer. DownloadRecoveryKey must return c.code, and
    // WriteRecoveryFile must throw a CertificateError with that code's text. Neither file may
    // change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment misbehaving({{"JUV_MAKER_URL", Answering(c.answer)}});
        EXPECT_EQ(DownloadRecoveryKey(*parameters_, *master_, HttpClient()), c.code);
        try {
            WriteRecoveryFile(*parameters_, *master_, kPassword, HttpClient());
            ADD_FAILURE() << "written";
        } catch (const CertificateError& e) {
            EXPECT_EQ(e.what(), GetErrorText(c.code));
        }
        EXPECT_EQ(juvtest::ReadText(RecoveryFile()), line);
        EXPECT_EQ(juvtest::ReadText(CertificateFile()), certificate);
    }
    // Without the server nothing is written either.
    ScopedEnvironment offline({{"JUV_MAKER_URL", std::string("https://127.0.0.1:1/")}});
    // With the server out of reach, the HTTP failure surfaces as an exception and the line stays
    // as it was.
    EXPECT_THROW(WriteRecoveryFile(*parameters_, *master_, kPassword, HttpClient()), HttpException);
    EXPECT_EQ(juvtest::ReadText(RecoveryFile()), line);
}

}  // namespace JUV_TEST_FILE
