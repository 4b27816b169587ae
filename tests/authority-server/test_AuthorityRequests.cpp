// The local authority server through real HTTPS requests: whom it signs for, who may revoke, which
// machine identifiers it takes, and signing under requests that arrive together.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "pki/CRLText.h"
#include "pki/KeyPairCert.h"
#include "platform/AsciiText.h"
#include "platform/LineFile.h"
#include "services/AuthorityRequest.h"
#include "support/AuthorityServerSuite.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::ScopedEnvironment;

namespace {

// Base64url of SHA3-256 digests, written by python: of the adapter text "02-42-AC-11-00-01", and of 32
// bytes 0xFF.
const std::string kMachineId = "u9HM3WRpyVi2M4phV3UI-iBChZsJ7SliEqANRwnxSMg=";
const std::string kOtherMachineId = "__________________________________________8=";

std::string Replaced(std::string text, size_t at, const std::string& by) { return text.replace(at, by.size(), by); }

class AuthorityServerTest : public juvtest::AuthorityServerSuite {
protected:
    AuthorityServerTest() : env_(ServerEnvironment()) {}

    static std::string Ask(const std::string& request) { return AuthorityRequest(HttpClient(), request); }

    // A new identity's certificate, unsigned, as the program sends it.
    static std::unique_ptr<TCertificate> NewCertificate(const std::string& email) {
        TInfoCert info;
        EXPECT_EQ(info.NewIdentity("Jeanne", "Martin", email, kHuman, kRightsBoth, kAlgoEd25519), 0);
        TKeyPairCert pair(info, true);
        return pair.MakeCertificate(false);
    }
    // Whether the answer is the certificate signed by the server's root.
    static ::testing::AssertionResult SignedByRoot(const std::string& answer, const TCertificate& sent) {
        TCertificate root(server_->Folder() + "/root.pub"), received;
        if (received.FromString(answer) != 0) return ::testing::AssertionFailure() << "not a certificate: " << answer;
        if (received.GetInfoCert().GetId() != sent.GetInfoCert().GetId() || !received.SamePublicKey(sent))
            return ::testing::AssertionFailure() << "another certificate";
        if (root.VerifySignature(received.SignedForm(), received.GetSignature()) != 0)
            return ::testing::AssertionFailure() << "not signed by the root";
        return ::testing::AssertionSuccess();
    }
    static std::vector<std::string> Lines(const std::string& name) {
        std::vector<std::string> lines;
        const std::string path = server_->Folder() + "/" + name;
        EXPECT_FALSE(std::filesystem::exists(path) && ReadLineFile(path, lines)) << path;
        return lines;
    }
    static std::vector<std::string> Revoked() {
        CRLContents list;
        EXPECT_EQ(ParseCRL(Lines("CRL.txt"), list), 0);
        return list.entries;
    }
    // A reset request's recovery line: a password key wrapped for the server's recovery certificate.
    static std::string RecoveryLine() {
        TCertificate recovery(server_->Folder() + "/recovery.pub");
        juvtest::Bytes wrapped(160);
        uint32_t length = 0;
        EXPECT_EQ(recovery.Encrypt(juvtest::AsBytes(std::string(64, 'A')), "", wrapped, &length), 0);
        return juvtest::Hex(wrapped);
    }

    ScopedEnvironment env_;
};

}  // namespace

