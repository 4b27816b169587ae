// The search dialog's handlers against the real Dovecot of tests/peers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>

#include "SearchPeerFixture.h"
#include "UiFakes.h"
#include "mail/AccountManagement.h"
#include "mail/FolderWatch.h"
#include "mail/HostileImap.h"
#include "platform/Exception.h"
#include "platform/PrivateTemp.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "support/AuthorityPeer.h"
#include "support/RaisedText.h"
#include "ui/presenters/ThreadServerWait.h"

namespace JUV_TEST_FILE {

using namespace mailtest;
using namespace std::chrono_literals;

namespace {

const std::string kPaperClip = "\xF0\x9F\x93\x8E";

// Fixture that drives one SearchFormPresenter against the peers' server, with scripted dialogs and
// a ThreadServerWait. The presenter reads its search text through the lambda on each search, so a
// test sets searchText_ before clicking.
class SearchTest : public searchtest::SearchPeerTest {
protected:
    // presenter_ is declared after dialogs_, searchText_ and waiting_, so those are built before
    // it takes them; declaring it above them would hand it members not yet constructed.
    SearchTest() : presenter_(Services(dialogs_), waiting_, [this] { return searchText_; }) {}

    // A plain text mail from bob, not a program mail, used as filler around the program mails a
    // search examines.
    MimeMessage OtherMail(const std::string& to, const std::string& subject) {
        MimeMessage message;
        message.from = {"Bob", peers_.bob};
        message.to = {{"", to}};
        message.subject = subject;
        message.text = "Hello\r\n";
        return message;
    }
    // A program mail whose body container is not one.
    MimeMessage BrokenProgramMail(const std::string& to) {
        // Starts from a program-mail subject tag and drops the text, so the only body is the
        // attachment built below.
        MimeMessage message = OtherMail(to, SubjectTag(0, DateTime::Now()));
        message.text.reset();
        MimePart part;
        // The name has the shape of a program attachment, dated now, but its data is plain text.
        // The mail is therefore examined but its body cannot be opened; the paging test counts it
        // among the mails examined and expects a log line from it.
        part.fileName = "__juv__0123456789ABCDEF01234567" + DateTime::Now().Format("DDMMYYYYhhmmss") + ".txt.jvf";
        part.data = juvtest::AsBytes("not a container");
        message.parts.push_back(part);
        return message;
    }

    // Subjects of the current result rows, in the order the presenter lists them.
    std::vector<std::string> Subjects() const {
        std::vector<std::string> subjects;
        for (const SearchResultRow& row : presenter_.results) subjects.push_back(row.subject);
        return subjects;
    }
    // FormShow fills the sender, recipient and mailbox lists that a search reads, so it runs
    // before the click.
    void ShowAndSearch(const std::string& text) {
        searchText_ = text;
        presenter_.FormShow();
        presenter_.ButtonSearchClick();
    }

