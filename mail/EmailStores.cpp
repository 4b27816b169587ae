#include "mail/EmailStores.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "crypto/Codecs.h"
#include "crypto/SHA2.h"
#include "mail/Email.h"
#include "mail/MailFiles.h"
#include "pki/ContainerHeader.h"
#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "platform/MimeMessage.h"
#include "platform/PrivateTemp.h"
#include "platform/Text.h"
#include "services/ErrorManagement.h"
#include "services/OperationTrace.h"
#include "services/Parameters.h"

namespace juv {

namespace {

// Which rows Count and Load select for an account.
enum class Selection { BySender, ByRecipient, Every };

struct StoreTraits {
    std::string_view folder;  // under the data root + "/JUV/"
    std::string_view database;
    std::string_view table;
    int insertTrace, deleteTrace, loadTrace;
    bool duplicateTest;
    Selection selection;
};

constexpr StoreTraits Traits(StoreKind kind) {
    switch (kind) {
        case StoreKind::Sent:
            return {"SentMails", "sentmails.db", "sentmails", 96, 98, 100, false, Selection::BySender};
        case StoreKind::Drafts:
            return {"Drafts", "drafts.db", "drafts", 94, 97, 99, false, Selection::BySender};
        case StoreKind::Inbox:
            return {"Inbox", "inbox.db", "inbox", 101, 102, 103, false, Selection::ByRecipient};
        case StoreKind::Later:
            break;
    }
    return {"Later", "later.db", "later", 104, 105, 106, true, Selection::Every};
}

constexpr int kTraceUpdateDraft = 95;

constexpr std::string_view kBodyPrefix = "__juv__";
constexpr std::string_view kContainerSuffix = ".jvf";
constexpr size_t kDateChars = 14;
// A received mail's key: the upper-case hexadecimal SHA-256 of all that its row and its files hold.
constexpr size_t kReceivedKeyChars = 2 * SHA256Context::kDigestSize;

constexpr std::string_view kAllColumns =
    "id, fromAddress, toAddress, ccAddress, cciAddress, attachmentfile, subject, body, date";

std::string Table(StoreKind kind) { return std::string(Traits(kind).table); }

std::string CreateTable(StoreKind kind) {
    return "CREATE TABLE " + Table(kind) +
           "(id INTEGER PRIMARY KEY, fromAddress TEXT NOT NULL, toAddress TEXT NOT NULL, ccAddress TEXT, cciAddress "
           "TEXT, attachmentfile TEXT, subject TEXT, body TEXT, date TEXT NOT NULL);";
}

// The queue's columns beside the others, added to a table made before them.
constexpr std::pair<std::string_view, std::string_view> kSendingColumns[] = {
    {"stage", "INTEGER NOT NULL DEFAULT 0"},
    {"messageId", "TEXT"},
};

std::string InsertRow(StoreKind kind) {
    if (kind == StoreKind::Later)
        return "INSERT INTO later(fromAddress, toAddress, ccAddress, cciAddress, attachmentfile, subject, body, date, "
               "messageId) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?);";
    return "INSERT INTO " + Table(kind) + " VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?);";
}

// Gives a queue's table made before them the sending columns, and each row without a Message-ID one
// of its own, for all its attempts. A database without the queue's table is left as it is.
void AddSendingColumns(SqliteDatabase& db) {
    std::set<std::string> columns;
    for (SqliteStatement column = db.Prepare("SELECT name FROM pragma_table_info('later')"); column.Step();)
        columns.insert(column.ColumnText(0));
    if (columns.empty()) return;
    SqliteTransaction transaction(db);
    for (const auto& [name, type] : kSendingColumns)
        if (!columns.contains(std::string(name)))
            db.Execute("ALTER TABLE later ADD COLUMN " + std::string(name) + " " + std::string(type) + ";");
    std::vector<std::pair<int64_t, std::string>> missing;
    for (SqliteStatement row =
             db.Prepare("SELECT id, fromAddress FROM later WHERE messageId IS NULL OR messageId = ''");
         row.Step();)
        missing.emplace_back(row.ColumnInt(0), row.ColumnText(1));
    for (const auto& [id, from] : missing)
        db.Execute("UPDATE later SET messageId = ? WHERE id = ?;", {NewMessageId(from), id});
    transaction.Commit();
}

QueueStage StageOf(int64_t value) {
    if (value < static_cast<int64_t>(QueueStage::Queued) || value > static_cast<int64_t>(QueueStage::Filed))
        throw MailError("Not a sending stage: " + std::to_string(value));
    return static_cast<QueueStage>(value);
}

// A condition on rows and its values.
struct RowFilter {
    std::string sql;
    SqlValues values;
};

SqlValues Joined(SqlValues values, const SqlValues& more) {
    values.insert(values.end(), more.begin(), more.end());
    return values;
}

// LIKE reads "%" and "_" as wildcards; escaped with "\", an address matches only as itself.
std::string EscapedForLike(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\' || c == '%' || c == '_') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The account's rows, for Count and Load: " WHERE ..." or nothing.
RowFilter SelectionOf(StoreKind kind, const std::string& address) {
    switch (Traits(kind).selection) {
        case Selection::BySender:
            return {" WHERE fromAddress = ?", {address}};
        case Selection::ByRecipient:
            // A whole item of the ";"-ended list: "ob@x" does not select "bob@x;".
            return {" WHERE ';' || toAddress LIKE ? ESCAPE '\\'", {"%;" + EscapedForLike(address) + ";%"}};
        case Selection::Every:
            break;
    }
    return {"", {}};
}

// The mail's own row; without an id (a mail no store gave), the rows of its date and sender, but in the
// inbox, where a stranger chooses both, none.
RowFilter RowsOf(StoreKind kind, const TEmail& mail) {
    if (mail.GetRowId()) return {"id = ?", {*mail.GetRowId()}};
    if (kind == StoreKind::Inbox) return {"0", {}};
    return {"date = ? AND fromAddress = ?", {mail.GetDate().Format(kCompactDateForm), mail.GetFrom()}};
}

// The row a message becomes, in the table's column order after the id.
struct StoredRow {
    std::string from, to, cc, cci, attachments, subject, body, date;
    std::string messageId;  // the queue's only
    SqlValues Values() const { return {from, to, cc, cci, attachments, subject, body, date}; }
    SqlValues InsertValues(StoreKind kind) const {
        return kind == StoreKind::Later ? Joined(Values(), {messageId}) : Values();
    }
};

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

bool IsPartName(std::string_view name) { return IsBodyContainerName(name) || IsAttachmentContainerName(name); }

// Whether the entry is a file (not a link) holding exactly these bytes.
bool HoldsBytes(const std::string& path, const std::vector<uint8_t>& data) {
    struct stat st {};
    std::vector<uint8_t> content;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !ReadWholeFile(path, content) && content == data;
}

// Whether the entry holds the part's content, its data or its file's.
bool HoldsPart(const std::string& path, const MimePart& part) {
    return part.file.empty() ? HoldsBytes(path, part.data) : SameContent(path, part.file);
}

// Removes the folder's files (not its folders) whose names the predicate takes.
template <class Taken>
void RemoveFiles(const std::string& folder, Taken&& taken) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (taken(it->path().filename().string()) && !it->is_directory(ignored)) fs::remove(it->path(), ignored);
    }
}

// The part files an insert made, removed again unless its row was stored.
class NewParts {
public:
    NewParts() = default;
    // The parts go into a folder of their own: made here, or rid of what a killed insert left in it, and
    // removed again with them. Throws MailError when it cannot be made.
    explicit NewParts(const std::string& ownFolder) : folder_(ownFolder) {
        bool created = false;
        if (CreatePrivateFolder(folder_, created)) throw MailError(GetErrorText(kContainerCreate));
        if (!created) RemoveFiles(folder_, IsPartName);
    }
    ~NewParts() {
        for (const std::string& path : created_) RemoveEntry(path);
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove(folder_, ignored);
    }
    NewParts(const NewParts&) = delete;
    NewParts& operator=(const NewParts&) = delete;

