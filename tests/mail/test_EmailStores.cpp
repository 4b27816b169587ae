// What each of the four local stores does with its rows: opening, storing, loading by index or by row
// id, deleting, failing whole on an unusable database; and the drafts' rewrite.
#include "mail/EmailStores.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "EmailStoreFixture.h"

namespace JUV_TEST_FILE {

using namespace mailstoretest;

TYPED_TEST(EmailStoreTest, OpensItsPrivateDatabaseWithThePartsTableAndSweepsPlainBodies) {
    // What a run killed while decrypting leaves, beside what the store keeps.
    const std::string stamp = At(0).Format(kCompactDateForm);
    // This is the name a plain body is decrypted to: "__juv__", the uid, then the compact stamp,
    // then ".txt". A run killed mid-decryption can leave such a file behind.
    const std::string plain = "__juv__" + kUid + stamp + ".txt";
    // This folder shares the "__juv__" prefix but must survive the sweep, as must the encrypted
    // body and an unrelated file.
    fs::create_directories(this->StoreFolder() + "__juv__folder");
    for (const std::string& name : {plain, BodyName(stamp), std::string("notes.txt")})
        juvtest::WriteFile(this->StoreFolder() + name, juvtest::AsBytes("bytes of " + name));

    auto store = this->OpenStore();
    EXPECT_EQ(store->GetError(), 0);
    // The store folder is owner-only (0700), and so is its database file (0600).
    EXPECT_EQ(juvtest::FileMode(this->StoreFolder()), 0700u);
    EXPECT_EQ(juvtest::FileMode(this->DatabasePath()), 0600u);
    EXPECT_EQ(juvtest::RunSqlite3(this->DatabasePath(), ".schema"), SchemaOf(this->kKind, this->names_.table));
    // Opening removed only the plain body file.
    EXPECT_EQ(this->Files(), (std::set<std::string>{"__juv__folder", BodyName(stamp), "notes.txt"}));

    // Reopening over an existing database keeps its row and leaves the schema as the first open
    // made it.
    store->Insert(SimpleMail(kAlice, kBob, At(1)));
    store = this->OpenStore();
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->CountOf(*store), 1);
    EXPECT_EQ(juvtest::RunSqlite3(this->DatabasePath(), ".schema"), SchemaOf(this->kKind, this->names_.table));
}

