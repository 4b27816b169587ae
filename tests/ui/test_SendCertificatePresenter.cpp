// The send-certificate dialog: typed or Thunderbird-picked recipients, one certificate mail each, a
// failing mail shown; the contacts picker's search.
#include "ui/presenters/SendCertificatePresenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "CertificateFixture.h"
#include "mail/SmtpCertificateMailer.h"
#include "mail/ThunderbirdHome.h"
#include "platform/MailTestServer.h"
#include "testing/LateCancelWait.h"
#include "ui/presenters/ContactsPresenter.h"
#include "ui/presenters/ThreadServerWait.h"

namespace JUV_TEST_FILE {

using namespace certdialogs;

namespace {

// Picks the offered addresses it is told to, recording what it was offered.
class ScriptedPicker : public ContactPicker {
public:
    // Returns the offered addresses that are also in picks, in the order offered, and records each
    // offer.
    std::vector<std::string> PickContacts(const std::vector<std::string>& addresses) override {
        offered.push_back(addresses);
        std::vector<std::string> chosen;
        for (const std::string& address : addresses)
            if (std::find(picks.begin(), picks.end(), address) != picks.end()) chosen.push_back(address);
        return chosen;
    }

    std::vector<std::string> picks;
    std::vector<std::vector<std::string>> offered;
};

class SendCertificateTest : public CertificateDialogTest {
protected:
    // mailer_ comes from CertificateDialogTest, so sent mails can be read back from it; the wait
    // is passed to each click instead.
    SendCertificateTest() : form_(Services(mailer_), dialogs_, picker_) {}