    juvtest::ScriptedDialogs dialogs_;
    std::string searchText_;
    ThreadServerWait waiting_;
    SearchFormPresenter presenter_;
};

TEST_F(SearchTest, FilterFoldsOnlyAsciiCapitalsAndNeedsACheckedSenderAndRecipient) {
    presenter_.checkedSenders = {"alice@example.test"};
    presenter_.checkedRecipients = {"bob@example.test"};
    struct Case {
        std::string from;
        std::vector<std::string> to;
        std::string subject;
        std::vector<std::string> body;
        std::string text;
        bool matches;
    };
    // Each case is checked against sender alice and recipient bob. ASCII capitals fold but É does
    // not, and body lines are matched joined by "; ". An empty text matches nothing, one checked
    // recipient among several is enough, and addresses compare with their case.
    const Case cases[] = {
        {"alice@example.test", {"bob@example.test"}, "Rapport ANNUEL", {}, "annuel", true},
        {"alice@example.test", {"bob@example.test"}, "x", {"first", "Second LINE"}, "second line", true},
        {"alice@example.test", {"bob@example.test"}, "x", {"first", "second"}, "first; second", true},
        {"alice@example.test", {"bob@example.test"}, "ÉTÉ", {}, "été", false},
        {"alice@example.test", {"bob@example.test"}, "été", {}, "été", true},
        {"alice@example.test", {"bob@example.test"}, "Subject", {"body"}, "", false},
        {"alice@example.test", {}, "Subject", {}, "subject", false},
        {"alice@example.test", {"carol@example.test", "bob@example.test"}, "Subject", {}, "subject", true},
        {"Alice@example.test", {"bob@example.test"}, "Subject", {}, "subject", false},
        {"alice@example.test", {"Bob@example.test"}, "Subject", {}, "subject", false},
    };
    for (const Case& c : cases) {
        // A fresh mail per case, so no field carries over from the case before.
        TEmail mail = NewMail();
        mail.SetFrom(c.from);
        mail.SetTo(c.to);
        mail.SetSubject(c.subject);
        mail.SetBody(c.body);
        EXPECT_EQ(presenter_.MatchesFilters(mail, c.text), c.matches) << c.subject << " / " << c.text;
    }
}

TEST_F(SearchTest, MailboxRowSplitsAtTheFirstSlash) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"a@x.test/INBOX", "a@x.test", "INBOX"},
        {"a@x.test/Envoyés/b", "a@x.test", "Envoyés/b"},
        {"no slash", "", "no slash"},
    };
    // Only the first slash splits, so "Envoyés/b" stays whole; a row with no slash has an empty
    // account and is all name.
    for (const auto& [row, account, name] : cases) {
        EXPECT_EQ(SearchFormPresenter::MailboxAccountPart(row), account) << row;
        EXPECT_EQ(SearchFormPresenter::MailboxNamePart(row), name) << row;
    }
}

// 25 messages, 12 of them program mails (one that does not decrypt): pages count program mails
// examined, "+" follows the folder's whole count, and no flag changes on the server.
TEST_F(SearchTest, PagesCountProgramMailsExaminedAndLeaveEveryFlagAsItWas) {
    AddAccount(peers_.alice);
    int program = 0, other = 0;
    // Program mails take the even i from 0 to 22, which makes 12 of them, and the sixth, at i =
    // 10, is the broken one. The 12 odd i and i = 24 give the 13 others. Flags vary on both kinds,
    // so the final comparison covers flagged and seen mails too.
    for (int i = 0; i < 25; ++i) {
        const bool isProgram = i % 2 == 0 && program < 12;
        if (!isProgram) {
            const std::string flags = other % 3 == 0 ? "\\Seen" : "";
            Append(peers_.alice, OtherMail(peers_.alice, "[juv_ lower-case tag " + std::to_string(other)), flags);
            ++other;
        } else if (program == 5) {
            Append(peers_.alice, BrokenProgramMail(peers_.alice));
            ++program;
        } else {
            const std::string flags = program % 2 == 0 ? "\\Seen \\Flagged" : "";
            AppendProgramMail(peers_.alice, peers_.bob, "report " + std::to_string(program), 0, flags);
            ++program;
        }
    }
    // Flags of every mail before the search; they are compared at the end, so neither searching
    // nor showing may set \Seen or clear a flag.
    const nlohmann::json before = Flags(peers_.alice);
    const size_t logMark = LogMark();

    searchText_ = "REPORT";
    presenter_.FormShow();
    presenter_.mailboxes[1].checked = false;  // "+" follows the last mailbox searched: INBOX here
    presenter_.ButtonSearchClick();
    // Newest first: program mails 11 down to 2 are examined, the broken one (5) among them.
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"report 11", "report 10", "report 9", "report 8", "report 7",
                                                    "report 6", "report 4", "report 3", "report 2"}));
    // Ten program mails examined (11 down to 2) make the first page, and the broken one yields no
    // row, hence nine rows.
    EXPECT_TRUE(presenter_.moreEnabled);
    EXPECT_FALSE(presenter_.lessEnabled);
    // The broken mail's unopened body leaves a log line instead of stopping the search.
    EXPECT_FALSE(LogFrom(logMark).empty());

    // The second page examines the two program mails left, report 1 and report 0.
    presenter_.ButtonMoreClick();
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"report 1", "report 0"}));
    EXPECT_TRUE(presenter_.moreEnabled);  // 25 - 10 > 10
    EXPECT_TRUE(presenter_.lessEnabled);

    // At offset 20 no program mail is left, and 25 - 20 = 5 is not above 10, so "+" turns off.
    presenter_.ButtonMoreClick();
    EXPECT_TRUE(Subjects().empty());
    EXPECT_FALSE(presenter_.moreEnabled);

    // Two steps back from offset 20 return to the first page and its nine rows.
    presenter_.ButtonLessClick();
    presenter_.ButtonLessClick();
    EXPECT_EQ(Subjects().size(), 9u);
    EXPECT_EQ(presenter_.pageOffset, 0);
    presenter_.ButtonLessClick();  // nothing at the first page
    EXPECT_EQ(Subjects().size(), 9u);

    // Row 0 is report 11; the shown recipient list ends each address with "; ".
    presenter_.ListViewSearchClick(0);
    ASSERT_TRUE(presenter_.shown);
    EXPECT_EQ(presenter_.shown->object, "Object: report 11");
    EXPECT_EQ(presenter_.shown->from, "From: " + peers_.bob);
    EXPECT_EQ(presenter_.shown->to, "To: " + peers_.alice + "; ");
    EXPECT_EQ(presenter_.shown->body, (std::vector<std::string>{"The text of report 11"}));
    EXPECT_TRUE(presenter_.shown->date.starts_with("Received on "));

    EXPECT_EQ(Flags(peers_.alice), before);
}

