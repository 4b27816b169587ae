// The stored mails' part files: a folder of each mail's own whatever names its parts carry, made afresh
// and deleted only there, settled after a killed run; the sent mail's copies made for sending.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>

#include "EmailStoreFixture.h"
#include "platform/Exception.h"
#include "testing/SqliteFlushes.h"

// Every renameat2 of this test program passes here (the stores move their mails' folders with it), so
// that a test can step in just before a folder moves out of transit: another program that opens the
// store then, or a rename that fails.
namespace storepartfiles {
// Runs before such a rename; false makes it fail.
std::function<bool()> beforePlacing;
}  // namespace storepartfiles

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept {
    if (storepartfiles::beforePlacing && std::string_view(from).find("/Transit/") != std::string_view::npos &&
        !storepartfiles::beforePlacing()) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

namespace JUV_TEST_FILE {

using namespace mailstoretest;

// The inbox finds its mails by their key instead (InboxTest).
// Names come from the sender's identifier and the second: two mails of one sender in one second carry the
// same names, and are two mails all the same, each with its own files.
TYPED_TEST(EmailStoreTest, MailsOfOneSenderInOneSecond) {
    if (this->kKind == StoreKind::Inbox) return;  // found by all they hold (InboxTest)
    auto store = this->OpenStore();
    const MimeMessage first = SimpleMail(kAlice, kBob, At(0));
    MimeMessage second = first;  // the same names, another text
    second.subject = "[JUV_01_the second]";
    second.parts[0].data = juvtest::AsBytes("body of the second");
    second.parts[1].data = juvtest::AsBytes("file of the second");
    const MimeMessage other = SimpleMail(kCarol, kBob, At(0));  // another sender, same second
    for (const MimeMessage* message : std::vector<const MimeMessage*>{&first, &other, &second}) {
        store->Insert(*message);
        EXPECT_EQ(store->GetError(), 0) << message->subject;
    }
    ASSERT_EQ(this->CountOf(*store, kAlice), this->kQueue ? 3 : 2);
    const int32_t secondIndex = this->kQueue ? 2 : 1;
    const auto firstMail = this->LoadOf(*store, 0, kAlice), secondMail = this->LoadOf(*store, secondIndex, kAlice);
    EXPECT_EQ(firstMail->GetRowId(), std::optional<int64_t>(1));
    EXPECT_EQ(secondMail->GetRowId(), std::optional<int64_t>(3));
    if (this->kQueue) EXPECT_EQ(secondMail->GetSubject(), second.subject);
    for (const auto& [row, message] : std::vector<std::pair<size_t, const MimeMessage*>>{{0, &first}, {2, &second}})
        for (const MimePart& part : message->parts)
            EXPECT_EQ(juvtest::ReadFile(this->StoreFolder() + this->KeyAt(row) + "/" + part.fileName), part.data)
                << "row " << row << ": " << part.fileName;

    // Deleting one by its row leaves the other's files.
    const std::string firstKey = this->KeyAt(0), secondKey = this->KeyAt(2);
    store->Delete(*secondMail);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_FALSE(fs::exists(this->StoreFolder() + secondKey));
    EXPECT_EQ(juvtest::ReadFile(this->StoreFolder() + firstKey + "/" + first.parts[1].fileName), first.parts[1].data);
    EXPECT_EQ(this->Files(), this->FilesOf({first, other}));

    // A mail no store gave has no row: the rows of its date and sender go, another sender's stay.
    store->Insert(second);
    TEmail unsaved = this->NewMail();
    unsaved.SetFrom(kAlice);
    unsaved.SetDate(At(0));
    store->Delete(unsaved);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->Rows().size(), 1u);
    EXPECT_EQ(this->Rows().at(0)["fromAddress"], kCarol);
    EXPECT_EQ(this->Files(), this->FilesOf({other}));
}

// A run killed while a mail's folder was on its way in (no row names it yet) or out (its row still names
// it) leaves it in transit: the next open puts back the one a row names and removes the rest, once the
// table has rows to tell.
TYPED_TEST(EmailStoreTest, WhatAKilledRunLeftInTransitIsSettledByTheNextOpen) {
    auto store = this->OpenStore();
    const MimeMessage kept = SimpleMail(kAlice, kBob, At(0));
    store->Insert(kept);
    const std::string key = this->KeyAt(0);
    const std::string transit = this->StoreFolder() + "Transit/";
    fs::rename(this->StoreFolder() + key, transit + key);  // on its way out
    const std::string stray = std::string(64, 'A');        // on its way in
    fs::create_directories(transit + stray);
    juvtest::WriteFile(transit + stray + "/" + BodyName("01012024000000"), juvtest::AsBytes("a stray body"));
    juvtest::WriteFile(transit + "notes.txt", juvtest::AsBytes("not a mail's"));

    // Rows deleted behind the store's back (a table emptied) tell nothing: nothing moves.
    store.reset();
    const std::string database = this->DatabasePath();
    juvtest::RunSqlite3(database, "CREATE TABLE saved AS SELECT * FROM " + this->names_.table + "; DELETE FROM " +
                                      this->names_.table + ";");
    const auto before = juvtest::Snapshot(transit);
    store = this->OpenStore();
    EXPECT_EQ(juvtest::Snapshot(transit), before);
    store.reset();
    juvtest::RunSqlite3(database, "INSERT INTO " + this->names_.table + " SELECT * FROM saved; DROP TABLE saved;");

    store = this->OpenStore();
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->Files(), this->FilesOf({kept}));
    EXPECT_TRUE(fs::is_empty(transit));
    EXPECT_EQ(this->LoadOf(*store, 0)->GetRowId(), std::optional<int64_t>(1));
}