    ScriptedPicker picker_;
    SendCertificatePresenter form_;
    ThreadServerWait waiting_;
};

}  // namespace

TEST_F(SendCertificateTest, EachTypedRecipientGetsAMailOfItsOwn) {
    AddAccount("first@example.test");
    AddAccount("second@example.test");
    // FormShow lists the accounts' addresses in the order they were added.
    EXPECT_EQ(form_.FormShow().addresses, (std::vector<std::string>{"first@example.test", "second@example.test"}));
    // Account index 1 is the second address, whose certificate text every mail must carry.
    const std::string text = store_->GetCertificateByEmail("second@example.test")->ToString(true);

    // The text splits at ";" with spaces dropped, and the empty piece between ";;" is skipped:
    // three recipients, one mail each.
    EXPECT_TRUE(form_.ButtonOKClick("bob@example.test; carol@example.test;;dave@example.test", 1, waiting_));

    EXPECT_EQ(mailer_.sent, (std::vector<SentCertificate>{{"second@example.test", "bob@example.test", text},
                                                          {"second@example.test", "carol@example.test", text},
                                                          {"second@example.test", "dave@example.test", text}}));
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(SendCertificateTest, NothingToSendClosesSilentlyAndAFailedMailIsShown) {
    AddAccount("first@example.test");
    form_.FormShow();
    // An empty recipient text, like an index of -1, closes the dialog (true) with no mail and no
    // message.
    EXPECT_TRUE(form_.ButtonOKClick("", 0, waiting_));
    EXPECT_TRUE(form_.ButtonOKClick("bob@example.test", -1, waiting_));  // no account selected
    EXPECT_TRUE(mailer_.sent.empty());
    EXPECT_TRUE(dialogs_.messages.empty());

    mailer_.failing = true;
    // A failing mailer raises, and the raised text is what the user sees.
    EXPECT_EQ(RaisedText([&] { form_.ButtonOKClick("bob@example.test", 0, waiting_); }), "Could not send message");
}

TEST_F(SendCertificateTest, ACancelEndsTheWaitForTheServerAndKeepsTheDialog) {
    using namespace std::chrono_literals;
    // The account's SMTP server takes the connection and never says a word.
    juvtest::MailTestServer silent(juvtest::MailTestServer::Silent());
    AddAccount("first@example.test");
    // ModifyAccount sets the silent server's port as the SMTP port of account 0 and returns 0.
    ASSERT_EQ(accounts_.ModifyAccount(Account("first@example.test", "pw", 0, "imap.example.test", 993, "localhost",
                                              silent.port(), DateTime::Now(), 0),
                                      0),
              0);
    // A real SMTP mailer with 60 s time-outs, so only the cancel can end the click within a
    // minute.
    SmtpCertificateMailer smtp(accounts_, *parameters_, *parameters_, {60s, 60s});
    SendCertificatePresenter form(Services(smtp), dialogs_, picker_);
    form.FormShow();
    auto click = std::async(std::launch::async, [&] { return form.ButtonOKClick("bob@example.test", 0, waiting_); });
    silent.WaitForClient();
    waiting_.Cancel();
    // false keeps the dialog open after the cancel, and no message is shown.
    EXPECT_FALSE(click.get());
    EXPECT_TRUE(dialogs_.messages.empty());
}

// A cancel that comes once every mail went is too late: the dialog closes, so that none goes twice.
TEST_F(SendCertificateTest, ACancelThatComesOnceTheMailsWentIsTooLate) {
    AddAccount("first@example.test");
    form_.FormShow();
    juvtest::LateCancelWait late;
    // The cancel comes once the work ended, so the click still returns true and the mail went
    // exactly once.
    EXPECT_TRUE(form_.ButtonOKClick("bob@example.test", 0, late));
    EXPECT_EQ(mailer_.sent.size(), 1u);
}

TEST_F(SendCertificateTest, ContactsComeFromThunderbirdAndAccumulateWithinAShow) {
    AddAccount("first@example.test");
    mailtest::ThunderbirdHome home;
    home.SetMailHandler("thunderbird.desktop");
    std::string mork;
    // 24 header lines come before the three entries of the address book written below.
    for (int i = 0; i < 24; ++i) mork += "// header line\n";
    mork += "(A=ann@example.test)\n(B=ben@example.test)\n(C=cy@example.test)\n";
    home.WriteProfileFile("abook.mab", mork);
    form_.FormShow();

    picker_.picks = {"ann@example.test", "cy@example.test"};
    // The offer order is cy, ben, ann; the result keeps that order, each address ended by ";".
    EXPECT_EQ(form_.Button1Click(), "cy@example.test;ann@example.test;");
    picker_.picks = {"ben@example.test"};
    // A second pick within the same show is appended to the first.
    EXPECT_EQ(form_.Button1Click(), "cy@example.test;ann@example.test;ben@example.test;");
    ASSERT_EQ(picker_.offered.size(), 2u);
    EXPECT_EQ(picker_.offered[0],
              (std::vector<std::string>{"cy@example.test", "ben@example.test", "ann@example.test"}));

    form_.FormShow();  // a new show starts again
    // The new show starts empty, and picks still hold only ben.
    EXPECT_EQ(form_.Button1Click(), "ben@example.test;");

    // An address book that cannot be read: Thunderbird holds it.
    std::filesystem::remove(home.ProfileFile("abook.mab"));
    std::filesystem::create_directories(home.ProfileFile("abook.mab"));
    // A directory at the address book's path cannot be read. That click shows the error and offers
    // nothing, so offers stay at 3: two from the first show and one from the second.
    EXPECT_EQ(RaisedText([&] { form_.Button1Click(); }), "To access to contacts list, Thunderbird should be closed");
    EXPECT_EQ(picker_.offered.size(), 3u);
}

TEST_F(SendCertificateTest, AnotherMailProgramOffersNoContacts) {
    mailtest::ThunderbirdHome home;
    home.SetMailHandler("org.gnome.Evolution.desktop");
    form_.FormShow();
    // With another mail handler, nothing is offered and the click returns no text.
    EXPECT_EQ(form_.Button1Click(), std::nullopt);
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{"JUV supports only Outlook or Thunderbird contacts"});
    EXPECT_TRUE(picker_.offered.empty());
}

TEST(ContactsPicker, ASearchKeepsTheEntriesThatContainItCaseSensitively) {
    const std::vector<std::string> contacts = {"ann@example.test", "Ben@example.test", "ben@other.test"};
    EXPECT_EQ(MatchingContacts(contacts, ""), contacts);
    EXPECT_EQ(MatchingContacts(contacts, "ben"), std::vector<std::string>{"ben@other.test"});
    EXPECT_EQ(MatchingContacts(contacts, "example"),
              (std::vector<std::string>{"ann@example.test", "Ben@example.test"}));
    EXPECT_TRUE(MatchingContacts(contacts, "zed").empty());
}

}  // namespace JUV_TEST_FILE