// Searched and shown, a body is opened in the private temporary folder only, never in the Parameters
// folder, where a run killed meanwhile would leave it plain.
TEST_F(SearchTest, BodiesAreDecryptedInThePrivateFolderOnly) {
    // The watches start before the search, so every file that the search and the show make falls
    // under them.
    AddAccount(peers_.alice);
    AppendProgramMail(peers_.alice, peers_.bob, "private");
    FolderWatch parameters(parameters_->GetParametersDir());
    FolderWatch bodies(PrivateTempFolder("bodies"));
    ShowAndSearch("private");
    EXPECT_EQ(Subjects(), std::vector<std::string>{"private"});
    presenter_.ListViewSearchClick(0);
    ASSERT_TRUE(presenter_.shown);
    EXPECT_EQ(presenter_.shown->body, std::vector<std::string>{"The text of private"});
    // Nothing with the prefix may appear in the Parameters folder, while the private "bodies"
    // folder must get at least one such file.
    EXPECT_EQ(parameters.Made("__juv__"), std::vector<std::string>{});
    EXPECT_FALSE(bodies.Made("__juv__").empty());
}

// A search again, or the dialog shown again for another search, starts with no mail shown: the one
// shown belonged to the search before.
TEST_F(SearchTest, ANewSearchStartsWithAnEmptyPreview) {
    AddAccount(peers_.alice);
    AppendProgramMail(peers_.alice, peers_.bob, "earlier");
    AppendProgramMail(peers_.alice, peers_.bob, "later");
    // Two ways to start over, each run on the same presenter after a row of an "earlier" search
    // was shown.
    const struct {
        const char* name;
        std::function<void()> start;
    } cases[] = {
        {"searched again", [&] { presenter_.ButtonSearchClick(); }},
        {"shown again", [&] { presenter_.FormShow(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowAndSearch("earlier");
        presenter_.ListViewSearchClick(0);
        ASSERT_TRUE(presenter_.shown);
        // With the new text the next search would list "later" rather than the row shown, yet the
        // preview must already be empty right after the start.
        searchText_ = "later";
        c.start();
        EXPECT_FALSE(presenter_.shown);
    }
}

// Three program mails declared as 1 byte; the server sends 33, 33 and 65 MB. A fetch keeps what its byte
// budget (64 MB) holds, whatever the server declared: the mail it leaves out comes in the next fetch, and
// the one larger than the budget is logged and not searched.
TEST_F(SearchTest, APageIsFetchedWithinTheByteBudgetWhateverSizesTheServerDeclares) {
    // Every declared size understates the body sent: 33 MiB, 33 MiB and 65 MiB, where 33u << 20 is
    // 34,603,008 bytes.
    const UnderstatedMails juv = Understated({{1u, 33u << 20}, {2u, 33u << 20}, {3u, 65u << 20}});
    juvtest::MailTestServer server(HostileImap({{"JUV", juv.declared}}, juv.bodies));
    // Points JUV_CA_FILE at the test certificates' CA file, so the TLS connection to the test
    // server can be made.
    juvtest::ScopedEnvironment trust({{"JUV_CA_FILE", juvtest::TestCertificates::Get().caFile}});
    AddPeerAccount("eve@example.test", "secret", server.port());
    const size_t mark = LogMark();

    ShowAndSearch("x");
    EXPECT_TRUE(Subjects().empty());
    // In the "1:3" fetch, mail 1 fits the 64 MiB budget. Mail 2 would take it to 66 MiB, so it
    // waits for the single "2" fetch, and mail 3 alone is larger than the budget.
    EXPECT_EQ(SetsOf(server.Received(), "UID FETCH"), (std::vector<std::string>{"1:*", "1:*", "1:3", "2"}));
    const auto logged = LogFrom(mark);
    // The logged limit is 64 MiB plus 64 KiB: 67,108,864 + 65,536 = 67,174,400 bytes, below mail
    // 3's 68,157,440. A count of 1 shows that mail is logged once.
    EXPECT_EQ(
        std::count(logged.begin(), logged.end(),
                   "Mail 3 of JUV: more than " + std::to_string((64u << 20) + (64u << 10)) + " bytes, not searched"),
        1);
}

// alice's server takes the connection and never answers: only the user's cancel ends a search or a page,
// which then lists nothing and keeps the page it was on; the next search answers as ever.
TEST_F(SearchTest, ACancelledSearchListsNothingAndLeavesTheDialogUsable) {
    AddAccount(peers_.alice);
    // Eleven mails give a first page of ten with "+" on, leaving one for More to reach once the
    // server is back.
    for (int i = 0; i < 11; ++i) AppendProgramMail(peers_.alice, peers_.bob, "report " + std::to_string(i));
    searchText_ = "report";
    presenter_.FormShow();
    presenter_.mailboxes[1].checked = false;  // "+" follows the last mailbox searched: INBOX here
    presenter_.ButtonSearchClick();
    ASSERT_EQ(Subjects().size(), 10u);
    ASSERT_TRUE(presenter_.moreEnabled);
    juvtest::MailTestServer silent(juvtest::MailTestServer::Silent());
    // A reference to the stored account, so the port changes below apply to the account the
    // presenter uses.
    Account& alice = *accounts_.GetAccount(accounts_.FindAccount(peers_.alice));
    const int32_t imapPort = alice.GetIMAPPort();
    alice.SetIMAPPort(silent.port());
    const struct {
        const char* name;
        void (SearchFormPresenter::*click)();
    } cases[] = {{"search", &SearchFormPresenter::ButtonSearchClick}, {"more", &SearchFormPresenter::ButtonMoreClick}};
    int clients = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The click runs on its own thread because it blocks on the silent server; RaisedText
        // gives "" when nothing was raised.
        auto click = std::async(std::launch::async,
                                [&] { return juvtest::RaisedText([&] { (presenter_.*c.click)(); }); });
        // Each click opens one more connection, so the count waited for grows by one per case and
        // the cancel comes only once this click is connected.
        silent.WaitForClient(++clients);
        waiting_.Cancel();
        EXPECT_EQ(click.get(), "");
        EXPECT_TRUE(presenter_.results.empty());
        // The cancelled click keeps page offset 0 and leaves "+" on and "-" off.
        EXPECT_EQ(presenter_.pageOffset, 0);
        EXPECT_TRUE(presenter_.moreEnabled);
        EXPECT_FALSE(presenter_.lessEnabled);
        EXPECT_TRUE(dialogs_.messages.empty());
    }

    alice.SetIMAPPort(imapPort);
    // With the port back, More goes from the kept offset 0 to 10, where report 0, the eleventh
    // mail, is alone.
    presenter_.ButtonMoreClick();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"report 0"});
    EXPECT_EQ(presenter_.pageOffset, 10);
}

