// Stores that an older version made: the queue's table without the sending columns, the inbox's rows
// without a key.
#include <gtest/gtest.h>

#include "EmailStoreFixture.h"

namespace JUV_TEST_FILE {

using namespace mailstoretest;

namespace {

// The ids of the inbox's rows without a key.
std::string KeylessRows(const std::string& database) {
    // sqlite3 prints one id per line, so "1\n" means that only row 1 still lacks a digest.
    return juvtest::RunSqlite3(database, "SELECT id FROM inbox WHERE digest IS NULL ORDER BY id;");
}

}  // namespace

// A store that an older version made, its rows without a key and their files in the shared folder, reads
// as before; a mail met again takes its key and a folder of its own, and no forgery takes its place.
TEST_F(InboxTest, AStoreOfTheOlderFormIsReadAndCarriedOver) {
    const MimeMessage kept = SimpleMail(kAlice, kBob, At(0)), met = SimpleMail(kCarol, kBob, At(1));
    fs::create_directories(StoreFolder());
    std::string rows;
    // Each row is written by hand: a NULL id lets sqlite number them 1 and 2, the address and file
    // lists end in ';', and both mails' files go straight into the shared folder.
    for (const MimeMessage* message : {&kept, &met}) {
        rows += "INSERT INTO inbox VALUES(NULL, '" + message->from.address + "', '" + kBob + ";', '', '', '" +
                message->parts[1].fileName + ";', '" + message->subject + "', '" + message->parts[0].fileName + "', '" +
                DateTime::FromTimePoint(*message->date).Format(kCompactDateForm) + "');";
        for (const MimePart& part : message->parts) juvtest::WriteFile(StoreFolder() + part.fileName, part.data);
    }
    Sql(Schema("inbox") + rows);
    // This snapshot is taken before the store is opened, so the comparison below shows that
    // opening brings the schema up to the current one without touching a row.
    const nlohmann::json before = Rows();

    auto store = OpenStore();
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(juvtest::RunSqlite3(DatabasePath(), ".schema"), SchemaOf(StoreKind::Inbox, "inbox"));
    EXPECT_EQ(Rows(), before);
    ASSERT_EQ(store->Count(kBob), 2);
    // The first loaded row, kept, has no key yet, so its folder is still the shared one.
    const auto old = store->Load(0, kBob, kSalt);
    EXPECT_EQ(old->GetRowId(), std::optional<int64_t>(1));
    EXPECT_EQ(store->GetFolder(*old), StoreFolder());
    EXPECT_EQ(Files(), FilesOf({kept, met}));

    // The forgery differs from met only in its attachment's bytes and is inserted first; it must
    // get a row of its own (3) instead of being matched to row 2.
    MimeMessage forgery = met;
    forgery.parts[1].data = juvtest::AsBytes("forged file");
    store->Insert(forgery);
    store->Insert(met);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Rows().at(1), before.at(1)) << "the row met again keeps its place and texts";
    // Inserting met again gave row 2 its digest, so only kept is still keyless.
    EXPECT_EQ(KeylessRows(DatabasePath()), "1\n");
    const std::string metFolder = store->GetFolder(*store->LoadRow(2, kBob, kSalt));
    EXPECT_NE(metFolder, StoreFolder());
    for (const MimePart& part : met.parts) {
        EXPECT_EQ(juvtest::ReadFile(metFolder + part.fileName), part.data);
        EXPECT_FALSE(fs::exists(StoreFolder() + part.fileName)) << "moved";
    }
    EXPECT_EQ(store->FindReceived(met), std::optional<int64_t>(2));

    // Deleting a keyless row also removes its files from the shared folder; met and forgery stay,
    // so the count is still 2.
    store->Delete(*old);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(store->Count(kBob), 2);
    for (const MimePart& part : kept.parts) EXPECT_FALSE(fs::exists(StoreFolder() + part.fileName));
    EXPECT_EQ(Files(), FilesOf({met, forgery}));
}

TEST_F(QueueTest, AQueueMadeBeforeTheSendingColumnsGetsThemAndEachMailAMessageIdOfItsOwn) {
    const std::string stamp = At(0).Format(kCompactDateForm), next = At(1).Format(kCompactDateForm);
    fs::create_directories(StoreFolder());
    // The old table has no stage or messageId column. Row 1 has one attachment and row 2 has none.
    Sql("CREATE TABLE later(id INTEGER PRIMARY KEY, fromAddress TEXT NOT NULL, toAddress TEXT NOT NULL, ccAddress "
        "TEXT, cciAddress TEXT, attachmentfile TEXT, subject TEXT, body TEXT, date TEXT NOT NULL);"
        "INSERT INTO later VALUES(NULL, 'alice@example.org', 'bob@example.org;', '', '', '" +
        StoreFolder() + PartName(stamp, 0) + ";', 'first', '" + StoreFolder() + BodyName(stamp) + "', '" + stamp +
        "');"
        "INSERT INTO later VALUES(NULL, 'carol@example.net', 'bob@example.org;', '', '', '', 'second', '" +
        StoreFolder() + BodyName(next) + "', '" + next + "');");
    // Only the old columns are read here, so each upgraded row minus its two new fields can be
    // compared with this.
    const nlohmann::json before = RowsOf(kColumns);

    auto queue = OpenStore();
    ASSERT_EQ(queue->GetError(), 0);
    EXPECT_EQ(juvtest::RunSqlite3(DatabasePath(), ".schema"), SchemaOf(StoreKind::Later, "later"));
    const nlohmann::json after = Rows();
    ASSERT_EQ(after.size(), before.size());
    std::set<std::string> ids;
    for (size_t i = 0; i < after.size(); ++i) {
        nlohmann::json row = after[i];
        EXPECT_EQ(row["stage"], 0);
        ids.insert(row.value("messageId", ""));
        row.erase("stage");
        row.erase("messageId");
        EXPECT_EQ(row, before[i]) << "the old columns as they were";
    }
    // Two distinct ids, each in its sender's domain, show that ids are made per mail and not
    // shared.
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_TRUE(after[0].value("messageId", "").ends_with("@example.org")) << after[0];
    EXPECT_TRUE(after[1].value("messageId", "").ends_with("@example.net")) << after[1];

    // The loaded mail lists its body file first, then the attachment column's file.
    EXPECT_EQ(queue->Load(0)->GetAttachments(),
              (std::vector<std::string>{StoreFolder() + BodyName(stamp), StoreFolder() + PartName(stamp, 0)}));
    // Reopening must leave the rows as they are, so the message ids are not made a second time.
    queue = OpenStore();
    EXPECT_EQ(Rows(), after) << "made once";
    EXPECT_EQ(queue->GetSending(*queue->Load(1)).messageId, after[1].value("messageId", ""));
    EXPECT_EQ(queue->GetError(), 0);
}

}  // namespace JUV_TEST_FILE
