// The revocation box against the local authority server: the account's certificate revoked there and
// archived, a new one signed, and mailed to every other contact (through Postfix to bob's INBOX in the
// end-to-end case); each failing step shown, with no success message.
#include "ui/presenters/RevokeCertificateBoxPresenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "CertificateFixture.h"
#include "mail/CertificateMails.h"
#include "mail/SmtpCertificateMailer.h"
#include "platform/MailPeers.h"
#include "platform/MailTestServer.h"
#include "services/ErrorManagement.h"
#include "testing/LateCancelWait.h"
#include "ui/presenters/ThreadServerWait.h"

namespace JUV_TEST_FILE {

using namespace certdialogs;
using juvtest::MailPeers;
using namespace std::chrono_literals;

namespace {

// The one success text; each passing test expects exactly this single message in the dialogs, so
// any extra message also fails.
constexpr const char* kRevoked = "Your certificate has been correctly revoked and archived";

class RevokeBoxTest : public CertificateDialogTest {
protected:
    // An account whose certificate the authority signed for this machine.
    std::string SignedAccount(const std::string& address) {
        // Registers the address as an account before its certificate is looked up, so the lookup
        // can find it.
        AddAccount(address);
        auto certificate = store_->GetCertificateByEmail(address);
        // The signature request uses "SIGMAI" plus this machine's id. EXPECT rather than ASSERT
        // lets the test go on and prints the store's error text.
        EXPECT_EQ(store_->RequestSignature(*certificate, "SIGMAI" + MachineId(), client_), 0)
            << store_->GetErrorMessage();
        // Returns the id the certificate has before revocation; tests later compare the renewed
        // certificate's id against it.
        return certificate->GetInfoCert().GetId();
    }
    // Both the .pub and the .priv file named by the id must be in the archive folder; either one
    // alone gives false.
    bool Archived(const std::string& uid) const {
        return std::filesystem::exists(ArchiveFolder() + uid + ".pub") &&
               std::filesystem::exists(ArchiveFolder() + uid + ".priv");
    }
    // Exact match of the id against the list of revocations the server reports.
    bool RevokedOnServer(const std::string& uid) const {
        const std::vector<std::string> revoked = ServerRevocations();
        return std::find(revoked.begin(), revoked.end(), uid) != revoked.end();
    }

    // Passed to every click; the cancel test calls Cancel on it from another thread.
    ThreadServerWait waiting_;
};

}  // namespace

TEST_F(RevokeBoxTest, RevokesArchivesRenewsSignsAndMailsEveryOtherContact) {
    // Contacts are added before and after alice's account, and the expected mails list bob before
    // carol.
    AddCorrespondentWithContact("bob@example.test");
    const std::string old = SignedAccount("alice@example.test");
    AddCorrespondentWithContact("carol@example.test");
    RevokeCertBoxPresenter box(Services(mailer_), dialogs_);
    // Only alice is offered for revocation; bob and carol are absent.
    EXPECT_EQ(box.FormShow().addresses, std::vector<std::string>{"alice@example.test"});

    EXPECT_TRUE(box.OkRevocationButtonClick("alice@example.test", waiting_));

    EXPECT_TRUE(RevokedOnServer(old));
    EXPECT_TRUE(Archived(old));
    const auto renewed = store_->GetCertificateByEmail("alice@example.test");
    ASSERT_EQ(store_->GetError(), 0);
    EXPECT_NE(renewed->GetInfoCert().GetId(), old);
    EXPECT_EQ(renewed->GetInfoCert().GetAuthorityType(), kSignedByRoot);
    // The new certificate is looked up by its own id, so the check covers the renewed entry, not
    // the archived one.
    EXPECT_EQ(store_->CheckCertificate(store_->GetIndexByUID(renewed->GetInfoCert().GetId())), 0);
    const std::string text = renewed->ToString(true);
    // Both mails carry the same text, sent from alice.
    EXPECT_EQ(mailer_.sent, (std::vector<SentCertificate>{{"alice@example.test", "bob@example.test", text},
                                                          {"alice@example.test", "carol@example.test", text}}));
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{kRevoked});
}

// A cancel that comes once every contact was mailed is too late: the revocation is told as done.
TEST_F(RevokeBoxTest, ACancelThatComesOnceTheMailsWentIsTooLate) {
    AddCorrespondentWithContact("bob@example.test");
    SignedAccount("alice@example.test");
    RevokeCertBoxPresenter box(Services(mailer_), dialogs_);
    // Cancels only after the mails, so the click still returns true and exactly one mail went.
    juvtest::LateCancelWait late;
    EXPECT_TRUE(box.OkRevocationButtonClick("alice@example.test", late));
    EXPECT_EQ(mailer_.sent.size(), 1u);
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{kRevoked});
}

TEST_F(RevokeBoxTest, WithNoOtherContactNothingIsMailedAndTheRevocationStillSucceeds) {
    SignedAccount("alice@example.test");
    RevokeCertBoxPresenter box(Services(mailer_), dialogs_);
    EXPECT_TRUE(box.OkRevocationButtonClick("alice@example.test", waiting_));
    EXPECT_TRUE(mailer_.sent.empty());
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{kRevoked});
}