// Certificates are public: another machine that submits one must not get it recorded as its own, or it
// could have it revoked.
TEST_F(AuthorityServerTest, AnIdentifierSignedForOneMachineIsRefusedToAnother) {
    const std::string email = "victime@example.org";
    const auto certificate = NewCertificate(email);
    const std::string text = certificate->ToString(false), uid = certificate->GetInfoCert().GetId();
    const std::string lowerCase = Replaced(text, text.find(uid), AsciiLower(uid));
    ASSERT_NE(lowerCase, text);

    enum Outcome { kSigned, kRefused, kDone };
    const struct {
        const char* what;
        std::string request;
        Outcome outcome;
        bool listed;  // the identifier on the revocation list afterwards
    } steps[] = {
        {"its machine has it signed", "SIGJUV" + kMachineId + text, kSigned, false},
        {"another machine", "SIGJUV" + kOtherMachineId + text, kRefused, false},
        {"another machine, for the other store", "SIGMAI" + kOtherMachineId + text, kRefused, false},
        {"another machine, the identifier in lower case", "SIGJUV" + kOtherMachineId + lowerCase, kRefused, false},
        {"another machine revokes the address", "REVMAI00" + kOtherMachineId + email, kRefused, false},
        {"its machine asks again", "SIGMAI" + kMachineId + text, kSigned, false},
        {"its machine revokes it", "REVMAI00" + kMachineId + email, kDone, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string answer = Ask(step.request);
        if (step.outcome == kSigned)
            EXPECT_TRUE(SignedByRoot(answer, *certificate));
        else
            EXPECT_EQ(answer, step.outcome == kDone ? "OK" : "Err");
        const auto revoked = Revoked();
        EXPECT_EQ(std::count(revoked.begin(), revoked.end(), uid), step.listed ? 1 : 0);
    }
    for (const std::string& line : Lines("signed.txt"))
        EXPECT_FALSE(line.starts_with(kOtherMachineId)) << "recorded for the other machine";
}

TEST_F(AuthorityServerTest, OnlyMachineIdentifiersOfTheProgramsFormAreTaken) {
    const std::string email = "forme@example.org", address = "secours@example.org";
    const auto certificate = NewCertificate(email);
    const std::string text = certificate->ToString(false), line = RecoveryLine();
    const struct {
        const char* what;
        std::string machineId;
    } cases[] = {
        {"a line break inside", Replaced(kMachineId, 10, "\r\n")},
        {"a space inside", Replaced(kMachineId, 5, " ")},
        {"no padding", Replaced(kMachineId, 43, "A")},
        {"two padding characters", Replaced(kMachineId, 42, "==")},
        {"the base64 alphabet", Replaced(kMachineId, 20, "+")},
        {"bits beyond the digest", Replaced(kOtherMachineId, 42, "9")},
        {"a character short", kMachineId.substr(1)},
        {"none", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Ask("SIGJUV" + c.machineId + text), "Err");
        EXPECT_EQ(Ask("SIGMAI" + c.machineId + text), "Err");
        EXPECT_EQ(Ask("REVMAI00" + c.machineId + email), "Err");
        EXPECT_EQ(Ask("RECPAS0" + address + "~" + c.machineId + line), "Err");
    }
    for (const std::string& signedLine : Lines("signed.txt"))
        EXPECT_EQ(signedLine.find(certificate->GetInfoCert().GetId()), std::string::npos) << signedLine;
    EXPECT_EQ(Lines("reset.txt"), std::vector<std::string>{});

    // The same requests with the program's form are served.
    EXPECT_TRUE(SignedByRoot(Ask("SIGJUV" + kMachineId + text), *certificate));
    EXPECT_EQ(Ask("REVMAI00" + kMachineId + email), "OK");
    EXPECT_EQ(Ask("RECPAS0" + address + "~" + kMachineId + line), "OK");
    EXPECT_EQ(Lines("reset.txt"), (std::vector<std::string>{address, std::string(64, 'A')}));
}

// Requests are served on threads of their own while one root key signs for all of them and one
// recovery key unwraps; under ThreadSanitizer the server stops at the first race, and requests fail.
TEST_F(AuthorityServerTest, RequestsArrivingTogetherAreEachSignedByTheRoot) {
    constexpr size_t kThreads = 6, kEach = 6;
    std::vector<std::unique_ptr<TCertificate>> certificates;
    for (size_t i = 0; i < kThreads * kEach; ++i)
        certificates.push_back(NewCertificate("ensemble" + std::to_string(i) + "@example.org"));
    std::vector<std::string> answers(certificates.size()), resets(certificates.size());
    const std::string line = RecoveryLine();
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = t * kEach; i < (t + 1) * kEach; ++i) {
                try {
                    answers[i] = Ask("SIGMAI" + kMachineId + certificates[i]->ToString(false));
                    resets[i] = Ask("RECPAS0secours@example.org~" + kMachineId + line);
                } catch (const std::exception& e) {
                    answers[i] = e.what();
                }
            }
        });
    for (auto& thread : threads) thread.join();
    for (size_t i = 0; i < certificates.size(); ++i) {
        EXPECT_TRUE(SignedByRoot(answers[i], *certificates[i])) << i;
        EXPECT_EQ(resets[i], "OK") << i;
    }
}

}  // namespace JUV_TEST_FILE