TEST_F(SearchTest, EmptyBoxListsNothingAndDeletedMailsStillFillTheChecks) {
    AddAccount(peers_.alice);
    AddAccount(peers_.bob);  // without "JUV": an empty account
    Person("dave@example.test");
    AppendProgramMail(peers_.alice, peers_.bob, "kept");
    // dave sends this mail; it is flagged \Deleted, yet it still puts dave in the sender list.
    AppendProgramMail(peers_.alice, "dave@example.test", "gone", 0, "\\Deleted");

    ShowAndSearch("");
    EXPECT_TRUE(presenter_.results.empty());
    // With no row, a click on the list without an index shows "No messages".
    presenter_.ListViewSearchClick(std::nullopt);
    EXPECT_EQ(dialogs_.messages, (std::vector<std::string>{"No messages"}));

    std::vector<std::string> senders, recipients, mailboxes;
    for (const auto& row : presenter_.senders) senders.push_back(row.caption);
    for (const auto& row : presenter_.recipients) recipients.push_back(row.caption);
    for (const auto& row : presenter_.mailboxes) mailboxes.push_back(row.caption);
    // dave comes only from the deleted mail.
    EXPECT_EQ(senders, (std::vector<std::string>{"dave@example.test", peers_.bob, peers_.alice}));
    EXPECT_EQ(recipients, (std::vector<std::string>{peers_.alice}));
    // Each account gives an INBOX and a Sent row, bob's too, though it has no "JUV" folder.
    EXPECT_EQ(mailboxes, (std::vector<std::string>{peers_.alice + "/INBOX", peers_.alice + "/Sent",
                                                   peers_.bob + "/INBOX", peers_.bob + "/Sent"}));

    searchText_ = "KEPT";
    presenter_.ButtonSearchClick();
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"kept"}));  // the deleted one is not searched
}