TEST_F(RevokeBoxTest, AFailingStepIsShownAndNoSuccessIsClaimed) {
    AddCorrespondentWithContact("bob@example.test");
    const struct {
        const char* name;
        std::string address;
        bool signedBefore;
        std::optional<std::string> makerAnswer;  // what a maker's server answers every request with
        bool mailFails;
        bool renewed;
        std::string refusal;
    } cases[] = {
        {"the server refuses to revoke what it never signed", "unsigned@example.test", false, std::nullopt, false,
         false, GetErrorText(kRevocationRefused)},
        {"the signature request is answered by no certificate", "answer@example.test", true, "OK", false, true,
         GetErrorText(kCertFormat)},
        {"the certificate mail fails", "mail@example.test", true, std::nullopt, true, true, "Could not send message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The unsigned case takes its id straight from the new account, so the server has nothing
        // signed to revoke.
        const std::string old = c.signedBefore ? SignedAccount(c.address) : AddAccount(c.address).Uid();
        std::optional<juvtest::ScopedEnvironment> maker;
        // Only the case with a maker answer redirects JUV_MAKER_URL, to a server answering "OK" to
        // every request. The override lasts for this iteration only.
        if (c.makerAnswer)
            maker.emplace(
                std::map<std::string, std::optional<std::string>>{{"JUV_MAKER_URL", Answering(*c.makerAnswer)}});
        // The shared mailer is reset each iteration, so only the mail case fails.
        mailer_.failing = c.mailFails;
        RevokeCertBoxPresenter box(Services(mailer_), dialogs_);

        // The raised error text must match the refusal. The dialogs and the sent list are shared
        // across cases, so their emptiness also shows no earlier case left anything.
        EXPECT_EQ(RaisedText([&] { box.OkRevocationButtonClick(c.address, waiting_); }), c.refusal);
        EXPECT_TRUE(dialogs_.messages.empty());
        EXPECT_TRUE(mailer_.sent.empty());
        // The refused revocation keeps the old certificate. The other two cases fail after
        // renewal, so the id has changed.
        EXPECT_EQ(store_->GetCertificateByEmail(c.address)->GetInfoCert().GetId() != old, c.renewed);
    }
}

// The whole road with the real SMTP: bob's INBOX receives the new certificate from alice.
TEST_F(RevokeBoxTest, BobReceivesTheNewCertificateByMail) {
    const MailPeers& peers = MailPeers::Get();
    const std::string old = SignedAccount(peers.alice);
    const MailTimeouts patient{20s, 20s};
    // Points alice's account at the mail peers' host, with its IMAP and submission ports and her
    // password, so the real mailer can log in.
    ASSERT_EQ(accounts_.ModifyAccount(Account(peers.alice, peers.alicePassword, 0, peers.host, peers.imapPort,
                                              peers.host, peers.submissionPort, DateTime::Now(), 0),
                                      accounts_.IndexOf(peers.alice)),
              0);
    book_.AddContact(TContact(peers.bob, "Bob", true));
    SmtpCertificateMailer mailer(accounts_, *parameters_, *parameters_, patient);
    RevokeCertBoxPresenter box(Services(mailer), dialogs_);

    EXPECT_TRUE(box.OkRevocationButtonClick(peers.alice, waiting_));

    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{kRevoked});
    const std::string text = store_->GetCertificateByEmail(peers.alice)->ToString(true);
    // Reads bob's INBOX for mails holding this certificate text, expecting one.
    const std::vector<MimeMessage> mails = CertificateMails(peers.bob, peers.bobPassword, text, 1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].from.address, peers.alice);
    EXPECT_TRUE(RevokedOnServer(old));
}

// The mails wait on the server away from the caller; a cancel ends the wait, with no success message.
TEST_F(RevokeBoxTest, ACancelEndsTheWaitForTheMailServer) {
    // This server accepts a connection but never answers, so the SMTP exchange blocks until the
    // 60s timeouts or a cancel.
    juvtest::MailTestServer silent(juvtest::MailTestServer::Silent());
    const std::string old = SignedAccount("alice@example.test");
    ASSERT_EQ(accounts_.ModifyAccount(Account("alice@example.test", "pw", 0, "imap.example.test", 993, "localhost",
                                              silent.port(), DateTime::Now(), 0),
                                      accounts_.IndexOf("alice@example.test")),
              0);
    AddCorrespondentWithContact("bob@example.test");
    SmtpCertificateMailer mailer(accounts_, *parameters_, *parameters_, {60s, 60s});
    RevokeCertBoxPresenter box(Services(mailer), dialogs_);
    // Run on its own thread because the click blocks on the silent server.
    auto click = std::async(std::launch::async,
                            [&] { return box.OkRevocationButtonClick("alice@example.test", waiting_); });
    // Waiting for the connection makes the cancel land while the mail is pending, not before it
    // starts.
    silent.WaitForClient();
    waiting_.Cancel();
    EXPECT_FALSE(click.get());
    EXPECT_TRUE(dialogs_.messages.empty());
    // The cancel does not undo the server-side revocation, which happened before mailing.
    EXPECT_TRUE(RevokedOnServer(old));
}

}  // namespace JUV_TEST_FILE