// An insert killed at each flush of its commit, just before and just after it (the first finds the mail's
// folder just placed, its row not yet written), then the next open: a folder stands in its place only
// where a row names it, the mail stored before keeps its files, and the mail is stored again.
TYPED_TEST(EmailStoreTest, AnInsertKilledAtAnyFlushLeavesNoFolderThatNoRowNames) {
    const std::string root = GetAppDataRoot();
    const MimeMessage earlier = SimpleMail(kAlice, kBob, At(0)), killed = SimpleMail(kAlice, kBob, At(1));
    const auto placed = [this] {
        std::set<std::string> keys;
        for (const auto& entry : fs::directory_iterator(this->StoreFolder()))
            if (IsKey(entry.path().filename().string())) keys.insert(entry.path().filename().string());
        return keys;
    };
    const auto named = [this] {
        std::set<std::string> keys;
        for (const auto& row : this->RowsOf(this->names_.folderColumn))
            keys.insert(row.value(this->names_.folderColumn, ""));
        return keys;
    };
    std::set<size_t> rowsAfterKills;
    for (int step = 0;; ++step) {
        const int flush = step / 2 + 1;
        const juvtest::FlushPoint point = step % 2 == 0 ? juvtest::FlushPoint::Before : juvtest::FlushPoint::After;
        SCOPED_TRACE("flush " + std::to_string(flush) + (step % 2 == 0 ? ", before" : ", after"));
        ASSERT_LT(step, 20) << "the insert never ended";
        // A data root of the case's own that no connection of this process holds, as a new run finds it.
        juvtest::ScopedEnvironment own({{"XDG_DATA_HOME", root + "/killed-" + std::to_string(step)}});
        this->OpenStore()->Insert(earlier);
        const bool halted = juvtest::KillAtHalt([&](const std::function<void()>& halt) {
            int flushes = 0;
            juvtest::SqliteFlushes::Start().SetWatch([&](const std::string& path, juvtest::FlushPoint when) {
                if (path.find("/" + this->names_.database) == std::string::npos) return;
                if (when == juvtest::FlushPoint::Before) ++flushes;
                if (flushes == flush && when == point) halt();
            });
            this->OpenStore()->Insert(killed);
        });
        if (!halted) break;

        auto store = this->OpenStore();
        EXPECT_EQ(store->GetError(), 0);
        rowsAfterKills.insert(this->Rows().size());
        EXPECT_EQ(placed(), named());
        EXPECT_EQ(this->Files(), this->Rows().size() == 1 ? this->FilesOf({earlier}) : this->FilesOf({earlier, killed}));
        store->Insert(killed);
        EXPECT_EQ(store->GetError(), 0);
        EXPECT_EQ(placed(), named());
        EXPECT_EQ(this->Files(), this->FilesOf({earlier, killed}));
    }
    // On a write-ahead log the commit is a flush, so a kill after it keeps the row; on a rollback journal
    // it is the journal's deletion, after the last flush.
    const bool writeAhead = this->kKind == StoreKind::Sent || this->kQueue;
    EXPECT_EQ(rowsAfterKills, (writeAhead ? std::set<size_t>{1, 2} : std::set<size_t>{1}));
}

