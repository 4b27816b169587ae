// What the stores keep of a sending: the sent store files a Message-ID once; the queue holds one row per
// Message-ID, with the claim of the sending at it and how far it went.
#include <gtest/gtest.h>

#include <functional>

#include "EmailStoreFixture.h"
#include "testing/SqliteFlushes.h"

namespace JUV_TEST_FILE {

using namespace mailstoretest;

// A filing tried again (a run killed between filing a mail and recording it) files nothing twice: the sent
// store knows a mail by its Message-ID.
TEST_F(SentTest, AMailIsFiledOnceByItsMessageIdHoweverOftenItsFilingIsTried) {
    auto store = OpenStore();
    MimeMessage sent = SimpleMail(kAlice, kBob, At(0));
    sent.messageId = "first.1@example.org";
    MimeMessage other = sent;  // another mail of the same second
    other.messageId = "other.2@example.org";
    other.parts[0].data = juvtest::AsBytes("another body");
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const MimePart& part : sent.parts) juvtest::WriteFile(Folder() + part.fileName, part.data);
        store->Insert(sent);
        EXPECT_EQ(store->GetError(), 0);
        for (const MimePart& part : sent.parts) EXPECT_FALSE(fs::exists(Folder() + part.fileName)) << attempt;
    }
    EXPECT_EQ(RowsOf("messageId").size(), 1u);
    EXPECT_EQ(RowsOf("messageId").at(0)["messageId"], "first.1@example.org");
    EXPECT_TRUE(store->HoldsMessageId("first.1@example.org"));
    EXPECT_FALSE(store->HoldsMessageId("other.2@example.org"));
    store->Insert(other);
    store->Insert(other);
    EXPECT_EQ(store->Count(kAlice), 2);
    // Without a Message-ID there is nothing to know it by: each filing is a mail.
    MimeMessage unknown = SimpleMail(kAlice, kBob, At(1));
    store->Insert(unknown);
    store->Insert(unknown);
    EXPECT_EQ(store->Count(kAlice), 4);
}

TEST_F(QueueTest, AMailIsQueuedOnceByItsMessageIdAndTwoMailsOfOneSecondAreTwo) {
    auto queue = OpenStore();
    MimeMessage first = SimpleMail(kAlice, kBob, At(0));
    first.messageId = "first.1@example.org";
    queue->Insert(first);
    EXPECT_EQ(queue->GetError(), 0);
    const nlohmann::json rows = Rows();
    const size_t mark = LogMark();
    queue->Insert(first);
    EXPECT_EQ(queue->GetError(), kStoreAlreadyQueued);
    EXPECT_EQ(queue->GetErrorMessage(), "error: This mail is already waiting to be sent\n");
    EXPECT_EQ(TracesFrom(mark), (Lines{"Start 104", "End 104"}));
    EXPECT_EQ(Rows(), rows);
    queue->Insert(SimpleMail(kAlice, kBob, At(0)));  // built in the same second, by another run
    EXPECT_EQ(queue->GetError(), 0);
    EXPECT_EQ(queue->Count(), 2);
    EXPECT_EQ(queue->LoadQueued("first.1@example.org")->GetRowId(), std::optional<int64_t>(1));
    EXPECT_FALSE(queue->LoadQueued("none@example.org")->GetRowId().has_value());
    EXPECT_EQ(queue->GetError(), kStoreNoSuchMail);
}

// One sending at a time holds a queued mail: another run, or this run's other sending, leaves it alone
// until the claim is given back; a killed run's claims go when the next run starts.
TEST_F(QueueTest, AQueuedMailIsClaimedByOneSendingAtATime) {
    auto queue = OpenStore();
    queue->Insert(SimpleMail(kAlice, kBob, At(0)));
    const auto mail = queue->Load(0);
    ASSERT_TRUE(juvtest::KillAtHalt(
        [&](const std::function<void()>& halt) {
            TLaterEmailMan other(*parameters_);
            if (other.Claim(*other.Load(0))) halt();
        },
        [&] {
            EXPECT_FALSE(queue->Claim(*mail));
            EXPECT_EQ(queue->GetError(), 0);
            queue->Unclaim(*mail);  // not this run's claim
            EXPECT_FALSE(queue->Claim(*mail));
        }));
    EXPECT_FALSE(queue->Claim(*mail)) << "the killed run's claim stays until a run releases it";
    queue = OpenStore();
    queue->ReleaseClaims();
    EXPECT_EQ(queue->GetError(), 0);
    EXPECT_TRUE(queue->Claim(*mail));
    EXPECT_FALSE(queue->Claim(*mail)) << "another sending of this run";
    queue->Unclaim(*mail);
    EXPECT_TRUE(queue->Claim(*mail));
    queue->Delete(*mail);
    EXPECT_FALSE(queue->Claim(*mail));
    EXPECT_EQ(queue->GetError(), 0);
}