TEST_F(SearchTest, TwoAccountsRowsComeInAccountOrderWithTheirMarks) {
    AddAccount(peers_.alice);
    AddAccount(peers_.bob);
    // Rows whose last argument is nonzero (2 and 1) get the clip mark; those with 0 or no argument
    // get an empty mark.
    AppendProgramMail(peers_.alice, peers_.bob, "match alice", 2);
    AppendProgramMail(peers_.bob, peers_.alice, "match bob");
    StoreSent(peers_.alice, peers_.bob, "match sent one", 1);
    StoreSent(peers_.alice, peers_.bob, "match sent none", 0);

    ShowAndSearch("match");
    // Alice's rows come before bob's, and within alice's Sent, "match sent none", stored last,
    // comes first.
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"match alice", "match sent none", "match sent one", "match bob"}));
    std::vector<std::string> marks, sources;
    for (const SearchResultRow& row : presenter_.results) marks.push_back(row.attachmentMark);
    EXPECT_EQ(marks, (std::vector<std::string>{kPaperClip, "", kPaperClip, ""}));
    EXPECT_EQ(presenter_.results[0].account, peers_.alice);
    EXPECT_EQ(presenter_.results[3].account, peers_.bob);

    // Row 2 is a Sent row, so its date reads "Sent on:" instead of "Received on ".
    presenter_.ListViewSearchClick(2);
    ASSERT_TRUE(presenter_.shown);
    EXPECT_EQ(presenter_.shown->object, "Object: match sent one");
    EXPECT_TRUE(presenter_.shown->date.starts_with("Sent on:"));

    // "JUV" made anew: the row's UIDVALIDITY no longer names a mail there.
    Peer(peers_.alice, "delete", {"JUV"});
    AppendProgramMail(peers_.alice, peers_.bob, "another");
    // The inner catch checks the text, then rethrows so that EXPECT_THROW still checks the type.
    EXPECT_THROW(
        {
            try {
                presenter_.ListViewSearchClick(0);
            } catch (const MailError& e) {
                EXPECT_EQ(std::string(e.what()), GetErrorText(kStoreNoSuchMail));
                throw;
            }
        },
        MailError);
}

}  // namespace

}  // namespace JUV_TEST_FILE
