/*
 * Describes each mail store kind: its names, trace numbers, row selection, folder column and
 * journal mode. It builds the table every kind shares and brings an existing table up to its
 * kind's extra columns and indexes. AddStoreColumns reads the table's columns and adds the missing
 * ones in ExtraColumns order. In the same transaction it gives old queued rows a Message-ID and
 * creates the inbox's indexes.
 */
#include "mail/StoreTables.h"

#include <set>
#include <utility>
#include <vector>

#include "platform/MimeMessage.h"
#include "platform/SqliteDatabase.h"

namespace juv {

namespace {

struct Column {
    std::string_view name, type;
};

constexpr Column kFolder = {"partsFolder", "TEXT"};
constexpr Column kMessageId = {"messageId", "TEXT"};

std::vector<Column> ExtraColumns(StoreKind kind) {
    switch (kind) {
        case StoreKind::Sent:
            return {kMessageId, kFolder};
        case StoreKind::Drafts:
            return {kFolder};
        case StoreKind::Inbox:
            return {{"digest", "TEXT"}};
        // Later breaks out to the final return, which also serves any value outside the switch.
        case StoreKind::Later:
            break;
    }
    return {{"stage", "INTEGER NOT NULL DEFAULT 0"}, kMessageId, kFolder, {"claim", "TEXT"}};
}

// Each queued row's attempts carry one Message-ID: a row made before the column gets its own.
void GiveMessageIds(SqliteDatabase& db) {
    // Every row lacking an ID is read before the first UPDATE, so no update runs while the SELECT
    // is still stepping over the table.
    std::vector<std::pair<int64_t, std::string>> missing;
    for (SqliteStatement row =
             db.Prepare("SELECT id, fromAddress FROM later WHERE messageId IS NULL OR messageId = ''");
         row.Step();)
        missing.emplace_back(row.ColumnInt(0), row.ColumnText(1));
    for (const auto& [id, from] : missing)
        db.Execute("UPDATE later SET messageId = ? WHERE id = ?;", {NewMessageId(from), id});
}

}  // namespace

// Any kind not matched by a case falls through to the Later traits at the end.
StoreTraits Traits(StoreKind kind) {
    switch (kind) {
        case StoreKind::Sent:
            return {"SentMails",  "sentmails.db",           "sentmails", 96, 98, 100, Selection::BySender,
                    kFolder.name, SqliteJournal::WriteAhead};
        case StoreKind::Drafts:
            return {"Drafts",
                    "drafts.db",
                    "drafts",
                    94,
                    97,
                    99,
                    Selection::BySender,
                    kFolder.name,
                    SqliteJournal::Rollback};
        case StoreKind::Inbox:
            return {
                "Inbox", "inbox.db", "inbox", 101, 102, 103, Selection::ByRecipient, "digest", SqliteJournal::Rollback};
        case StoreKind::Later:
            break;
    }
    return {"Later", "later.db", "later", 104, 105, 106, Selection::Every, kFolder.name, SqliteJournal::WriteAhead};
}

std::string Table(StoreKind kind) { return std::string(Traits(kind).table); }

std::string CreateTable(StoreKind kind) {
    return "CREATE TABLE " + Table(kind) +
           "(id INTEGER PRIMARY KEY, fromAddress TEXT NOT NULL, toAddress TEXT NOT NULL, ccAddress TEXT, cciAddress "
           "TEXT, attachmentfile TEXT, subject TEXT, body TEXT, date TEXT NOT NULL);";
}

bool AddStoreColumns(SqliteDatabase& db, StoreKind kind) {
    const std::string table = Table(kind);
    std::set<std::string> columns;
    // A missing table yields no rows here, so such a database is left unchanged and false is
    // returned.
    for (SqliteStatement column = db.Prepare("SELECT name FROM pragma_table_info(?)", {table}); column.Step();)
        columns.insert(column.ColumnText(0));
    if (columns.empty()) return false;
    SqliteTransaction transaction(db);
    bool added = false;
    for (const Column& column : ExtraColumns(kind)) {
        // Existing columns are skipped, so a second open adds nothing and returns false. The
        // Message-IDs and the IF NOT EXISTS indexes below are still checked on every open.
        if (columns.contains(std::string(column.name))) continue;
        db.Execute("ALTER TABLE " + table + " ADD COLUMN " + std::string(column.name) + " " + std::string(column.type) +
                   ";");
        added = true;
    }
    if (kind == StoreKind::Later) GiveMessageIds(db);
    if (kind == StoreKind::Inbox) {
        // A unique index: no two inbox rows can share a digest.
        db.Execute("CREATE UNIQUE INDEX IF NOT EXISTS inboxDigest ON inbox(digest)");
        // In "a@b;" the first ';' is at position 4, which is the length, so the row is
        // single-recipient. In "a@b;c@d;" it is at 4 of 8, so the row falls under the
        // many-recipient index.
        db.Execute("CREATE INDEX IF NOT EXISTS inboxOneRecipient ON inbox(lower(toAddress)) WHERE " +
                   std::string(kOneRecipient));
        db.Execute("CREATE INDEX IF NOT EXISTS inboxManyRecipients ON inbox(toAddress) WHERE " +
                   std::string(kManyRecipients));
    }
    // The columns, IDs and indexes all commit together.
    transaction.Commit();
    return added;
}

}  // namespace juv