TYPED_TEST(EmailStoreTest, PartFilesAreMadeAfreshUnderProgramNamesAndDeletedOnlyInTheFolder) {
    auto store = this->OpenStore();
    const std::string stamp = At(0).Format(kCompactDateForm);
    const MimeMessage mail = SimpleMail(kAlice, kBob, At(0));

    // Each mail's files go into a folder of its own: a file of the same name in the store's folder is
    // left alone.
    juvtest::WriteFile(this->StoreFolder() + PartName(stamp, 0), juvtest::AsBytes("another mail's file"));
    store->Insert(mail);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->Rows().size(), 1u);
    EXPECT_EQ(juvtest::ReadText(this->StoreFolder() + PartName(stamp, 0)), "another mail's file");
    fs::remove(this->StoreFolder() + PartName(stamp, 0));

    // Two parts of one name are one part when they hold the same bytes; otherwise the mail is refused,
    // and nothing of it stays.
    MimeMessage twice = SimpleMail(kCarol, kBob, At(2));
    twice.parts.push_back(twice.parts[1]);
    MimeMessage clash = twice;
    clash.parts.back().data = juvtest::AsBytes("other bytes");
    size_t mark = this->LogMark();
    EXPECT_THROW(store->Insert(clash), MailError);
    EXPECT_EQ(this->TracesFrom(mark), Lines{"Start " + std::to_string(this->names_.insert)});
    EXPECT_EQ(this->Rows().size(), 1u);
    EXPECT_EQ(this->Files(), this->FilesOf({mail}));
    store->Insert(twice);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->Files(), this->FilesOf({mail, twice}));
    TEmail twiceRow = this->NewMail();
    twiceRow.SetRowId(this->Rows().at(1)["id"].template get<int64_t>());
    store->Delete(twiceRow);
    EXPECT_EQ(this->Files(), this->FilesOf({mail}));

    // Names of another form are left out, wherever they point.
    const std::string escape = "../" + PartName(stamp, 7);
    const MimeMessage odd = Message(kCarol, {kBob}, At(1),
                                    {{escape, "x"},
                                     {this->names_.database + "-journal", "x"},
                                     {this->names_.database, "x"},
                                     {"__juv__" + kUid + stamp + ".txt", "plain"},
                                     {"notes.txt", "x"},
                                     {BodyName(At(1).Format(kCompactDateForm)), "body"}});
    mark = this->LogMark();
    store->Insert(odd);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->Rows().at(1)["body"], this->Entry(BodyName(At(1).Format(kCompactDateForm)), this->KeyAt(1)));
    EXPECT_EQ(this->Rows().at(1)["attachmentfile"], "");
    std::set<std::string> files = this->FilesOf({mail});
    files.insert(odd.parts.back().fileName);
    EXPECT_EQ(this->Files(), files);
    EXPECT_FALSE(fs::exists(this->StoreFolder() + escape));
    const auto lines = this->LogFrom(mark);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("Mail part not in the program"); }),
              5);

    // A row that another program changed to name files elsewhere, or a folder that is no key, deletes
    // none of them.
    const std::string outside = GetAppDataRoot() + "/JUV/" + PartName(stamp, 8);
    juvtest::WriteFile(outside, juvtest::AsBytes("outside"));
    const std::string elsewhere = this->kQueue ? outside : "../" + PartName(stamp, 8);
    const std::string database = this->kQueue ? this->DatabasePath() : this->names_.database;
    const std::vector<std::string> folders = {"NULL", "'..'", "'" + this->names_.database + "'"};
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i];
        SCOPED_TRACE(folder);
        store->Insert(SimpleMail(kCarol, kBob, At(10 + static_cast<int>(i))));
        const std::string id = std::to_string(this->Rows().back()["id"].template get<int64_t>());
        this->Sql("UPDATE " + this->names_.table + " SET attachmentfile = '" + elsewhere + ";" + database +
                  ";', body = '/" + PartName(stamp, 8) + "', " + this->names_.folderColumn + " = " + folder +
                  " WHERE id = " + id + ";");
        TEmail row = this->NewMail();
        row.SetRowId(std::stoll(id));
        store->Delete(row);
        EXPECT_EQ(store->GetError(), 0);
        EXPECT_TRUE(fs::exists(outside));
        EXPECT_TRUE(fs::exists(this->DatabasePath()));
    }
    EXPECT_EQ(this->Rows().size(), 2u);
}