    // Creates the file, or finds it there already with the same bytes (the same part stored again);
    // false when the name holds anything else or the file cannot be made.
    // A part read from a file becomes a second name of that file: its bytes are not written again.
    bool Save(const std::string& path, const MimePart& part) {
        const std::error_code error =
            part.file.empty()
                ? WriteNewFile(path, std::string_view(reinterpret_cast<const char*>(part.data.data()), part.data.size()))
                : LinkToNewFile(part.file, path);
        if (!error) created_.push_back(path);
        return !error || (error == std::errc::file_exists && HoldsPart(path, part));
    }
    void Keep() {
        created_.clear();
        folder_.clear();
    }

private:
    std::vector<std::string> created_;
    std::string folder_;
};

// Where a row's entries lie: the queue's rows hold full paths, the others names in the store's folder, or
// in the folder of a received mail's own.
class PartFiles {
public:
    PartFiles(StoreKind kind, std::string folder, bool own = false)
        : kind_(kind), folder_(std::move(folder)), own_(own) {}

    StoreKind Kind() const { return kind_; }
    const std::string& Folder() const { return folder_; }
    std::string Entry(const std::string& name) const { return kind_ == StoreKind::Later ? folder_ + name : name; }

    // The file of an entry naming a program container in the folder; nothing for any other entry.
    std::optional<std::string> FileOf(const std::string& entry) const {
        std::string_view name = entry;
        if (kind_ == StoreKind::Later) {
            if (!name.starts_with(folder_)) return std::nullopt;
            name.remove_prefix(folder_.size());
        }
        if (!IsPartName(name)) return std::nullopt;
        return folder_ + std::string(name);
    }

