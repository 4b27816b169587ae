#include "platform/SqliteDatabase.h"

#include <sqlite3.h>

#include <cctype>
#include <type_traits>

namespace juv {

namespace {

constexpr int kBusyTimeoutMs = 1000;
// Far above the statements any one object asks for; texts beyond it are prepared afresh each time.
constexpr size_t kMaxKeptStatements = 128;

[[noreturn]] void Throw(sqlite3* db, int code) {
    throw SqliteError(code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

void Check(sqlite3* db, int code) {
    if (code != SQLITE_OK) Throw(db, code);
}

bool OnlyBlanks(std::string_view text) {
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

// A "file:" URI for the path with the read-only and immutable parameters; the characters that would end
// the path or start an escape in a URI are escaped.
std::string ImmutableUri(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%')
            uri += "%25";
        else if (c == '?')
            uri += "%3F";
        else if (c == '#')
            uri += "%23";
        else
            uri += c;
    }
    return uri + "?mode=ro&immutable=1";
}

}  // namespace

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : owner_(other.owner_), statement_(other.statement_), kept_(other.kept_) {
    other.statement_ = nullptr;
    other.kept_ = nullptr;
}

SqliteStatement::~SqliteStatement() {
    if (statement_ == nullptr) return;  // moved away
    if (kept_ != nullptr) {
        owner_->GiveBack(*kept_);
        return;
    }
    const OneThreadAtATime::Entry use(owner_->uses_);
    sqlite3_finalize(statement_);
}

void SqliteStatement::Bind(const SqlValues& values) {
    int index = 0;
    for (const SqlValue& value : values) {
        ++index;
        const int code = std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>) {
                    return sqlite3_bind_null(statement_, index);
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    return sqlite3_bind_int64(statement_, index, v);
                } else {
                    return sqlite3_bind_text64(statement_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                }
            },
            value);
        Check(owner_->db_, code);
    }
    if (index != sqlite3_bind_parameter_count(statement_)) Throw(owner_->db_, SQLITE_RANGE);
}

bool SqliteStatement::Step() {
    const OneThreadAtATime::Entry use(owner_->uses_);
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    Throw(owner_->db_, code);
}

int64_t SqliteStatement::ColumnInt(int column) const {
    const OneThreadAtATime::Entry use(owner_->uses_);
    return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::ColumnText(int column) const {
    const OneThreadAtATime::Entry use(owner_->uses_);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr) return "";
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

bool SqliteStatement::ColumnIsNull(int column) const {
    const OneThreadAtATime::Entry use(owner_->uses_);
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

SqliteDatabase::SqliteDatabase(const std::string& path, SqliteAccess access) : uses_("SQLite connection to " + path) {
    const int code = access == SqliteAccess::ReadWrite
                         ? sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr)
                         : sqlite3_open_v2(ImmutableUri(path).c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                           nullptr);
    if (code != SQLITE_OK) {
        const SqliteError error(code, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
        sqlite3_close(db_);
        throw error;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // A kept statement is planned once: without this, a LIKE on a bound pattern has SQLite plan it
    // again each time the pattern is bound.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
    try {
        Execute("PRAGMA locking_mode = NORMAL");
    } catch (...) {
        Close();
        throw;
    }
}

SqliteDatabase::~SqliteDatabase() { Close(); }

void SqliteDatabase::Close() noexcept {
    const OneThreadAtATime::Entry use(uses_);
    for (auto& [sql, kept] : kept_) sqlite3_finalize(kept.statement);
    kept_.clear();
    sqlite3_close(db_);
}

SqliteStatement SqliteDatabase::Prepare(std::string_view sql, const SqlValues& values) {
    const OneThreadAtATime::Entry use(uses_);
    SqliteStatement statement = Take(sql);
    statement.Bind(values);
    return statement;
}

SqliteStatement SqliteDatabase::Take(std::string_view sql) {
    {
        std::lock_guard lock(keptMutex_);
        if (const auto kept = kept_.find(sql); kept != kept_.end() && !kept->second.lent) {
            kept->second.lent = true;
            return SqliteStatement(*this, kept->second);
        }
    }
    sqlite3_stmt* raw = PrepareNew(sql);
    std::lock_guard lock(keptMutex_);
    if (kept_.size() < kMaxKeptStatements) {
        if (const auto [kept, fresh] = kept_.try_emplace(std::string(sql), KeptStatement{raw, true}); fresh)
            return SqliteStatement(*this, kept->second);
    }
    return SqliteStatement(*this, raw);
}

sqlite3_stmt* SqliteDatabase::PrepareNew(std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    Check(db_, sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail));
    const size_t used = tail != nullptr ? static_cast<size_t>(tail - sql.data()) : sql.size();
    if (raw == nullptr || !OnlyBlanks(sql.substr(used))) {
        sqlite3_finalize(raw);
        throw SqliteError(SQLITE_MISUSE, "one SQL statement expected");
    }
    return raw;
}

// A statement left in the middle of its rows would keep its read lock, and its values would go with
// it into the next use.
void SqliteDatabase::GiveBack(KeptStatement& kept) noexcept {
    const OneThreadAtATime::Entry use(uses_);
    sqlite3_reset(kept.statement);
    sqlite3_clear_bindings(kept.statement);
    std::lock_guard lock(keptMutex_);
    kept.lent = false;
}

void SqliteDatabase::Execute(std::string_view sql, const SqlValues& values) {
    const OneThreadAtATime::Entry use(uses_);
    SqliteStatement statement = Prepare(sql, values);
    while (statement.Step()) {}
}

std::optional<int64_t> SqliteDatabase::QueryInt(std::string_view sql, const SqlValues& values) {
    const OneThreadAtATime::Entry use(uses_);
    SqliteStatement statement = Prepare(sql, values);
    if (!statement.Step()) return std::nullopt;
    return statement.ColumnInt(0);
}

std::optional<std::string> SqliteDatabase::QueryText(std::string_view sql, const SqlValues& values) {
    const OneThreadAtATime::Entry use(uses_);
    SqliteStatement statement = Prepare(sql, values);
    if (!statement.Step()) return std::nullopt;
    return statement.ColumnText(0);
}

int64_t SqliteDatabase::Changes() const {
    const OneThreadAtATime::Entry use(uses_);
    return sqlite3_changes64(db_);
}

void SqliteDatabase::UseWriteAheadLog() {
    const OneThreadAtATime::Entry use(uses_);
    writesAhead_ = QueryText("PRAGMA journal_mode = WAL") == "wal";
    Execute("PRAGMA synchronous = FULL");
    Execute("PRAGMA wal_autocheckpoint = 0");
    // The log's file stays, emptied, when the last connection closes: a log made anew would flush its
    // folder at its first commit.
    int persist = 1;
    Check(db_, sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist));
    Execute("PRAGMA journal_size_limit = 0");
}

void SqliteDatabase::Checkpoint() {
    if (writesAhead_) Execute("PRAGMA wal_checkpoint(PASSIVE)");
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db) { db_.Execute("BEGIN"); }

SqliteTransaction::~SqliteTransaction() {
    if (!open_) return;
    try {
        db_.Execute("ROLLBACK");
    } catch (...) {
        // Nothing may leave a destructor, which also runs while an exception unwinds. When a statement
        // failed so that SQLite rolled back already, this ROLLBACK fails harmlessly.
    }
}

void SqliteTransaction::Commit() {
    db_.Execute("COMMIT");
    open_ = false;
}

CommitFlushing::CommitFlushing(SqliteDatabase& db, SqliteCommit commit)
    : db_(db), lowered_(commit == SqliteCommit::Unflushed && db.WritesAhead()) {
    if (lowered_) db_.Execute("PRAGMA synchronous = NORMAL");
}

CommitFlushing::~CommitFlushing() {
    if (!lowered_) return;
    try {
        db_.Execute("PRAGMA synchronous = FULL");
    } catch (...) {
        // Setting the level takes no lock and reads nothing: only a statement that cannot be made fails.
    }
}

}  // namespace juv