TYPED_TEST(EmailStoreTest, StoresAMailAsItTravelsAndGivesItBackByItsRow) {
    auto store = this->OpenStore();
    const DateTime date = At(0);
    const std::string stamp = date.Format(kCompactDateForm);
    // The parts are listed with the body between two attached files, so the test can check that
    // the row separates the body from the attachments whatever their order.
    MimeMessage message = Message(
        kAlice, {kBob, kCarol}, date,
        {{PartName(stamp, 0), "first file"}, {BodyName(stamp), "the body"}, {PartName(stamp, 1), "second file"}});
    message.cc = {{"", "dave@example.org"}};
    message.bcc = {{"", "erin@example.org"}, {"", "frank@example.org"}};

    // LogMark records the current end of the log, so TracesFrom returns only the lines the
    // following call wrote.
    size_t mark = this->LogMark();
    store->Insert(message);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->TracesFrom(mark),
              (Lines{"Start " + std::to_string(this->names_.insert), "End " + std::to_string(this->names_.insert)}));
    // The mail's files lie in a folder of its own, which its row names.
    const std::string key = this->KeyAt(0);
    // The mail's parts are saved in a folder named by this key, and every file entry in the row is
    // built from it.
    EXPECT_TRUE(IsKey(key)) << key;
    // Each address list is joined with ";" after every address, and bcc goes to cciAddress. The
    // body has its own column and is left out of attachmentfile. The date column 05012024090807 is
    // the compact day-month-year-hour-minute-second form of the 05/01/2024 09:08:07 shown in the
    // subject.
    nlohmann::json row = {
        {"id", 1},
        {"fromAddress", kAlice},
        {"toAddress", kBob + ";" + kCarol + ";"},
        {"ccAddress", "dave@example.org;"},
        {"cciAddress", "erin@example.org;frank@example.org;"},
        {"attachmentfile", this->Entry(PartName(stamp, 0), key) + ";" + this->Entry(PartName(stamp, 1), key) + ";"},
        {"subject", "[JUV_01_05/01/2024 09:08:07]"},
        {"body", this->Entry(BodyName(stamp), key)},
        {"date", "05012024090807"},
    };
    const nlohmann::json rows = this->Rows();
    if (this->kQueue) {
        // How far its sending went, and the Message-ID every attempt gives it.
        row["stage"] = 0;
        // The generated Message-ID cannot be predicted, so the test copies it from the stored row
        // and checks only its domain.
        row["messageId"] = rows.at(0).value("messageId", "");
        EXPECT_TRUE(row["messageId"].template get<std::string>().ends_with("@example.org")) << row["messageId"];
    }
    EXPECT_EQ(rows, nlohmann::json::array({row}));
    EXPECT_EQ(this->Files(), this->FilesOf({message}));
    // The mail's folder is 0700, and each part inside it is written byte for byte with mode 0600.
    EXPECT_EQ(juvtest::FileMode(this->StoreFolder() + key), 0700u);
    for (const MimePart& part : message.parts) {
        const std::string path = this->StoreFolder() + key + "/" + part.fileName;
        EXPECT_EQ(juvtest::ReadFile(path), part.data) << part.fileName;
        EXPECT_EQ(juvtest::FileMode(path), 0600u) << part.fileName;
    }

    EXPECT_EQ(this->CountOf(*store), 1);
    mark = this->LogMark();
    const auto mail = this->LoadOf(*store, 0);
    EXPECT_EQ(store->GetError(), 0);
    const Lines traces = this->TracesFrom(mark);
    // The test asserts first, so front() and back() below never run on an empty list. Only the
    // outer Start/End pair is fixed, and lines logged in between are not checked.
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.front(), "Start " + std::to_string(this->names_.load));
    EXPECT_EQ(traces.back(), "End " + std::to_string(this->names_.load));
    EXPECT_EQ(mail->GetRowId(), std::optional<int64_t>(1));
    EXPECT_EQ(mail->GetFrom(), kAlice);
    EXPECT_EQ(mail->GetTo(), (std::vector<std::string>{kBob, kCarol}));
    EXPECT_EQ(mail->GetCc(), std::vector<std::string>{"dave@example.org"});
    EXPECT_EQ(mail->GetCci(), (std::vector<std::string>{"erin@example.org", "frank@example.org"}));
    EXPECT_EQ(mail->GetDate(), date);
    // The queue hands the parts back still encrypted, with the body's container first and the two
    // attachments after it.
    if (this->kQueue) {
        // Still encrypted, the body's container first: ready to go out as a mail sent at once.
        EXPECT_EQ(mail->GetSubject(), "[JUV_01_05/01/2024 09:08:07]");
        EXPECT_EQ(mail->GetAttachments(),
                  (std::vector<std::string>{this->Entry(BodyName(stamp), key), this->Entry(PartName(stamp, 0), key),
                                            this->Entry(PartName(stamp, 1), key)}));
        EXPECT_EQ(mail->GetError(), 0);
    } else {
        // "the body" is no container: the decryption says so in the mail, not in the store.
        EXPECT_NE(mail->GetError(), 0);
    }
    // Loading must leave no decrypted copy of the body beside the stored files.
    EXPECT_TRUE(this->NoBodyCopies());
    EXPECT_EQ(this->Files(), this->FilesOf({message}));

    mark = this->LogMark();
    // Deleting removes the row, every part, the body container and the key folder.
    store->Delete(*mail);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->TracesFrom(mark),
              (Lines{"Start " + std::to_string(this->names_.del), "End " + std::to_string(this->names_.del)}));
    EXPECT_EQ(this->Rows(), nlohmann::json::array());
    EXPECT_EQ(this->Files(), std::set<std::string>{}) << "the body's container goes with the others";
    EXPECT_FALSE(fs::exists(this->StoreFolder() + key));
    EXPECT_EQ(this->CountOf(*store), 0);
}