    // The entries that the rows name.
    std::vector<std::string> OfRows(SqliteDatabase& db, TParameters& settings, const RowFilter& rows) const {
        std::vector<std::string> entries;
        SqliteStatement row = db.Prepare("SELECT attachmentfile, body FROM " + Table(kind_) + " WHERE " + rows.sql,
                                         rows.values);
        while (row.Step()) {
            for (std::string& entry : settings.SplitAddresses(row.ColumnText(0))) entries.push_back(std::move(entry));
            entries.push_back(row.ColumnText(1));
        }
        return entries;
    }

    // Deletes the entries' files that no row names (two rows may share a part stored twice), and the
    // folder of a mail's own once it is empty.
    void RemoveUnnamed(SqliteDatabase& db, const std::vector<std::string>& entries) const {
        for (const std::string& entry : entries) {
            const std::optional<std::string> file = FileOf(entry);
            if (!file || (!own_ && IsNamed(db, entry))) continue;
            RemoveEntry(*file);
        }
        std::error_code ignored;
        if (own_) std::filesystem::remove(folder_, ignored);
    }

private:
    bool IsNamed(SqliteDatabase& db, const std::string& entry) const {
        // The inbox's shared folder holds the files of the rows without a key only.
        return db.QueryInt("SELECT COUNT(*) FROM " + Table(kind_) +
                               " WHERE (body = ? OR instr(';' || attachmentfile, ';' || ? || ';') > 0)" +
                               (kind_ == StoreKind::Inbox ? " AND digest IS NULL" : ""),
                           {entry, entry})
                   .value_or(0) != 0;
    }

