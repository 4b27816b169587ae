// Mailing an own certificate through the real Postfix of tests/peers, read back through Dovecot.
#include "mail/SmtpCertificateMailer.h"

#include <gtest/gtest.h>

#include "CertificateMails.h"
#include "MailFixture.h"
#include "mail/AccountManagement.h"
#include "platform/Exception.h"
#include "platform/MailPeers.h"
#include "platform/MimeMessage.h"
#include "services/ErrorManagement.h"

namespace JUV_TEST_FILE {

using namespace mailtest;
using juvtest::MailPeers;
using namespace std::chrono_literals;

namespace {

// Both timeouts of twenty seconds give the real Postfix and Dovecot time to answer, and every
// mailer in this file is built with them.
const MailTimeouts kPatient{20s, 20s};

class MailerTest : public MailTest {
protected:
    // The members are initialised in their declaration order, and master_ is declared before
    // accounts_, so master_ is already open when accounts_ is given a reference to it.
    MailerTest() : master_(Open("JUVCert")), accounts_(parameters_->GetParametersDir(), *master_, *parameters_) {
        MailPeers::Get();  // trusts the peers' CA
    }
    // Registers an account that reaches the peers' host on its IMAP and submission ports with the
    // given password, and asserts that AddAccount returns 0.
    void AddAccount(const std::string& address, const std::string& password) {
        const MailPeers& peers = MailPeers::Get();
        ASSERT_EQ(accounts_.AddAccount(std::make_unique<Account>(address, password, 0, peers.host, peers.imapPort,
                                                                 peers.host, peers.submissionPort, DateTime::Now(), 0)),
                  0);
    }

    std::unique_ptr<TCertManager> master_;
    AccountManagement accounts_;
};

}  // namespace

// Alice sends her own certificate to Bob and to herself, so each of the two mailboxes must hold
// exactly one mail from Alice addressed to that user alone, with no parts, whose first line
// imports as the very certificate.
TEST_F(MailerTest, EachContactGetsAMailOfItsOwnWhoseLineZeroImportsAsTheCertificate) {
    const MailPeers& peers = MailPeers::Get();
    const std::string uid = Person(peers.alice);
    AddAccount(peers.alice, peers.alicePassword);
    // The exported text serves both to pick the certificate mails out of a mailbox and as the
    // expected result of each import.
    const std::string text = store_->GetCertificateByEmail(peers.alice)->ToString(true);
    SmtpCertificateMailer mailer(accounts_, *parameters_, *parameters_, kPatient);
    ASSERT_EQ(store_->SendOwnCertificate(peers.alice, mailer, {peers.bob, peers.alice}), 0)
        << store_->GetErrorMessage();

    auto readers = Open("JUVCert");  // a store that has never seen Alice's certificate
    for (const auto& [user, password] :
         {std::pair{peers.bob, peers.bobPassword}, std::pair{peers.alice, peers.alicePassword}}) {
        SCOPED_TRACE(user);
        // The mails are read back through Dovecot with the user's own password, and exactly one
        // may match.
        const std::vector<MimeMessage> mails = CertificateMails(user, password, text, 1);
        ASSERT_EQ(mails.size(), 1u);
        const MimeMessage& mail = mails[0];
        EXPECT_EQ(mail.from.address, peers.alice);
        ASSERT_EQ(mail.to.size(), 1u);
        EXPECT_EQ(mail.to[0].address, user);
        EXPECT_TRUE(mail.cc.empty());
        EXPECT_TRUE(mail.parts.empty());
        // The text up to the first CRLF is line zero; with no CRLF, find gives npos and substr
        // keeps the whole text.
        const std::string line0 = mail.text->substr(0, mail.text->find("\r\n"));
        EXPECT_EQ(readers->ImportCertificateText(line0), 0) << readers->GetErrorMessage();
        // The import is looked up by the identifier Person gave for Alice, so it must land under
        // her identity rather than under some other entry.
        const auto imported = readers->GetCertificate(readers->GetIndexByUID(uid));
        ASSERT_NE(imported, nullptr);
        EXPECT_EQ(imported->ToString(true), text);
    }
}

// Each failure must throw an Exception whose what() is the text to show, and the same text must be
// the last line logged.
TEST_F(MailerTest, FailuresComeAsTheTextsToShow) {
    const MailPeers& peers = MailPeers::Get();
    AddAccount(peers.alice, "not alice's password");
    SmtpCertificateMailer mailer(accounts_, *parameters_, *parameters_, kPatient);
    const struct {
        const char* name;
        std::string account, text;
    } cases[] = {
        {"an address without account", "nobody@example.test", GetErrorText(kAccountNotListed, 0)},
        {"a refused log-in", peers.alice, "Could not send message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mark is taken anew for each case, so LogFrom sees only the lines logged while that
        // case ran.
        const size_t mark = LogMark();
        try {
            mailer.SendCertificate(c.account, peers.bob, "PUB certificate text");
            // This is reached only when SendCertificate returns normally.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), c.text);
        }
        const std::vector<std::string> logged = LogFrom(mark);
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back(), c.text);
    }
}

}  // namespace JUV_TEST_FILE