TYPED_TEST(EmailStoreTest, HostileValuesAreStoredVerbatimAndChangeNothingElse) {
    const std::vector<std::string> values = {
        "\"",
        "a\"b\"c",
        "%",
        "_",
        "\\",
        "fromAddress",
        "toAddress",
        "date",
        "'; DROP TABLE " + this->names_.table + "; --",
        "\"); DELETE FROM " + this->names_.table + "; --",
        "x' OR '1'='1",
        "NULL",
    };
    auto store = this->OpenStore();
    store->Insert(SimpleMail(kAlice, kBob, At(0)));
    const nlohmann::json kept = this->Rows().at(0);

    // Each value gets its own date At(i + 1), so every insert has a distinct stamp and part
    // folder.
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& value = values[i];
        SCOPED_TRACE(value);
        MimeMessage message = SimpleMail(value, value, At(static_cast<int>(i) + 1));
        message.subject = value;
        message.cc = {{"", value}};
        store->Insert(message);
        EXPECT_EQ(store->GetError(), 0);
        const nlohmann::json row = this->Rows().back();
        // The sender and subject come back verbatim. The To and Cc lists keep the ";" added after
        // each address.
        for (const char* column : {"fromAddress", "subject"}) EXPECT_EQ(row[column], value);
        for (const char* column : {"toAddress", "ccAddress"}) EXPECT_EQ(row[column], value + ";");
        // Only the stores that filter by account can load by a sender. Counting and loading with
        // the value as the account must find exactly the one row inserted with it.
        if (!this->kQueue) {
            // Only that row is the account's: no wildcard, column or statement in the value.
            EXPECT_EQ(this->CountOf(*store, value), 1);
            const auto mail = this->LoadOf(*store, 0, value);
            EXPECT_EQ(store->GetError(), 0);
            EXPECT_EQ(mail->GetFrom(), value);
            EXPECT_EQ(mail->GetRowId(), row["id"].template get<int64_t>());
        }
    }
    EXPECT_EQ(this->Rows().size(), values.size() + 1);
    // The first row is byte-identical after all the inserts, and the schema is unchanged.
    EXPECT_EQ(this->Rows().at(0), kept);
    EXPECT_EQ(juvtest::RunSqlite3(this->DatabasePath(), ".schema"), SchemaOf(this->kKind, this->names_.table));

    // Deleting each by its row leaves the first mail and its files.
    const std::set<std::string> keptFiles = this->FilesOf({SimpleMail(kAlice, kBob, At(0))});
    for (const nlohmann::json& row : this->Rows()) {
        if (row == kept) continue;
        // A fresh mail carrying only a row id is enough to delete that row and its files.
        TEmail mail = this->NewMail();
        mail.SetRowId(row["id"].template get<int64_t>());
        store->Delete(mail);
        EXPECT_EQ(store->GetError(), 0);
    }
    EXPECT_EQ(this->Rows(), nlohmann::json::array({kept}));
    EXPECT_EQ(this->Files(), keptFiles);
}

// A row id finds its mail whatever was inserted or deleted since it was listed, and only among the
// account's rows.
TYPED_TEST(EmailStoreTest, ARowIdFindsItsMailOnlyAmongTheAccountsRows) {
    // The queue has no per-account rows, so this test runs only for the other stores.
    if constexpr (!EmailStoreTest<TypeParam>::kQueue) {
        auto store = this->OpenStore();
        store->Insert(SimpleMail(kAlice, kBob, At(0)));
        store->Insert(SimpleMail(kAlice, kBob, At(1)));
        store->Insert(SimpleMail(kCarol, "dave@example.org", At(2)));
        // The second mail's id is kept. The first mail is then deleted and another inserted, so
        // index 1 no longer points at that row, but the id still does.
        const int64_t second = *this->LoadOf(*store, 1)->GetRowId();
        store->Delete(*this->LoadOf(*store, 0));
        store->Insert(SimpleMail(kAlice, kBob, At(3)));

        const auto mail = store->LoadRow(second, this->Account(), kSalt);
        EXPECT_EQ(store->GetError(), 0);
        EXPECT_EQ(mail->GetRowId(), second);
        EXPECT_EQ(mail->GetDate(), At(1));
        // The rows are 1 and 2 for alice and 3 for carol, so second + 1 is carol's row. It must
        // not load for alice's account, and neither must 0, -1 or an unused id.
        const int64_t others = second + 1;  // carol's row, no row of the account
        for (const int64_t id : {others, int64_t{0}, int64_t{-1}, int64_t{1000}}) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(store->LoadRow(id, this->Account(), kSalt)->GetRowId().has_value());
            EXPECT_EQ(store->GetError(), kStoreNoSuchMail);
        }
    }
}

