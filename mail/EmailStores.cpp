#include "mail/EmailStores.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "crypto/Codecs.h"
#include "crypto/SHA2.h"
#include "mail/Email.h"
#include "mail/LaterQueue.h"
#include "mail/MailFiles.h"
#include "mail/StorePartFiles.h"
#include "mail/StoreTables.h"
#include "pki/ContainerHeader.h"
#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "platform/MimeMessage.h"
#include "platform/Text.h"
#include "services/ErrorManagement.h"
#include "services/OperationTrace.h"
#include "services/Parameters.h"

namespace juv {

namespace {

constexpr int kTraceUpdateDraft = 95;

constexpr size_t kDateChars = 14;
// How far into an account's selection a row is read straight by its place, the selection's ids not read.
constexpr int32_t kDirectReach = 50;

constexpr std::string_view kAllColumns =
    "id, fromAddress, toAddress, ccAddress, cciAddress, attachmentfile, subject, body, date";

// LIKE reads "%" and "_" as wildcards; escaped with "\", an address matches only as itself.
std::string EscapedForLike(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\' || c == '%' || c == '_') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The account's rows, for Count and Load: the condition a row of the selection meets.
RowFilter SelectionOf(StoreKind kind, const std::string& address) {
    switch (Traits(kind).selection) {
        case Selection::BySender:
            return {"fromAddress = ?", {address}};
        case Selection::ByRecipient:
            // A whole item of the ";"-ended list: "ob@x" does not select "bob@x;".
            return {"';' || toAddress LIKE ? ESCAPE '\\'", {"%;" + EscapedForLike(address) + ";%"}};
        case Selection::Every:
            break;
    }
    return {"1", {}};
}

// How many rows SelectionOf selects. A To list of one item is matched through the index of its lower
// case, the other lists by SelectionOf's LIKE over their own index: LIKE folds the ASCII letters just
// as lower() does, so the rows are the same, and the table itself is not read.
RowFilter CountOf(StoreKind kind, const std::string& address) {
    RowFilter rows = SelectionOf(kind, address);
    const std::string table = Table(kind);
    if (Traits(kind).selection != Selection::ByRecipient)
        return {"SELECT COUNT(*) FROM " + table + " WHERE " + rows.sql, rows.values};
    rows.values.insert(rows.values.begin(), address + ";");
    return {"SELECT (SELECT COUNT(*) FROM " + table + " WHERE " + std::string(kOneRecipient) +
                " AND lower(toAddress) = lower(?)) + (SELECT COUNT(*) FROM " + table + " WHERE " +
                std::string(kManyRecipients) + " AND " + rows.sql + ")",
            rows.values};
}

// The row of that id among the account's rows: its columns, then those of the selection's values.
RowFilter SelectedRow(StoreKind kind, int64_t rowId, const std::string& address) {
    RowFilter row = SelectionOf(kind, address);
    row.sql = "id = ? AND " + row.sql;
    row.values.insert(row.values.begin(), rowId);
    return row;
}

// The columns of the first row meeting the condition, its statement stepped there; none without one.
std::optional<SqliteStatement> FirstRow(SqliteDatabase& db, StoreKind kind, std::string_view columns,
                                        const RowFilter& where) {
    SqliteStatement row = db.Prepare("SELECT " + std::string(columns) + " FROM " + Table(kind) + " WHERE " + where.sql,
                                     where.values);
    if (!row.Step()) return std::nullopt;
    return row;
}

// The mail's own row; without an id (a mail no store gave), the rows of its date and sender, but in the
// inbox, where a stranger chooses both, none.
RowFilter RowsOf(StoreKind kind, const TEmail& mail) {
    if (mail.GetRowId()) return {"id = ?", {*mail.GetRowId()}};
    if (kind == StoreKind::Inbox) return {"0", {}};
    return {"date = ? AND fromAddress = ?", {mail.GetDate().Format(kCompactDateForm), mail.GetFrom()}};
}

bool KeepsMessageId(StoreKind kind) { return kind == StoreKind::Sent || kind == StoreKind::Later; }

// The row a message becomes: the table's own columns after the id, then those kept beside them.
struct StoredRow {
    std::string from, to, cc, cci, attachments, subject, body, date;
    std::string messageId;  // the sent store's and the queue's
    std::string folder;     // the key of the mail's own folder
    SqlValue claim;         // the queue's: the claim of the run sending it, or none
    SqlValues Values() const { return {from, to, cc, cci, attachments, subject, body, date}; }
    SqlValues AllValues(StoreKind kind) const {
        SqlValues values = Values();
        if (KeepsMessageId(kind)) values.emplace_back(messageId);
        values.emplace_back(folder);
        if (kind == StoreKind::Later) values.push_back(claim);
        return values;
    }
};

std::string InsertRow(StoreKind kind) {
    const bool messageId = KeepsMessageId(kind);
    const bool claim = kind == StoreKind::Later;
    return "INSERT INTO " + Table(kind) +
           "(fromAddress, toAddress, ccAddress, cciAddress, attachmentfile, subject, body, date, " +
           (messageId ? "messageId, " : "") + std::string(Traits(kind).folderColumn) + (claim ? ", claim" : "") +
           ") VALUES(?, ?, ?, ?, ?, ?, ?, ?, " + (messageId ? "?, " : "") + (claim ? "?, " : "") + "?);";
}

std::string ListText(const std::vector<MimeAddress>& list) {
    std::string text;
    for (const MimeAddress& item : list) text += item.address + ";";
    return text;
}

DateTime ParseRowDate(const std::string& text) {
    const std::optional<DateTime> date = DateTime::Parse(text, kCompactDateForm);
    if (text.size() != kDateChars || !date) throw MailError("Not a mail date: " + PrintableText(text));
    return *date;
}

// The row of the message with the parts it keeps; the queue names them by their full paths in `folder`.
StoredRow RowOf(StoreKind kind, const MimeMessage& message, const std::vector<const MimePart*>& kept,
                const std::string& folder) {
    StoredRow row;
    row.from = message.from.address;
    row.to = ListText(message.to);
    row.cc = ListText(message.cc);
    row.cci = ListText(message.bcc);
    row.subject = message.subject;
    row.date = (message.date ? DateTime::FromTimePoint(*message.date) : DateTime()).Format(kCompactDateForm);
    for (const MimePart* part : kept) {
        const std::string entry = kind == StoreKind::Later ? folder + part->fileName : part->fileName;
        if (IsBodyContainerName(part->fileName))
            row.body = entry;
        else
            row.attachments += entry + ";";
    }
    return row;
}

// The key of a received mail: the digest of all that its row and its part files hold, each piece after
// its length. Two mails that differ in anything kept never share it, so no mail takes the row or the
// files of another, whatever its sender chose; the same mail met again, through any account, finds its
// row.
std::string ReceivedKey(const StoredRow& row, const std::vector<const MimePart*>& parts) {
    SHA256Context sha;
    const auto add = [&sha](const void* data, size_t size) {
        std::array<uint8_t, 8> length{};
        for (size_t i = 0; i < length.size(); ++i) length[i] = static_cast<uint8_t>(uint64_t{size} >> (8 * i));
        sha.Update(length.data(), length.size());
        if (size != 0) sha.Update(static_cast<const uint8_t*>(data), size);
    };
    for (const std::string* text :
         {&row.from, &row.to, &row.cc, &row.cci, &row.attachments, &row.subject, &row.body, &row.date})
        add(text->data(), text->size());
    for (const MimePart* part : parts) add(part->data.data(), part->data.size());
    std::array<uint8_t, SHA256Context::kDigestSize> digest{};
    sha.Final(digest.data());
    std::string key(2 * digest.size(), '0');
    CharToHexa(digest.data(), static_cast<uint32_t>(digest.size()), key.data());
    return key;
}

// The row without a key that an older version stored of this very mail: the same texts, its files in
// the store's folder holding the same bytes.
std::optional<int64_t> KeylessTwin(SqliteDatabase& db, const std::string& storeFolder, const StoredRow& row,
                                   const std::vector<const MimePart*>& parts) {
    SqliteStatement found = db.Prepare(
        "SELECT id FROM inbox WHERE digest IS NULL AND fromAddress = ? AND toAddress = ? AND ccAddress = ? AND "
        "cciAddress = ? AND attachmentfile = ? AND subject = ? AND body = ? AND date = ?",
        row.Values());
    while (found.Step()) {
        if (std::all_of(parts.begin(), parts.end(),
                        [&](const MimePart* part) { return HoldsBytes(storeFolder + part->fileName, part->data); }))
            return found.ColumnInt(0);
    }
    return std::nullopt;
}

// Adds the received mail's row with its key, or gives the key to its keyless twin; the entries the twin
// named in the store's folder.
std::vector<std::string> WriteReceivedRow(SqliteDatabase& db, const std::string& storeFolder, TParameters& settings,
                                          const StoredRow& row, const std::vector<const MimePart*>& parts) {
    const std::optional<int64_t> twin = KeylessTwin(db, storeFolder, row, parts);
    if (!twin) {
        db.Execute(InsertRow(StoreKind::Inbox), row.AllValues(StoreKind::Inbox));
        return {};
    }
    std::vector<std::string> twinEntries =
        FilesOfRows(db, StoreKind::Inbox, settings, {"id = ?", {*twin}}).sharedEntries;
    db.Execute("UPDATE inbox SET digest = ? WHERE id = ?", {row.folder, *twin});
    return twinEntries;
}

// Rewrites the previous draft's rows with the message; when they went meanwhile, the text is saved all
// the same, as a new draft.
void RewriteDraft(SqliteDatabase& db, const StoredRow& row, const RowFilter& previous) {
    db.Execute(
        "UPDATE drafts SET fromAddress = ?, toAddress = ?, ccAddress =  ?, cciAddress =  ?, attachmentfile = ?, "
        "subject = ?, body = ?, date = ?, partsFolder = ? WHERE " +
            previous.sql + ";",
        [&] {
            SqlValues values = row.AllValues(StoreKind::Drafts);
            values.insert(values.end(), previous.values.begin(), previous.values.end());
            return values;
        }());
    if (db.Changes() == 0) db.Execute(InsertRow(StoreKind::Drafts), row.AllValues(StoreKind::Drafts));
}

// Whether a row names the folder of that key.
bool RowNamesFolder(SqliteDatabase& db, StoreKind kind, const std::string& key) {
    return db.QueryInt(
                 "SELECT COUNT(*) FROM " + Table(kind) + " WHERE " + std::string(Traits(kind).folderColumn) + " = ?",
                 {key})
               .value_or(0) != 0;
}

// Writes the message's row: a new one, a received mail's key given to its keyless twin, or a draft's
// rows rewritten, whose folders are out of their place meanwhile. False when the statements fail, which
// then change nothing.
bool WriteRow(MailDatabase& database, StoreKind kind, const StoreFolders& folders, TParameters& settings,
              const StoredRow& row, const std::vector<const MimePart*>& kept, const TEmail* previous) {
    const std::optional<RowFilter> rewritten = previous ? std::optional(RowsOf(kind, *previous)) : std::nullopt;
    RowFiles old;
    if (rewritten && !database.Run([&](SqliteDatabase& db) { old = FilesOfRows(db, kind, settings, *rewritten); }))
        return false;
    WithdrawnFolders withdrawn(folders, old.keys);
    const bool written = database.Run([&](SqliteDatabase& db) {
        SqliteTransaction transaction(db);
        if (kind == StoreKind::Inbox)
            old.sharedEntries = WriteReceivedRow(db, folders.Root(), settings, row, kept);
        else if (rewritten)
            RewriteDraft(db, row, *rewritten);
        else
            db.Execute(InsertRow(kind), row.AllValues(kind));
        transaction.Commit();
    });
    if (!written) return false;
    withdrawn.RowsGone();
    const SharedFiles shared(kind, folders.Root());
    database.Run([&](SqliteDatabase& db) { shared.RemoveUnnamed(db, old.sharedEntries); });
    return true;
}

}  // namespace

template <StoreKind kKind>
TEmailStore<kKind>::TEmailStore(TParameters& settings, TCertManager& mailsStore) requires(kKind != StoreKind::Later)
    : TEmailStore(settings, &mailsStore) {}

template <StoreKind kKind>
TEmailStore<kKind>::TEmailStore(TParameters& settings) requires(kKind == StoreKind::Later)
    : TEmailStore(settings, nullptr) {}

template <StoreKind kKind>
TEmailStore<kKind>::TEmailStore(TParameters& settings, TCertManager* mailsStore)
    : settings_(settings),
      mailsStore_(mailsStore),
      folder_(GetAppDataRoot() + "/JUV/" + std::string(Traits(kKind).folder) + "/"),
      databasePath_(folder_ + std::string(Traits(kKind).database)),
      folders_(folder_) {
    error_ = database_.Open(folder_, databasePath_, CreateTable(kKind));
    if (error_ != 0) return;
    // Without its own columns the store still reads; its inserts then fail. The queue cannot go without.
    bool added = false;
    const bool upgraded = database_.Run([&added](SqliteDatabase& db) { added = AddStoreColumns(db, kKind); });
    if (!upgraded && kKind == StoreKind::Later) {
        error_ = kDatabaseConnectionError;
        return;
    }
    // Only the store's own file takes its journal, an older one too (the file keeps it): another
    // program's database stays as it was. One that cannot switch now keeps its rollback journal.
    if (upgraded && Traits(kKind).journal == SqliteJournal::WriteAhead)
        database_.Run([](SqliteDatabase& db) {
            if (db.QueryInt("SELECT COUNT(*) FROM pragma_table_info(?)", {Table(kKind)}).value_or(0) != 0)
                db.UseWriteAheadLog();
        });
    // A mail's folder is read with its row; a table without the column keeps its files in the folder.
    rowColumns_ = std::string(kAllColumns) + ", " + (upgraded ? std::string(Traits(kKind).folderColumn) : "NULL");
    // Only a store of an older form decrypted bodies in its folder: a current one is not listed again.
    if (added) DeletePlainBodies(folder_);
    // What a killed run left in transit; with the run's lock held, nothing else is on its way. A table
    // without rows (made anew, or emptied since) cannot tell which folders a row names: nothing moves.
    if (upgraded)
        database_.Run([this](SqliteDatabase& db) {
            if (db.QueryInt("SELECT EXISTS(SELECT 1 FROM " + Table(kKind) + ")").value_or(0) == 0) return;
            folders_.Settle([&db](const std::string& key) { return RowNamesFolder(db, kKind, key); });
        });
}

template <StoreKind kKind>
void TEmailStore<kKind>::Changed() {
    selected_.valid = false;
    loaded_ = {};
}

template <StoreKind kKind>
std::string TEmailStore<kKind>::GetErrorMessage() const {
    return GetErrorText(error_);
}

template <StoreKind kKind>
void TEmailStore<kKind>::Insert(const MimeMessage& message) {
    Save(message, Traits(kKind).insertTrace, nullptr);
}

template <StoreKind kKind>
void TEmailStore<kKind>::Update(const MimeMessage& message,
                                const TEmail& previous) requires(kKind == StoreKind::Drafts) {
    Save(message, kTraceUpdateDraft, &previous);
}

template <StoreKind kKind>
void TEmailStore<kKind>::Save(const MimeMessage& message, int traceNumber, const TEmail* previous, bool claimed) {
    OperationTrace trace(settings_, traceNumber);
    error_ = 0;
    Changed();
    const std::vector<const MimePart*> kept = KeptParts(message);
    // A received mail is found by its key; any other mail is a mail of its own, whatever it holds.
    const std::string key = kKind == StoreKind::Inbox ? ReceivedKey(RowOf(kKind, message, kept, ""), kept)
                                                      : NewMailFolderKey();
    StoredRow row = RowOf(kKind, message, kept, folders_.Placed(key));
    row.folder = key;
    if (kKind == StoreKind::Later)
        row.messageId = message.messageId.empty() ? NewMessageId(row.from) : message.messageId;
    if (kKind == StoreKind::Sent) row.messageId = message.messageId;
    if (claimed) row.claim = RunClaim();
    if (IsNew(key, row.messageId)) {
        LogLeftOut(message, kept, settings_);
        // A received mail's folder that no row names stands in its place only where an older version's
        // insert of the same mail was killed before its row, or where it could not be taken out again:
        // it is made again.
        if (kKind == StoreKind::Inbox) folders_.Withdraw(key);
        NewParts parts(folders_, key);
        SaveParts(kept, parts, settings_);
        // In its place before a row names it: a row never names a folder that is not there.
        parts.Place(settings_);
        if (!WriteRow(database_, kKind, folders_, settings_, row, kept, previous)) {
            error_ = kDatabaseQueryError;
            trace.End();
            return;
        }
        parts.Keep();
    }
    // A mail filed already is filed: its copies made for sending go all the same.
    if (kKind == StoreKind::Sent && error_ == 0 && !DeleteSendingCopies(message, settings_))
        error_ = kEmailCannotDelete;
    trace.End();
}

template <StoreKind kKind>
bool TEmailStore<kKind>::IsNew(const std::string& key, const std::string& messageId) {
    if (!database_.IsOpen()) {
        error_ = kDatabaseQueryError;
        return false;
    }
    if (kKind == StoreKind::Drafts || (kKind == StoreKind::Sent && messageId.empty())) return true;
    bool held = true;
    if (!Run([&](SqliteDatabase& db) {
            held = kKind == StoreKind::Inbox ? RowNamesFolder(db, kKind, key) : HoldsId(db, messageId);
        }))
        return false;
    // The queue must not lose one unseen; the inbox meets its mails at every listing, and a mail filed
    // once among the sent mails is filed.
    if (held && kKind == StoreKind::Later) error_ = kStoreAlreadyQueued;
    return !held;
}

template <StoreKind kKind>
bool TEmailStore<kKind>::HoldsId(SqliteDatabase& db, const std::string& messageId) const {
    return db.QueryInt("SELECT COUNT(*) FROM " + Table(kKind) + " WHERE messageId = ?", {messageId}).value_or(0) != 0;
}

template <StoreKind kKind>
bool TEmailStore<kKind>::HoldsMessageId(const std::string& messageId) requires(kKind == StoreKind::Sent) {
    error_ = 0;
    bool held = false;
    Run([&](SqliteDatabase& db) { held = HoldsId(db, messageId); });
    return held;
}

template <StoreKind kKind>
void TEmailStore<kKind>::Checkpoint() {
    database_.Run([](SqliteDatabase& db) { db.Checkpoint(); });
}

template <StoreKind kKind>
std::optional<int64_t> TEmailStore<kKind>::FindReceived(const MimeMessage& message) requires(kKind ==
                                                                                             StoreKind::Inbox) {
    const std::vector<const MimePart*> kept = KeptParts(message);
    const std::string key = ReceivedKey(RowOf(kKind, message, kept, ""), kept);
    std::optional<int64_t> id;
    database_.Run([&](SqliteDatabase& db) { id = db.QueryInt("SELECT id FROM inbox WHERE digest = ?", {key}); });
    return id;
}

template <StoreKind kKind>
void TEmailStore<kKind>::Delete(const TEmail& mail, SqliteCommit commit) {
    OperationTrace trace(settings_, Traits(kKind).deleteTrace);
    error_ = 0;
    Changed();
    const RowFilter rows = RowsOf(kKind, mail);
    RowFiles files;
    if (Run([&](SqliteDatabase& db) { files = FilesOfRows(db, kKind, settings_, rows); })) {
        WithdrawnFolders withdrawn(folders_, files.keys);
        if (Run([&](SqliteDatabase& db) {
                const CommitFlushing flushing(db, commit);
                db.Execute("DELETE FROM " + Table(kKind) + " WHERE " + rows.sql, rows.values);
            })) {
            withdrawn.RowsGone();
            if (mail.GetRowId()) unwritten_.Forget(*mail.GetRowId());
            // A file that stays is passed over: the row is gone.
            const SharedFiles shared(kKind, folder_);
            database_.Run([&](SqliteDatabase& db) { shared.RemoveUnnamed(db, files.sharedEntries); });
        }
    }
    trace.End();
}

template <StoreKind kKind>
int32_t TEmailStore<kKind>::Count(const std::string& address) requires(kKind != StoreKind::Later) {
    return CountRows(address);
}

template <StoreKind kKind>
int32_t TEmailStore<kKind>::Count() requires(kKind == StoreKind::Later) {
    return CountRows("");
}

template <StoreKind kKind>
int32_t TEmailStore<kKind>::CountRows(const std::string& address) {
    error_ = 0;
    int32_t count = -1;
    Run([&](SqliteDatabase& db) {
        const RowFilter query = CountOf(kKind, address);
        count = static_cast<int32_t>(db.QueryInt(query.sql, query.values).value_or(0));
    });
    return count;
}

template <StoreKind kKind>
const std::vector<int64_t>& TEmailStore<kKind>::SelectedIds(SqliteDatabase& db, const std::string& address) {
    if (selected_.valid && selected_.address == address) return selected_.ids;
    // The version first: a commit between the two leaves the list older than its version says, never newer.
    const int64_t version = db.QueryInt("PRAGMA data_version").value_or(0);
    const RowFilter rows = SelectionOf(kKind, address);
    SqliteStatement row = db.Prepare("SELECT id FROM " + Table(kKind) + " WHERE " + rows.sql + " ORDER BY id",
                                     rows.values);
    std::vector<int64_t> ids;
    while (row.Step()) ids.push_back(row.ColumnInt(0));
    selected_ = {true, address, version, std::move(ids)};
    return selected_.ids;
}

template <StoreKind kKind>
std::optional<SqliteStatement> TEmailStore<kKind>::RowAt(SqliteDatabase& db, int32_t index, const std::string& address,
                                                         std::string_view columns) {
    if (index < 0) return std::nullopt;
    // Near the start the row is found straight away, where a listing's first pages are.
    if (index < kDirectReach) {
        RowFilter row = SelectionOf(kKind, address);
        row.sql += " ORDER BY id LIMIT 1 OFFSET ?";
        row.values.emplace_back(int64_t{index});
        return FirstRow(db, kKind, columns, row);
    }
    return ListedRow(db, index, address, columns);
}

template <StoreKind kKind>
std::optional<SqliteStatement> TEmailStore<kKind>::ListedRow(SqliteDatabase& db, int32_t index,
                                                             const std::string& address, std::string_view columns) {
    for (;;) {
        const bool kept = selected_.valid && selected_.address == address;
        const std::vector<int64_t>& ids = SelectedIds(db, address);
        if (static_cast<size_t>(index) >= ids.size()) {
            if (!kept || db.QueryInt("PRAGMA data_version").value_or(0) == selected_.version) return std::nullopt;
        } else {
            RowFilter where = SelectedRow(kKind, ids[static_cast<size_t>(index)], address);
            // A kept list serves only while no other connection committed since it was read: checked
            // in the row's own statement, under its lock.
            if (kept) {
                where.sql += " AND (SELECT data_version FROM pragma_data_version) = ?";
                where.values.emplace_back(selected_.version);
            }
            std::optional<SqliteStatement> row = FirstRow(db, kKind, columns, where);
            if (row || !kept) return row;
        }
        selected_.valid = false;
    }
}

template <StoreKind kKind>
template <class Locate, class Read>
bool TEmailStore<kKind>::ReadRow(Locate&& locate, std::string_view columns, Read&& read) {
    bool found = false;
    const bool ran = Run([&](SqliteDatabase& db) {
        std::optional<SqliteStatement> row = locate(db, columns);
        found = row.has_value();
        if (found) read(*row);
    });
    if (ran && !found) error_ = kStoreNoSuchMail;
    return found;
}

template <StoreKind kKind>
template <class Read>
bool TEmailStore<kKind>::ReadAt(int32_t index, const std::string& address, std::string_view columns, Read&& read) {
    return ReadRow([&](SqliteDatabase& db, std::string_view wanted) { return RowAt(db, index, address, wanted); },
                   columns, read);
}

template <StoreKind kKind>
std::unique_ptr<TEmail> TEmailStore<kKind>::Load(int32_t index, const std::string& address,
                                                 const std::string& salt) requires(kKind != StoreKind::Later) {
    return LoadFound([&](SqliteDatabase& db, std::string_view columns) { return RowAt(db, index, address, columns); },
                     address, salt);
}

template <StoreKind kKind>
std::unique_ptr<TEmail> TEmailStore<kKind>::LoadRow(int64_t rowId, const std::string& address,
                                                    const std::string& salt) requires(kKind != StoreKind::Later) {
    // Never beyond the selection: a stale row id must not show, or delete, another account's mail.
    return LoadFound(
        [&](SqliteDatabase& db, std::string_view columns) {
            return FirstRow(db, kKind, columns, SelectedRow(kKind, rowId, address));
        },
        address, salt);
}

template <StoreKind kKind>
std::unique_ptr<TEmail> TEmailStore<kKind>::Load(int32_t index) requires(kKind == StoreKind::Later) {
    return LoadFound([&](SqliteDatabase& db, std::string_view columns) { return RowAt(db, index, "", columns); }, "",
                     "");
}

template <StoreKind kKind>
std::unique_ptr<TEmail> TEmailStore<kKind>::LoadQueued(const std::string& messageId) requires(kKind ==
                                                                                              StoreKind::Later) {
    return LoadFound(
        [&](SqliteDatabase& db, std::string_view columns) {
            return FirstRow(db, kKind, columns, {"messageId = ? ORDER BY id LIMIT 1", {messageId}});
        },
        "", "");
}

template <StoreKind kKind>
template <class Locate>
std::unique_ptr<TEmail> TEmailStore<kKind>::LoadFound(Locate&& locate, const std::string& address,
                                                      const std::string& salt) {
    OperationTrace trace(settings_, Traits(kKind).loadTrace);
    auto mail = std::make_unique<TEmail>(settings_, settings_);
    error_ = 0;
    loaded_ = {};
    const bool found = ReadRow(locate, rowColumns_, [&](const SqliteStatement& row) {
        mail->SetRowId(row.ColumnInt(0));
        mail->SetFrom(row.ColumnText(1));
        mail->SetTo(settings_.SplitAddresses(row.ColumnText(2)));
        mail->SetCc(settings_.SplitAddresses(row.ColumnText(3)));
        mail->SetCci(settings_.SplitAddresses(row.ColumnText(4)));
        std::vector<std::string> attachments = settings_.SplitAddresses(row.ColumnText(5));
        // The queue's mail goes out as it came in: the body's container first.
        const auto bodyAt = kKind == StoreKind::Later ? attachments.begin() : attachments.end();
        if (std::string body = row.ColumnText(7); !body.empty()) attachments.insert(bodyAt, std::move(body));
        mail->SetAttachments(attachments);
        mail->SetSubject(row.ColumnText(6));
        mail->SetDate(ParseRowDate(row.ColumnText(8)));
        loaded_ = {row.ColumnInt(0), FolderOfKey(row.ColumnText(9))};
    });
    if (error_ == kDatabaseQueryError) return mail;  // without its End line
    // The stored container is read where it lies; its plain body goes nowhere but the mail.
    if (found && kKind != StoreKind::Later) mail->Decrypt(*mailsStore_, loaded_.folder, false, salt, address);
    trace.End();
    return mail;
}

template <StoreKind kKind>
std::string TEmailStore<kKind>::GetFolder(const TEmail& mail) requires(kKind != StoreKind::Later) {
    // Read with the row when the mail was loaded last.
    if (mail.GetRowId() && loaded_.rowId == mail.GetRowId()) return loaded_.folder;
    std::string key;
    if (mail.GetRowId())
        database_.Run([&](SqliteDatabase& db) {
            key = db.QueryText(
                        "SELECT " + std::string(Traits(kKind).folderColumn) + " FROM " + Table(kKind) + " WHERE id = ?",
                        {*mail.GetRowId()})
                      .value_or("");
        });
    return FolderOfKey(key);
}

template <StoreKind kKind>
std::string TEmailStore<kKind>::FolderOfKey(const std::string& key) const {
    return IsMailFolderKey(key) ? folders_.Placed(key) : folder_;
}

template <StoreKind kKind>
std::string TEmailStore<kKind>::GetRecipientAddresses(int32_t index,
                                                      const std::string& address) requires(kKind == StoreKind::Sent) {
    error_ = 0;
    std::string to;
    ReadAt(index, address, "toAddress", [&](const SqliteStatement& row) { to = row.ColumnText(0); });
    return to;
}

template class TEmailStore<StoreKind::Sent>;
template class TEmailStore<StoreKind::Drafts>;
template class TEmailStore<StoreKind::Inbox>;
template class TEmailStore<StoreKind::Later>;

}  // namespace juv
