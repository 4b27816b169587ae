/*
 * Checks that MasterSessionSigner, installed as the settings object's session signer, makes
 * CreateSession write a session file whose fifth line is the hex of a signature over the first
 * four lines joined, made by the master identity of a "JUVCert" store. The fixture opens the
 * store, creates the settings file and the salt, and only then hands the signer over, so each test
 * can call CreateSession at once. The tests vary the master's algorithm, the password, the signing
 * key and whether the master identity exists at all.
 */
#include "pki/MasterSessionSigner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "StoreFixture.h"
#include "platform/LineFile.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace storetest;

namespace {

const std::string kUserEmail = "jeanne@example.org";

// The settings object's session signed by the master identity of a "JUVCert" store.
class MasterSessionSignerTest : public StoreTest {
protected:
    // store_ is declared before signer_, so it is opened first and *store_ is valid when signer_
    // is built; swapping the two declarations would dereference an empty pointer.
    MasterSessionSignerTest() : store_(Open("JUVCert")), signer_(*store_, *parameters_) {
        parameters_->CreateSettingsFile(kPassword, 0, kUserEmail, "recovery@example.org");
        parameters_->EnsureSalt();
        parameters_->SetSessionSigner(&signer_);
    }

    std::vector<std::string> FileLines() {
        std::vector<std::string> lines;
        EXPECT_FALSE(ReadLineFile(parameters_->GetSessionFile(), lines));
        return lines;
    }

    std::unique_ptr<TCertManager> store_;
    MasterSessionSigner signer_;
};

std::vector<uint8_t> SignedData(const std::vector<std::string>& lines) {
    return juvtest::AsBytes(lines[0] + lines[1] + lines[2] + lines[3]);
}

}  // namespace

TEST_F(MasterSessionSignerTest, TheMasterKeyPairSignsAndItsCertificateVerifies) {
    const struct {
        int32_t algorithm;
        size_t signatureBytes, bufferBytes;
    } cases[] = {{kAlgoEd25519, 64, 128}, {kAlgoEd511187, 128, 128}, {kAlgoRsa2048, 256, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.algorithm);
        ASSERT_EQ(store_->DeleteOwnRows(kUserEmail), 0);
        const Identity master = MakeIdentityOf(c.algorithm, kUserEmail);
        AddOwn(*store_, master, parameters_->GetSalt());
        parameters_->CreateSession(kPassword, 1);
        ASSERT_EQ(parameters_->GetError(), 0) << parameters_->GetErrorMessage();
        EXPECT_TRUE(parameters_->IsSessionValid());
        EXPECT_EQ(parameters_->GetSessionPassword().get(), kPassword);

        // Line 4: the signature of lines 0 to 3 in a buffer of at least 128 bytes, zeros after it.
        const auto lines = FileLines();
        const juvtest::Bytes buffer = juvtest::FromHex(lines[4]);
        ASSERT_EQ(buffer.size(), c.bufferBytes);
        EXPECT_EQ(juvtest::Bytes(buffer.begin() + static_cast<std::ptrdiff_t>(c.signatureBytes), buffer.end()),
                  juvtest::Bytes(c.bufferBytes - c.signatureBytes, 0));
        // The whole padded buffer is passed in, so verification is expected to return 0 despite
        // the trailing zeros.
        EXPECT_EQ(master.cert->VerifySignature(SignedData(lines), buffer), 0);
    }
}

TEST_F(MasterSessionSignerTest, OnlyTheMasterKeyPairMakesAValidSession) {
    const Identity master = MakeIdentityOf(kAlgoEd25519, kUserEmail);
    AddOwn(*store_, master, parameters_->GetSalt());

    // A password that does not open the key file: its code, and no session.
    parameters_->CreateSession("another password", 1);
    EXPECT_NE(parameters_->GetError(), 0);
    EXPECT_FALSE(std::filesystem::exists(parameters_->GetSessionFile()));

    // The same lines signed by another key pair do not verify.
    parameters_->CreateSession(kPassword, 1);
    auto lines = FileLines();
    const Identity other = MakeIdentityOf(kAlgoEd25519, "other@example.org");
    std::vector<uint8_t> forged(128, 0);
    ASSERT_EQ(other.pair->Sign(SignedData(lines), forged, false), 0);
    lines[4] = juvtest::Hex(forged);
    ASSERT_FALSE(WriteLineFile(parameters_->GetSessionFile(), lines));
    EXPECT_FALSE(parameters_->IsSessionValid());
    // A signature by the wrong key only makes the session invalid; it sets no error code, unlike
    // the missing identity below.
    EXPECT_EQ(parameters_->GetError(), 0);

    // Without the master identity: the store's codes.
    ASSERT_EQ(store_->DeleteOwnRows(kUserEmail), 0);
    EXPECT_FALSE(parameters_->IsSessionValid());
    EXPECT_EQ(parameters_->GetError(), kStoreNotFound);
    parameters_->CreateSession(kPassword, 1);
    EXPECT_EQ(parameters_->GetError(), kKeyFileMissing);
}

}  // namespace JUV_TEST_FILE