TYPED_TEST(EmailStoreTest, AnIndexWithoutAMailGivesNoMailAndABadDateFailsTheLoad) {
    auto store = this->OpenStore();
    // An empty store answers index 0 with kStoreNoSuchMail and a mail with no row id.
    auto empty = this->LoadOf(*store, 0);
    EXPECT_EQ(store->GetError(), kStoreNoSuchMail);
    EXPECT_EQ(store->GetErrorMessage(), "error: The mail is no longer in the store\n");
    EXPECT_FALSE(empty->GetRowId().has_value());

    store->Insert(SimpleMail(kAlice, kBob, At(0)));
    store->Insert(SimpleMail(kAlice, kBob, At(1)));
    // Indexes past the two mails, and a negative index, each give an empty mail and still write a
    // closed Start/End trace.
    for (const int32_t index : {2, 3, 1000, -1}) {
        SCOPED_TRACE(index);
        const size_t mark = this->LogMark();
        const auto mail = this->LoadOf(*store, index);
        EXPECT_EQ(store->GetError(), kStoreNoSuchMail);
        EXPECT_FALSE(mail->GetRowId().has_value());
        EXPECT_TRUE(mail->GetFrom().empty());
        EXPECT_TRUE(mail->GetAttachments().empty());
        EXPECT_EQ(this->TracesFrom(mark),
                  (Lines{"Start " + std::to_string(this->names_.load), "End " + std::to_string(this->names_.load)}));
    }
    if constexpr (std::is_same_v<TypeParam, TSentEmailMan>) {
        // Index 1 is the second mail, whose To list is kBob + ";". Indexes 2 and -1 have no mail
        // and give "".
        EXPECT_EQ(store->GetRecipientAddresses(1, kAlice), kBob + ";");
        EXPECT_EQ(store->GetError(), 0);
        EXPECT_EQ(store->GetRecipientAddresses(2, kAlice), "");
        EXPECT_EQ(store->GetError(), kStoreNoSuchMail);
        EXPECT_EQ(store->GetRecipientAddresses(-1, kAlice), "");
        EXPECT_EQ(store->GetError(), kStoreNoSuchMail);
    }
    if (!this->kQueue) {
        this->LoadOf(*store, 0, kCarol);
        EXPECT_EQ(store->GetError(), kStoreNoSuchMail) << "another account has no mail here";
    }

    // Another program adds a mail: the next index finds it.
    this->Sql("INSERT INTO " + this->names_.table + "(" + kColumns + ") VALUES(NULL, '" + kAlice + "', '" + kBob +
              ";', '', '', '', 'added', '', '05012024091000');");
    EXPECT_EQ(this->LoadOf(*store, 2)->GetSubject(), "added");
    EXPECT_EQ(store->GetError(), 0);

    // Dates that are not 14 digits of a date.
    for (const std::string& date : {"0501202409080", "05012024090807x", "32012024090807", "05012024250807", ""}) {
        SCOPED_TRACE(date);
        // Row id 2 is the second inserted mail, which is the one at index 1.
        this->Sql("UPDATE " + this->names_.table + " SET date = '" + date + "' WHERE id = 2;");
        const size_t mark = this->LogMark();
        const auto mail = this->LoadOf(*store, 1);
        // The load reports a query error but returns the fields read before the date: its row id
        // and sender. Its trace holds only Start.
        EXPECT_EQ(store->GetError(), kDatabaseQueryError);
        EXPECT_EQ(mail->GetRowId(), std::optional<int64_t>(2)) << "the mail as far as it was read";
        EXPECT_EQ(mail->GetFrom(), kAlice);
        EXPECT_EQ(this->TracesFrom(mark), Lines{"Start " + std::to_string(this->names_.load)});
        // The next call succeeds and its error is 0, so each operation resets the store's error.
        EXPECT_EQ(this->CountOf(*store), 3);
        EXPECT_EQ(store->GetError(), 0);
    }
}

