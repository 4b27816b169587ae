// The listings of the local stores: real program mails, encrypted as the compose dialog does, stored
// and listed a page at a time.
#include <gtest/gtest.h>

#include "MailFixture.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/Email.h"
#include "mail/MailList.h"
#include "platform/DataRoot.h"
#include "platform/MimeMessage.h"
#include "platform/SqliteDatabase.h"
#include "services/Language.h"

namespace JUV_TEST_FILE {

using namespace mailtest;

namespace {

// The three addresses each become a person and an account in the fixture.
const std::string kAnn = "ann@example.org";
const std::string kBen = "ben@example.org";
const std::string kCid = "cid@example.org";

class StoreListingTest : public MailTest {
protected:
    // context_ takes references to book_ and to the three local stores, which are declared, and so
    // built, before it.
    StoreListingTest()
        : master_(Open("JUVCert")),
          accounts_(parameters_->GetParametersDir(), *master_, *parameters_),
          book_(*parameters_),
          stores_(*parameters_, *store_),
          context_{*parameters_, accounts_, *store_, book_, stores_.inbox, stores_.sent, stores_.drafts, {}, {}} {
        for (const std::string& address : {kAnn, kBen, kCid}) {
            Person(address);
            EXPECT_EQ(accounts_.AddAccount(std::make_unique<Account>(address, "secret", 0, "imap.example.org", 993,
                                                                     "smtp.example.org", 465, DateTime::Now(), 0)),
                      0);
        }
        // Every progress report is appended, so a test can compare the whole sequence of values
        // one listing gives.
        accounts_.SetOnProgress([this](AccountManagement& sender) { progress_.push_back(sender.GetProgress()); });
    }
    // The language is process-wide and one test switches to French, so it is set back to English
    // for the tests after it.
    ~StoreListingTest() override { CurrentLanguage().SetLanguage(kLanguageEnglish); }

    // A program mail as it travels, encrypted with `files` attached files; its typed subject is `text`.
    MimeMessage Mail(const std::string& from, const std::vector<std::string>& to, const std::string& text,
                     size_t files = 0) {
        TEmail mail = NewMail();
        MimeMessage message = ProgramMail(mail, {from, to, text, files});
        // The date is recorded in the list's own form under the typed subject, so a row's date can
        // be compared without formatting it again.
        dates_[text] = mail.GetDate().Format(kMailListForm);
        return message;
    }
    // The address must be one of the fixture's accounts, since IndexOf's result is used without a
    // check.
    Account& Of(const std::string& address) { return *accounts_.GetAccount(accounts_.IndexOf(address)); }
    std::vector<std::string> Subjects() const {
        std::vector<std::string> subjects;
        for (const MailListRow& row : list_.rows) subjects.push_back(row.subject);
        return subjects;
    }

    std::unique_ptr<TCertManager> master_;
    AccountManagement accounts_;
    TAddressBook book_;
    LocalStores stores_;
    MailContext context_;
    MailList list_;
    std::vector<int32_t> progress_;
    std::map<std::string, std::string> dates_;  // each mail's date in the list's form, by typed subject
};

}  // namespace

// Ann's listing holds only her twelve sent mails, not Ben's one, newest first with ten to a page,
// and the second page holds the remaining two.
TEST_F(StoreListingTest, SentMailsAreListedNewestFirstTenAPage) {
    for (int i = 0; i < 12; ++i) stores_.sent.Insert(Mail(kAnn, {kBen}, "sent " + std::to_string(i)));
    stores_.sent.Insert(Mail(kBen, {kAnn}, "ben's"));
    Account& ann = Of(kAnn);

    ASSERT_EQ(ann.ListSentMails(list_, kSalt, context_), 0);
    EXPECT_EQ(ann.GetMessageCount(), 12);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"sent 11", "sent 10", "sent 9", "sent 8", "sent 7", "sent 6",
                                                    "sent 5", "sent 4", "sent 3", "sent 2"}));
    ann.NextPage();
    progress_.clear();
    ASSERT_EQ(ann.ListSentMails(list_, kSalt, context_), 0);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"sent 1", "sent 0"}));
    // Progress moves by 100 / 10 = 10 for each row, whatever the page holds: two rows give 0, 10,
    // 20, and the end reports 100.
    EXPECT_EQ(progress_, (std::vector<int32_t>{0, 10, 20, 100})) << "a step of 100 / 10";
}