    StoreKind kind_;
    std::string folder_;
    bool own_;
};

// The parts a row keeps, in the message's order: those under the program's names, of two bodies only the
// later, which a reading stands by.
std::vector<const MimePart*> KeptParts(const MimeMessage& message) {
    const MimePart* body = nullptr;
    for (const MimePart& part : message.parts)
        if (IsBodyContainerName(part.fileName)) body = &part;
    std::vector<const MimePart*> kept;
    for (const MimePart& part : message.parts)
        if (&part == body || IsAttachmentContainerName(part.fileName)) kept.push_back(&part);
    return kept;
}

void LogLeftOut(const MimeMessage& message, const std::vector<const MimePart*>& kept, TParameters& settings) {
    auto next = kept.begin();
    for (const MimePart& part : message.parts) {
        if (next != kept.end() && *next == &part) {
            ++next;
            continue;
        }
        settings.Log((IsBodyContainerName(part.fileName) ? "Mail body before the last one, skipped: "
                                                         : "Mail part not in the program's form, skipped: ") +
                     PrintableText(part.fileName));
    }
}

// The row of the message with the parts it keeps.
StoredRow RowOf(const MimeMessage& message, const std::vector<const MimePart*>& kept, const PartFiles& files) {
    StoredRow row;
    row.from = message.from.address;
    row.to = ListText(message.to);
    row.cc = ListText(message.cc);
    row.cci = ListText(message.bcc);
    row.subject = message.subject;
    row.date = (message.date ? DateTime::FromTimePoint(*message.date) : DateTime()).Format(kCompactDateForm);
    for (const MimePart* part : kept) {
        if (IsBodyContainerName(part->fileName)) {
            row.body = files.Entry(part->fileName);
        } else {
            row.attachments += files.Entry(part->fileName) + ";";
        }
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
    std::string key(kReceivedKeyChars, '0');
    CharToHexa(digest.data(), static_cast<uint32_t>(digest.size()), key.data());
    return key;
}

bool IsReceivedKey(std::string_view text) {
    return text.size() == kReceivedKeyChars && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

// The inbox's key column, beside the table's own: a store an older version made gets it, and its rows
// keep their files in the shared folder until each mail is met again. A database without the table is
// left as it is.
void AddReceivedKey(SqliteDatabase& db) {
    if (db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'inbox'").value_or(0) == 0)
        return;
    SqliteTransaction transaction(db);
    if (db.QueryInt("SELECT COUNT(*) FROM pragma_table_info('inbox') WHERE name = 'digest'").value_or(0) == 0)
        db.Execute("ALTER TABLE inbox ADD COLUMN digest TEXT");
    db.Execute("CREATE UNIQUE INDEX IF NOT EXISTS inboxDigest ON inbox(digest)");
    transaction.Commit();
}

// The row without a key that an older version stored of this very mail: the same texts, its files in
// the shared folder holding the same bytes.
std::optional<int64_t> KeylessTwin(SqliteDatabase& db, const PartFiles& shared, const StoredRow& row,
                                   const std::vector<const MimePart*>& parts) {
    SqliteStatement found = db.Prepare(
        "SELECT id FROM inbox WHERE digest IS NULL AND fromAddress = ? AND toAddress = ? AND ccAddress = ? AND "
        "cciAddress = ? AND attachmentfile = ? AND subject = ? AND body = ? AND date = ?",
        row.Values());
    while (found.Step()) {
        if (std::all_of(parts.begin(), parts.end(),
                        [&](const MimePart* part) { return HoldsBytes(shared.Folder() + part->fileName, part->data); }))
            return found.ColumnInt(0);
    }
    return std::nullopt;
}

// A body file that a run killed while Load decrypted it left in the folder.
void DeletePlainBodies(const std::string& folder) {
    RemoveFiles(folder, [](std::string_view name) {
        return name.starts_with(kBodyPrefix) && !name.ends_with(kContainerSuffix);
    });
}

// The sent mail's containers made for sending, in the Parameters folder; false when one stays.
bool DeleteSendingCopies(const MimeMessage& message, TParameters& settings) {
    bool deleted = true;
    for (const MimePart& part : message.parts)
        if (IsPartName(part.fileName) && !RemoveEntry(settings.GetParametersDir() + part.fileName)) deleted = false;
    return deleted;
}

// Saves the parts in the folder. Throws MailError when a part's file cannot be made, or its name holds
// other bytes.
void SaveParts(const std::vector<const MimePart*>& parts, const PartFiles& files, TParameters& settings,
               NewParts& saved) {
    for (const MimePart* part : parts) {
        const std::string path = files.Folder() + part->fileName;
        if (!saved.Save(path, *part)) {
            settings.Log(GetErrorText(kContainerCreate) + path);
            throw MailError(GetErrorText(kContainerCreate));
        }
    }
}

// Adds the row, or rewrites the previous draft's; the entries the rewritten rows named before.
std::vector<std::string> WriteRow(SqliteDatabase& db, const PartFiles& files, TParameters& settings,
                                  const StoredRow& row, const TEmail* previous) {
    if (previous == nullptr) {
        db.Execute(InsertRow(files.Kind()), row.InsertValues(files.Kind()));
        return {};
    }
    const RowFilter old = RowsOf(files.Kind(), *previous);
    std::vector<std::string> oldEntries = files.OfRows(db, settings, old);
    db.Execute("UPDATE " + Table(files.Kind()) +
                   " SET fromAddress = ?, toAddress = ?, ccAddress =  ?, cciAddress =  ?, attachmentfile = ?, subject "
                   "= ?, body = ?, date = ? WHERE " +
                   old.sql + ";",
               Joined(row.Values(), old.values));
    // The previous draft went meanwhile: the text is saved all the same.
    if (db.Changes() == 0) db.Execute(InsertRow(files.Kind()), row.InsertValues(files.Kind()));
    return oldEntries;
}

// The files of the row: a received mail's own folder when it has a key, else the store's.
PartFiles FilesOfRow(StoreKind kind, const std::string& storeFolder, SqliteDatabase& db, int64_t rowId) {
    if (kind != StoreKind::Inbox) return PartFiles(kind, storeFolder);
    const std::string key = db.QueryText("SELECT digest FROM inbox WHERE id = ?", {rowId}).value_or("");
    return IsReceivedKey(key) ? PartFiles(kind, storeFolder + key + "/", true) : PartFiles(kind, storeFolder);
}

// Adds the received mail's row with its key, or gives the key to its keyless twin; the entries the twin
// named in the shared folder.
std::vector<std::string> WriteReceivedRow(SqliteDatabase& db, const PartFiles& shared, TParameters& settings,
                                          const StoredRow& row, const std::vector<const MimePart*>& parts,
                                          const std::string& key) {
    const std::optional<int64_t> twin = KeylessTwin(db, shared, row, parts);
    if (!twin) {
        db.Execute(
            "INSERT INTO inbox (fromAddress, toAddress, ccAddress, cciAddress, attachmentfile, subject, body, "
            "date, digest) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?);",
            Joined(row.Values(), {key}));
        return {};
    }
    std::vector<std::string> twinEntries = shared.OfRows(db, settings, {"id = ?", {*twin}});
    db.Execute("UPDATE inbox SET digest = ? WHERE id = ?", {key, *twin});
    return twinEntries;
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
      databasePath_(folder_ + std::string(Traits(kKind).database)) {
    error_ = database_.Open(folder_, databasePath_, CreateTable(kKind));
    if (error_ == 0 && kKind == StoreKind::Later && !database_.Run(AddSendingColumns))
        error_ = kDatabaseConnectionError;
    if (error_ == 0) DeletePlainBodies(folder_);
    // Without its key the store still reads; its inserts then fail.
    if (error_ == 0 && kKind == StoreKind::Inbox) database_.Run(AddReceivedKey);
}

template <StoreKind kKind>
TEmailStore<kKind>::~TEmailStore() = default;

template <StoreKind kKind>
template <class Body>
bool TEmailStore<kKind>::Run(Body&& body) {
    if (database_.Run(std::forward<Body>(body))) return true;
    error_ = kDatabaseQueryError;
    return false;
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
void TEmailStore<kKind>::Save(const MimeMessage& message, int traceNumber, const TEmail* previous) {
    OperationTrace trace(settings_, traceNumber);
    error_ = 0;
    selected_.valid = false;
    const PartFiles shared(kKind, folder_);
    const std::vector<const MimePart*> kept = KeptParts(message);
    StoredRow row = RowOf(message, kept, shared);
    if (kKind == StoreKind::Later)
        row.messageId = message.messageId.empty() ? NewMessageId(row.from) : message.messageId;
    // A received mail is found by its key and keeps its files in a folder of its own.
    const std::optional<std::string> key = kKind == StoreKind::Inbox ? std::optional(ReceivedKey(row, kept))
                                                                     : std::nullopt;
    if (key ? IsNewReceived(*key) : IsNew(row.date, row.from)) {
        const PartFiles files = key ? PartFiles(kKind, folder_ + *key + "/", true) : shared;
        LogLeftOut(message, kept, settings_);
        NewParts parts = key ? NewParts(files.Folder()) : NewParts();
        SaveParts(kept, files, settings_, parts);
        std::vector<std::string> oldEntries;
        if (Run([&](SqliteDatabase& db) {
                oldEntries = key ? WriteReceivedRow(db, shared, settings_, row, kept, *key)
                                 : WriteRow(db, files, settings_, row, previous);
            })) {
            parts.Keep();
            database_.Run([&](SqliteDatabase& db) { shared.RemoveUnnamed(db, oldEntries); });
            if (kKind == StoreKind::Sent && !DeleteSendingCopies(message, settings_)) error_ = kEmailCannotDelete;
        }
    }
    trace.End();
}

template <StoreKind kKind>
bool TEmailStore<kKind>::IsNewReceived(const std::string& key) {
    bool held = true;
    Run([&](SqliteDatabase& db) {
        held = db.QueryInt("SELECT COUNT(*) FROM inbox WHERE digest = ?", {key}).value_or(0) != 0;
    });
    return !held;
}

template <StoreKind kKind>
std::optional<int64_t> TEmailStore<kKind>::FindReceived(const MimeMessage& message) requires(kKind ==
                                                                                             StoreKind::Inbox) {
    const std::vector<const MimePart*> kept = KeptParts(message);
    const std::string key = ReceivedKey(RowOf(message, kept, PartFiles(kKind, folder_)), kept);
    std::optional<int64_t> id;
    database_.Run([&](SqliteDatabase& db) { id = db.QueryInt("SELECT id FROM inbox WHERE digest = ?", {key}); });
    return id;
}

template <StoreKind kKind>
bool TEmailStore<kKind>::IsNew(const std::string& date, const std::string& from) {
    if (!database_.IsOpen()) {
        error_ = kDatabaseQueryError;
        return false;
    }
    if (!Traits(kKind).duplicateTest) return true;
    bool held = false;
    if (!Run([&](SqliteDatabase& db) {
            held = db.QueryInt("SELECT COUNT(*) FROM " + Table(kKind) + " WHERE date = ? and fromAddress = ?",
                               {date, from})
                       .value_or(0) != 0;
        }))
        return false;
    // The queue must not lose one unseen.
    if (held && kKind == StoreKind::Later) error_ = kStoreAlreadyQueued;
    return !held;
}

template <StoreKind kKind>
void TEmailStore<kKind>::Delete(const TEmail& mail) {
    OperationTrace trace(settings_, Traits(kKind).deleteTrace);
    error_ = 0;
    selected_.valid = false;
    const RowFilter rows = RowsOf(kKind, mail);
    PartFiles files(kKind, folder_);
    std::vector<std::string> entries;
    const bool deleted = Run([&](SqliteDatabase& db) {
        if (mail.GetRowId()) files = FilesOfRow(kKind, folder_, db, *mail.GetRowId());
        entries = files.OfRows(db, settings_, rows);
        db.Execute("DELETE FROM " + Table(kKind) + " WHERE " + rows.sql, rows.values);
    });
    // A file that stays is passed over: the row is gone.
    if (deleted) database_.Run([&](SqliteDatabase& db) { files.RemoveUnnamed(db, entries); });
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
    Run([&](SqliteDatabase& db) { count = static_cast<int32_t>(SelectedIds(db, address).size()); });
    return count;
}

template <StoreKind kKind>
const std::vector<int64_t>& TEmailStore<kKind>::SelectedIds(SqliteDatabase& db, const std::string& address) {
    // Another connection's commit changes the data version; this one's writes drop the list.
    const int64_t version = db.QueryInt("PRAGMA data_version").value_or(0);
    if (selected_.valid && selected_.address == address && selected_.version == version) return selected_.ids;
    selected_.valid = false;
    const RowFilter rows = SelectionOf(kKind, address);
    SqliteStatement row = db.Prepare("SELECT id FROM " + Table(kKind) + rows.sql + " ORDER BY id", rows.values);
    std::vector<int64_t> ids;
    while (row.Step()) ids.push_back(row.ColumnInt(0));
    selected_ = {true, address, version, std::move(ids)};
    return selected_.ids;
}

template <StoreKind kKind>
template <class Read>
bool TEmailStore<kKind>::ReadAt(int32_t index, const std::string& address, std::string_view columns, Read&& read) {
    bool found = false;
    // By the row's id, never beyond the selection: a stale index must not show, or delete, another mail.
    const bool ran = Run([&](SqliteDatabase& db) {
        const std::vector<int64_t>& ids = SelectedIds(db, address);
        if (index < 0 || static_cast<size_t>(index) >= ids.size()) return;
        SqliteStatement row = db.Prepare("SELECT " + std::string(columns) + " FROM " + Table(kKind) + " WHERE id = ?",
                                         {ids[static_cast<size_t>(index)]});
        found = row.Step();
        if (found) read(row);
    });
    if (ran && !found) error_ = kStoreNoSuchMail;
    return found;
}

template <StoreKind kKind>
std::unique_ptr<TEmail> TEmailStore<kKind>::Load(int32_t index, const std::string& address,
                                                 const std::string& salt) requires(kKind != StoreKind::Later) {
    return LoadAt(index, address, salt);
}

template <StoreKind kKind>
std::unique_ptr<TEmail> TEmailStore<kKind>::LoadRow(int64_t rowId, const std::string& address,
                                                    const std::string& salt) requires(kKind != StoreKind::Later) {
    int32_t index = -1;
    Run([&](SqliteDatabase& db) {
        const std::vector<int64_t>& ids = SelectedIds(db, address);
        if (const auto it = std::find(ids.begin(), ids.end(), rowId); it != ids.end())
            index = static_cast<int32_t>(it - ids.begin());
    });
    return LoadAt(index, address, salt);
}

template <StoreKind kKind>
std::unique_ptr<TEmail> TEmailStore<kKind>::Load(int32_t index) requires(kKind == StoreKind::Later) {
    return LoadAt(index, "", "");
}

template <StoreKind kKind>
std::unique_ptr<TEmail> TEmailStore<kKind>::LoadAt(int32_t index, const std::string& address, const std::string& salt) {
    OperationTrace trace(settings_, Traits(kKind).loadTrace);
    auto mail = std::make_unique<TEmail>(settings_, settings_);
    error_ = 0;
    const bool found = ReadAt(index, address, kAllColumns, [&](const SqliteStatement& row) {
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
    });
    if (error_ == kDatabaseQueryError) return mail;  // without its End line
    if (found && kKind != StoreKind::Later) DecryptBody(*mail, salt, address);
    trace.End();
    return mail;
}

template <StoreKind kKind>
QueuedSending TEmailStore<kKind>::GetSending(const TEmail& mail) requires(kKind == StoreKind::Later) {
    error_ = 0;
    QueuedSending sending;
    bool found = false;
    const bool ran = Run([&](SqliteDatabase& db) {
        if (!mail.GetRowId()) return;
        SqliteStatement row = db.Prepare("SELECT stage, messageId FROM later WHERE id = ?", {*mail.GetRowId()});
        found = row.Step();
        if (!found) return;
        sending.stage = StageOf(row.ColumnInt(0));
        sending.messageId = row.ColumnText(1);
    });
    if (ran && !found) error_ = kStoreNoSuchMail;
    return sending;
}

template <StoreKind kKind>
void TEmailStore<kKind>::SetStage(const TEmail& mail, QueueStage stage) requires(kKind == StoreKind::Later) {
    error_ = 0;
    bool changed = false;
    const bool ran = Run([&](SqliteDatabase& db) {
        if (!mail.GetRowId()) return;
        db.Execute("UPDATE later SET stage = ? WHERE id = ?;", {static_cast<int64_t>(stage), *mail.GetRowId()});
        changed = db.Changes() != 0;
    });
    if (ran && !changed) error_ = kStoreNoSuchMail;
}

template <StoreKind kKind>
std::string TEmailStore<kKind>::GetFolder(const TEmail& mail) requires(kKind != StoreKind::Later) {
    return PartsFolderOf(mail);
}

template <StoreKind kKind>
std::string TEmailStore<kKind>::PartsFolderOf(const TEmail& mail) {
    std::string folder = folder_;
    if (mail.GetRowId())
        database_.Run([&](SqliteDatabase& db) { folder = FilesOfRow(kKind, folder_, db, *mail.GetRowId()).Folder(); });
    return folder;
}

template <StoreKind kKind>
void TEmailStore<kKind>::DecryptBody(TEmail& mail, const std::string& salt, const std::string& address) {
    const std::string folder = BodiesFolder();
    const std::string source = PartsFolderOf(mail);
    std::vector<std::string> copies;
    for (const std::string& item : mail.GetAttachments()) {
        if (!IsBodyContainerName(item)) continue;
        try {
            CopyToPrivateFile(source + item, folder + item);
            copies.push_back(folder + item);
        } catch (const Exception& e) {
            // The decryption reports the missing container.
            settings_.Log(e.what());
        }
    }
    mail.Decrypt(*mailsStore_, folder, true, salt, address);
    for (const std::string& copy : copies) RemoveEntry(copy);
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
