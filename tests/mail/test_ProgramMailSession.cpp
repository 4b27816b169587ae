// The mail view's hold on the program mails received, against a scripted server on loopback that plays
// a hostile one: what it declares and what it sends are the test's. Opening a mail read from Dovecot is
// tested with the mail view (tests/ui).
#include "mail/ProgramMailSession.h"

#include <gtest/gtest.h>

#include "HostileImap.h"
#include "LocalMailFixture.h"
#include "mail/MailList.h"
#include "platform/Exception.h"
#include "platform/MailTestServer.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace mailtest;

namespace {

const std::string kEve = "eve@example.test";

class SessionTest : public LocalMailTest {
protected:
    SessionTest() {
        EXPECT_EQ(accounts_.AddAccount(std::make_unique<Account>(kEve, "secret", 0, "127.0.0.1", 143, "127.0.0.1", 587,
                                                                 DateTime::Now(), 0)),
                  0);
    }
    ~SessionTest() override { CurrentLanguage().SetLanguage(kLanguageEnglish); }

    // The page of "JUV" that eve's account lists from the server.
    MailList ListFrom(const juvtest::MailTestServer& server) {
        Account& eve = *accounts_.GetAccount(0);
        eve.SetIMAPPort(server.port());
        MailList list;
        EXPECT_EQ(eve.SynchronizeInbox(list, kSalt, context_), 0) << eve.GetErrorMessage();
        return list;
    }

    // Once the stores have their authority: the scripted server's CA replaces the authority's.
    juvtest::ScopedEnvironment trust_{{{"JUV_CA_FILE", juvtest::TestCertificates::Get().caFile}}};
};

}  // namespace

// A mail above the budget, whether its server says so or sends more than it declared, is listed from its
// envelope and refused when opened, in the user's language. One that declares its size is never fetched
// at all; one whose server understated it is refused from what arrives, none of it kept beyond the budget.
// A mail of the budget's size opens.
TEST_F(SessionTest, AMailAboveTheBudgetIsListedFromItsEnvelopeAndRefusedWhenOpened) {
    const MailLimits small{4u << 10, 1u << 10, 1u << 20};
    UnderstatedMails fits = Understated({{1u, small.mailBytes}});
    fits.declared[0].size = small.mailBytes;
    const struct Case {
        const char* what;
        MailLimits limits;
        UnderstatedMails mails;  // "JUV" holds mail 1 only
        bool bodyAsked;
        int32_t language;
        bool refused = true;
    } cases[] = {
        {"70 MB declared",
         {},
         {{{1, "[JUV_00_1]", 70'000'000}}, [](const auto&) { return std::string(); }},
         false,
         kLanguageEnglish},
        {"a byte over a small budget declared",
         small,
         {{{1, "[JUV_00_1]", small.mailBytes + 1}}, [](const auto&) { return std::string(); }},
         false,
         kLanguageFrench},
        {"70 MB sent, 1 byte declared", {}, Understated({{1u, 70u << 20}}), true, kLanguageEnglish},
        {"8 KB sent, 1 byte declared, a budget of 4 KB", small, Understated({{1u, 8u << 10}}), true, kLanguageFrench},
        {"4 KB declared and sent, a budget of 4 KB", small, fits, true, kLanguageEnglish, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurrentLanguage().SetLanguage(kLanguageEnglish);
        context_.limits = c.limits;
        juvtest::MailTestServer server(HostileImap({{"INBOX", {}}, {"JUV", c.mails.declared}}, c.mails.bodies));
        const MailList list = ListFrom(server);
        ASSERT_EQ(list.rows.size(), 1u);
        EXPECT_EQ(list.rows[0].subject, "[JUV_00_1]") << "listed from its envelope";

        CurrentLanguage().SetLanguage(c.language);
        ProgramMailSession session(context_);
        try {
            session.Open(list.rows[0], kSalt);
            EXPECT_FALSE(c.refused) << "opened";
        } catch (const MailError& e) {
            EXPECT_TRUE(c.refused) << e.what();
            EXPECT_EQ(e.what(), GetErrorText(kMailTooLarge));
        }
        EXPECT_EQ(session.HoldsServerMail(), !c.refused);
        EXPECT_EQ(server.Received().find("BODY.PEEK[]") != std::string::npos, c.bodyAsked);
    }
}

}  // namespace JUV_TEST_FILE