TEST_F(StoreListingTest, ARowShowsTheMailAndFindsItAgainByItsRow) {
    stores_.drafts.Insert(Mail(kAnn, {kBen, kCid}, "no file"));
    stores_.drafts.Insert(Mail(kAnn, {kBen}, "one file", 1));
    stores_.drafts.Insert(Mail(kAnn, {kBen}, "two files", 2));
    // Switching to French shows that the caption comes from the current language.
    CurrentLanguage().SetLanguage(kLanguageFrench);

    ASSERT_EQ(Of(kAnn).ListDrafts(list_, kSalt, context_), 0);
    EXPECT_EQ(list_.correspondentCaption, "A : ");
    // With three drafts the step is 100 / 3 = 33 in integer division, which gives 33, 66 and 99
    // before the closing 100.
    EXPECT_EQ(progress_, (std::vector<int32_t>{0, 33, 66, 99, 100}));
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"two files", "one file", "no file"}));
    // The loaded mail lists its attached files only: one file shows no mark.
    EXPECT_EQ(list_.rows[0].attachmentMark, kAttachmentMark);
    EXPECT_EQ(list_.rows[1].attachmentMark, "");
    EXPECT_EQ(list_.rows[2].attachmentMark, "");
    const MailListRow& row = list_.rows[2];
    // Each recipient is followed by "; ", including the last one.
    EXPECT_EQ(row.correspondent, kBen + "; " + kCid + "; ");
    EXPECT_EQ(row.date, dates_["no file"]);
    EXPECT_TRUE(row.read);
    EXPECT_EQ(row.storeSubject, "no file");
    for (size_t i = 0; i < list_.rows.size(); ++i) {
        // The rows are listed newest first, so row i is store index 2 - i, and its rowId must
        // match the loaded mail's row id, or -1 when there is none.
        const auto loaded = stores_.drafts.Load(static_cast<int32_t>(2 - i), kAnn, kSalt);
        EXPECT_EQ(list_.rows[i].rowId, loaded->GetRowId().value_or(-1)) << i;
    }
}

// Ben's inbox lists only the mails addressed to him, oldest first in store order, and the caption
// and correspondent show recipients.
TEST_F(StoreListingTest, EachAccountsInboxListsTheMailsToItInStoreOrderAndTheFirstAccountEndsTheList) {
    stores_.inbox.Insert(Mail(kCid, {kAnn}, "to ann"));
    stores_.inbox.Insert(Mail(kCid, {kBen, kAnn}, "to both"));
    stores_.inbox.Insert(Mail(kCid, {kBen}, "to ben"));

    ASSERT_EQ(Of(kBen).ListInbox(list_, kSalt, context_), 0);
    EXPECT_EQ(list_.correspondentCaption, "To: ");
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"to both", "to ben"}));
    EXPECT_EQ(list_.rows[0].correspondent, kBen + "; " + kAnn + "; ");

    // Listing all inboxes sets every account's count, but the list that remains is the first
    // account's, Ann's.
    ASSERT_EQ(accounts_.ListAllInboxes(list_, kSalt, context_), 0);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"to ann", "to both"})) << "ann is the first account";
    EXPECT_EQ(Of(kAnn).GetMessageCount(), 2);
    EXPECT_EQ(Of(kBen).GetMessageCount(), 2);
    EXPECT_EQ(Of(kCid).GetMessageCount(), 0);
}

TEST_F(StoreListingTest, AStoreFailureBecomesTheAccountsErrorAndLeavesTheList) {
    stores_.sent.Insert(Mail(kAnn, {kBen}, "kept"));
    Account& ann = Of(kAnn);
    ASSERT_EQ(ann.ListSentMails(list_, kSalt, context_), 0);
    // The table is dropped straight through the database file, behind the store, so the next
    // listing fails inside the store.
    SqliteDatabase(GetAppDataRoot() + "/JUV/SentMails/sentmails.db").Execute("DROP TABLE sentmails");

    // The listing returns the store's error code and records it as the account's last error, while
    // the rows from the earlier listing stay as they were.
    EXPECT_EQ(ann.ListSentMails(list_, kSalt, context_), stores_.sent.GetError());
    EXPECT_NE(ann.GetLastError(), 0);
    EXPECT_EQ(ann.GetLastError(), stores_.sent.GetError());
    EXPECT_EQ(Subjects(), std::vector<std::string>{"kept"});
}

}  // namespace JUV_TEST_FILE