// Near the start of an account's mails a row is read straight by its place, further on through the
// list of the account's rows: both give the same order, and both see what another program changed.
TYPED_TEST(EmailStoreTest, EveryIndexGivesItsMailInOrderNearTheStartAndFarBeyond) {
    auto store = this->OpenStore();
    // 90 mails, two in three the account's (every one in the queue).
    this->Sql("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 89) INSERT INTO " +
              this->names_.table + "(" + kColumns + ") SELECT NULL, CASE WHEN i % 3 = 0 THEN '" + kCarol + "' ELSE '" +
              kAlice + "' END, CASE WHEN i % 3 = 0 THEN 'dave@example.org;' ELSE '" + kBob +
              ";' END, '', '', '', 'mail ' || i, '', '05012024091000' FROM n;");
    Lines expected;
    for (int i = 0; i < 90; ++i)
        if (this->kQueue || i % 3 != 0) expected.push_back("mail " + std::to_string(i));
    // Loads by increasing index until the first error, which must be kStoreNoSuchMail just past
    // the last mail.
    const auto loaded = [&] {
        Lines subjects;
        for (int32_t index = 0;; ++index) {
            const auto mail = this->LoadOf(*store, index);
            if (store->GetError() != 0) break;
            subjects.push_back(mail->GetSubject());
        }
        EXPECT_EQ(store->GetError(), kStoreNoSuchMail);
        return subjects;
    };
    EXPECT_EQ(this->CountOf(*store), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(loaded(), expected);
    // Another program deletes one near the start and one far beyond, then adds one at the end.
    this->Sql("DELETE FROM " + this->names_.table + " WHERE subject IN ('mail 4', 'mail 85');");
    std::erase(expected, "mail 4");
    std::erase(expected, "mail 85");
    EXPECT_EQ(loaded(), expected);
    this->Sql("INSERT INTO " + this->names_.table + "(" + kColumns + ") VALUES(NULL, '" + kAlice + "', '" + kBob +
              ";', '', '', '', 'added', '', '05012024091000');");
    expected.push_back("added");
    // The added row must be at the new last index before the full walk checks the order again.
    EXPECT_EQ(this->LoadOf(*store, static_cast<int32_t>(expected.size()) - 1)->GetSubject(), "added");
    EXPECT_EQ(loaded(), expected);
    EXPECT_EQ(this->CountOf(*store), static_cast<int32_t>(expected.size()));
}

TYPED_TEST(EmailStoreTest, AnUnusableDatabaseFailsEveryOperationAndStaysAsItWas) {
    // construction is the error expected from opening. A foreign table opens without error (0) and
    // fails only at the queries. A garbage file fails the connection, and a file blocking the
    // folder fails on the file.
    const struct {
        const char* what;
        std::function<void()> prepare;
        int32_t construction;
    } cases[] = {
        {"a database holding another table",
         [&] {
             fs::create_directories(this->StoreFolder());
             this->Sql("CREATE TABLE other(fromAddress TEXT); INSERT INTO other VALUES('keep');");
         },
         0},
        {"a file that is not a database",
         [&] {
             fs::create_directories(this->StoreFolder());
             juvtest::WriteFile(this->DatabasePath(), juvtest::AsBytes(std::string(4096, 'x')));
         },
         kDatabaseConnectionError},
        {"a file in place of the folder",
         [&] {
             fs::create_directories(GetAppDataRoot() + "/JUV");
             // StoreFolder ends in "/", so dropping the last character names the folder itself,
             // and a plain file is written in its place.
             juvtest::WriteFile(this->StoreFolder().substr(0, this->StoreFolder().size() - 1),
                                juvtest::AsBytes("not a folder"));
         },
         kDatabaseFileError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both a leftover folder and a leftover blocking file are removed, so each case starts
        // from nothing.
        fs::remove_all(this->StoreFolder());
        fs::remove(this->StoreFolder().substr(0, this->StoreFolder().size() - 1));
        c.prepare();
        const bool folder = fs::is_directory(this->StoreFolder());
        // The database file is saved when the folder exists, or else the blocking file, to prove
        // the store changes neither.
        const std::string before = juvtest::ReadText(folder ? this->DatabasePath()
                                                            : GetAppDataRoot() + "/JUV/" + this->names_.folder);
        auto store = this->OpenStore();
        EXPECT_EQ(store->GetError(), c.construction);

        const MimeMessage mail = SimpleMail(kAlice, kBob, At(0));
        const std::vector<std::pair<const char*, std::function<void()>>> operations = {
            {"insert", [&] { store->Insert(mail); }},
            {"count", [&] { EXPECT_EQ(this->CountOf(*store), -1); }},
            {"load", [&] { EXPECT_FALSE(this->LoadOf(*store, 0)->GetRowId().has_value()); }},
            {"delete by row",
             [&] {
                 TEmail row = this->NewMail();
                 row.SetRowId(1);
                 store->Delete(row);
             }},
            {"delete by date",
             [&] {
                 // This mail has no row id but has a sender, so deleting it takes the path that
                 // matches by date and sender.
                 TEmail unsaved = this->NewMail();
                 unsaved.SetFrom(kAlice);
                 store->Delete(unsaved);
             }},
        };
        for (const auto& [name, run] : operations) {
            SCOPED_TRACE(name);
            run();
            // Every operation fails the same way, whatever the open reported.
            EXPECT_EQ(store->GetError(), kDatabaseQueryError);
            EXPECT_EQ(store->GetErrorMessage(), "error: Error in a database query!\n");
        }
        if constexpr (std::is_same_v<TypeParam, TDraftsEmailMan>) {
            TEmail previous = this->NewMail();
            previous.SetRowId(1);
            store->Update(mail, previous);
            EXPECT_EQ(store->GetError(), kDatabaseQueryError);
        }
        if constexpr (std::is_same_v<TypeParam, TSentEmailMan>) {
            EXPECT_EQ(store->GetRecipientAddresses(0, kAlice), "");
            EXPECT_EQ(store->GetError(), kDatabaseQueryError);
        }
        // The store is closed before the bytes are compared.
        store.reset();
        EXPECT_EQ(juvtest::ReadText(folder ? this->DatabasePath() : GetAppDataRoot() + "/JUV/" + this->names_.folder),
                  before);
        if (folder) EXPECT_EQ(this->Files(), std::set<std::string>{}) << "no part was saved";
    }
}

TEST_F(DraftsTest, UpdateRewritesThatDraftAloneAndDropsThePartsItReplaced) {
    auto store = OpenStore();
    const MimeMessage alices = SimpleMail(kAlice, kBob, At(0));
    // Carol's draft has the same second as alice's but another uid, so it gets its own stamp and
    // files. The update must leave it alone.
    const MimeMessage carols = SimpleMail(kCarol, kBob, At(0), kOtherUid);  // another account, same second
    store->Insert(alices);
    store->Insert(carols);
    const nlohmann::json carolsRow = Rows().at(1);
    const auto draft = store->Load(0, kAlice, kSalt);

    // Saved again a minute later with the same attached file and a new body.
    const std::string stamp = At(60).Format(kCompactDateForm);
    const std::string first = At(0).Format(kCompactDateForm);
    // The new body has a new stamp, and the attached file keeps its old name from the first save.
    const MimeMessage again = Message(kAlice, {kCarol}, At(60),
                                      {{BodyName(stamp), "new body"}, {PartName(first, 0), "file of " + first}});
    size_t mark = LogMark();
    store->Update(again, *draft);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(TracesFrom(mark), (Lines{"Start 95", "End 95"}));
    EXPECT_EQ(Rows().size(), 2u);
    // The update happens in place: the row keeps id 1, with the new recipients, body and date.
    EXPECT_EQ(Rows().at(0)["id"], 1);
    EXPECT_EQ(Rows().at(0)["toAddress"], kCarol + ";");
    EXPECT_EQ(Rows().at(0)["body"], BodyName(stamp));
    EXPECT_EQ(Rows().at(0)["date"], stamp);
    EXPECT_EQ(Rows().at(1), carolsRow);
    // The old body file is gone, the reused part stays, and carol's files are untouched.
    EXPECT_EQ(Files(), FilesOf({again, carols}));
    // The draft loaded before now keeps its parts in the new folder.
    EXPECT_TRUE(fs::exists(store->GetFolder(*draft) + BodyName(stamp)));

    // A draft deleted meanwhile: the text is saved as a new draft.
    store->Delete(*store->Load(0, kAlice, kSalt));
    const std::string later = At(120).Format(kCompactDateForm);
    const MimeMessage third = Message(kAlice, {kBob}, At(120), {{BodyName(later), "third body"}});
    store->Update(third, *draft);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows().at(1)["body"], BodyName(later));
    EXPECT_EQ(Files(), FilesOf({third, carols}));

    // Without a row id, the previous draft is found by its date and sender: Carol's stays.
    TEmail unsaved = NewMail();
    unsaved.SetFrom(kAlice);
    unsaved.SetDate(At(120));
    store->Update(alices, unsaved);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows().at(0), carolsRow);
    EXPECT_EQ(Rows().at(1)["date"], At(0).Format(kCompactDateForm));
    EXPECT_EQ(Files(), FilesOf({alices, carols}));
}

}  // namespace JUV_TEST_FILE