// A mail's folder is in place before its row names it, and a failed move leaves it where it is: the
// insert raises, no row names a folder that is not there, and the next open settles the rest. So another
// program that settles the store meanwhile (the run lock keeps every other program out) costs the mail
// being stored at most, never a stored one's files.
TYPED_TEST(EmailStoreTest, AMailWhoseFolderCannotBePlacedGetsNoRow) {
    auto store = this->OpenStore();
    const MimeMessage stored = SimpleMail(kAlice, kBob, At(0));
    store->Insert(stored);
    ASSERT_EQ(store->GetError(), 0);
    std::unique_ptr<TypeParam> other;
    const struct {
        const char* what;
        std::function<bool()> step;
    } cases[] = {
        {"the rename fails", [] { return false; }},
        {"another program opens the store",
         [&] {
             storepartfiles::beforePlacing = nullptr;
             other = this->OpenStore();
             return true;
         }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        storepartfiles::beforePlacing = cases[i].step;
        const MimeMessage mail = SimpleMail(kAlice, kCarol, At(1 + static_cast<int>(i)));
        EXPECT_THROW(store->Insert(mail), MailError);
        storepartfiles::beforePlacing = nullptr;
        EXPECT_EQ(this->Rows().size(), 1u);
        for (size_t row = 0; row < this->Rows().size(); ++row)
            EXPECT_TRUE(fs::is_directory(this->StoreFolder() + this->KeyAt(row))) << "row " << row;
        store = this->OpenStore();
        EXPECT_EQ(this->Files(), this->FilesOf({stored}));
    }
}

// An insert killed once the mail's folder was in place, before its row, leaves a folder that no row
// names: the same received mail, met again at the next listing, is stored all the same.
TEST_F(InboxTest, AReceivedMailWhoseInsertWasKilledBeforeItsRowIsStoredWhenMetAgain) {
    auto store = OpenStore();
    const MimeMessage mail = SimpleMail(kAlice, kBob, At(0));
    store->Insert(mail);
    const std::string key = KeyAt(0);
    Sql("DELETE FROM inbox;");
    store = OpenStore();
    store->Insert(mail);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(KeyAt(0), key);
    EXPECT_EQ(Files(), FilesOf({mail}));
}

TEST_F(SentTest, InsertDeletesTheSendingCopiesAndReportsOneThatStays) {
    auto store = OpenStore();
    const MimeMessage sent = SimpleMail(kAlice, kBob, At(0));
    for (const MimePart& part : sent.parts) juvtest::WriteFile(Folder() + part.fileName, part.data);
    juvtest::WriteFile(Folder() + "__juv__unrelated.txt.jvf", juvtest::AsBytes("kept"));
    store->Insert(sent);
    EXPECT_EQ(store->GetError(), 0);
    for (const MimePart& part : sent.parts) EXPECT_FALSE(fs::exists(Folder() + part.fileName)) << part.fileName;
    EXPECT_TRUE(fs::exists(Folder() + "__juv__unrelated.txt.jvf"));

    // A copy that cannot be deleted leaves -12344; the mail is stored all the same.
    const MimeMessage next = SimpleMail(kAlice, kBob, At(1));
    fs::create_directories(Folder() + next.parts[0].fileName + "/inside");
    store->Insert(next);
    EXPECT_EQ(store->GetError(), kEmailCannotDelete);
    EXPECT_EQ(store->Count(kAlice), 2);
    EXPECT_EQ(store->GetError(), 0);
}

}  // namespace JUV_TEST_FILE