// A mail sent at once goes into the queue already claimed by this run, in one commit: no other sending
// can take it up between its insert and its claim.
TEST_F(QueueTest, AMailSentAtOnceIsQueuedClaimedByThisRunInOneCommit) {
    juvtest::SqliteFlushes& flushes = juvtest::SqliteFlushes::Start();
    auto queue = OpenStore();
    queue->Insert(SimpleMail(kAlice, kBob, At(0)));  // the log started
    const int64_t before = flushes.Count("/later.db-wal");
    queue->InsertClaimed(SimpleMail(kAlice, kBob, At(1)));
    EXPECT_EQ(queue->GetError(), 0);
    EXPECT_EQ(flushes.Count("/later.db-wal") - before, 1);
    const auto claimed = queue->Load(1), unclaimed = queue->Load(0);
    EXPECT_FALSE(queue->Claim(*claimed));
    EXPECT_EQ(queue->GetError(), 0);
    queue->Unclaim(*claimed);
    EXPECT_TRUE(queue->Claim(*claimed)) << "the claim was this run's";
    EXPECT_TRUE(queue->Claim(*unclaimed));
}

TEST_F(QueueTest, EachMailKeepsItsMessageIdAndItsSendingStageWithItsRow) {
    auto queue = OpenStore();
    MimeMessage given = SimpleMail(kAlice, kBob, At(0));
    given.messageId = "given.1@example.org";
    for (const MimeMessage& message : {given, SimpleMail(kAlice, kBob, At(1)), SimpleMail(kAlice, kBob, At(2))}) {
        queue->Insert(message);
        ASSERT_EQ(queue->GetError(), 0);
    }
    const auto first = queue->Load(0), second = queue->Load(1), third = queue->Load(2);
    EXPECT_EQ(queue->GetSending(*first).messageId, "given.1@example.org");
    const QueuedSending made = queue->GetSending(*second);
    EXPECT_EQ(made.stage, QueueStage::Queued);
    EXPECT_NE(made.messageId, queue->GetSending(*third).messageId);

    queue->SetStage(*second, QueueStage::Sent);
    EXPECT_EQ(queue->GetError(), 0);
    queue->SetStage(*third, QueueStage::Filed);
    queue = OpenStore();
    const std::vector<std::pair<const TEmail*, QueueStage>> kept = {
        {first.get(), QueueStage::Queued}, {second.get(), QueueStage::Sent}, {third.get(), QueueStage::Filed}};
    for (const auto& [mail, stage] : kept) {
        EXPECT_EQ(queue->GetSending(*mail).stage, stage);
        EXPECT_EQ(queue->GetError(), 0);
    }
    EXPECT_EQ(queue->GetSending(*second).messageId, made.messageId);

    queue->Delete(*first);
    const TEmail unsaved = NewMail();
    for (const TEmail* gone : std::vector<const TEmail*>{first.get(), &unsaved}) {
        queue->SetStage(*gone, QueueStage::Sent);
        EXPECT_EQ(queue->GetError(), kStoreNoSuchMail);
        queue->GetSending(*gone);
        EXPECT_EQ(queue->GetError(), kStoreNoSuchMail);
    }
    for (const std::string stage : {"4", "-1"}) {
        Sql("UPDATE later SET stage = " + stage + " WHERE id = 2;");
        queue->GetSending(*second);
        EXPECT_EQ(queue->GetError(), kDatabaseQueryError) << "a stage out of the list: " << stage;
    }
}

}  // namespace JUV_TEST_FILE
