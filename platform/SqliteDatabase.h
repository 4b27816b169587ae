// One connection to an SQLite database file, over the SQLite 3 C API. Statements are prepared one at
// a time and every value travels as a bound parameter, never inside the SQL text, so a value can never
// change what a statement does. Failures throw SqliteError with the library's message.
//
// The connection keeps each statement it prepares, by its SQL text, for its whole life: a store asks
// the same few statements again and again, and parsing one costs more than running it. A kept
// statement is lent to one SqliteStatement at a time (the same text asked again meanwhile is prepared
// anew and finalized after use), reset and cleared of its values when given back, whatever its last
// step did, and finalized before the connection closes.
//
// A connection keeps its file's journal, a rollback journal for every file made so far, unless it
// switches the file to a write-ahead log (UseWriteAheadLog): there a commit is one flush of the log, and
// the log goes into the file at a checkpoint (Checkpoint), never after a commit.
//
// A connection serves one thread at a time: the thread of a window's wait, then the user-interface
// thread, never both at once (docs/threads.md). The test builds check it: each use of the connection
// or of one of its statements is an entry of OneThreadAtATime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Exception.h"
#include "platform/OneThreadAtATime.h"

struct sqlite3;
struct sqlite3_stmt;

namespace juv {

class SqliteError : public Exception {
public:
    SqliteError(int code, const std::string& text) : Exception(FailureKind::Database, text), code_(code) {}
    // The SQLite result code (SQLITE_ERROR, SQLITE_BUSY ...).
    int code() const { return code_; }

private:
    int code_;
};

// A value for a "?" parameter: NULL, an integer or a text (UTF-8). SQLite applies the column's
// affinity to a bound value as it does to a literal, so the text "1" stored in an INTEGER column
// becomes the integer 1.
using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;
using SqlValues = std::vector<SqlValue>;

class SqliteDatabase;

// A statement the connection keeps for its SQL text, and whether a SqliteStatement has it now.
struct KeptStatement {
    sqlite3_stmt* statement = nullptr;
    bool lent = false;
};

class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Runs the statement one step: true when that step yields a row.
    bool Step();
    // Columns of the current row, counted from 0; NULL reads as 0 and "".
    int64_t ColumnInt(int column) const;
    std::string ColumnText(int column) const;
    bool ColumnIsNull(int column) const;

private:
    friend class SqliteDatabase;
    // A statement of its own, finalized after use.
    SqliteStatement(SqliteDatabase& owner, sqlite3_stmt* statement) : owner_(&owner), statement_(statement) {}
    // A kept statement, given back to its owner after use.
    SqliteStatement(SqliteDatabase& owner, KeptStatement& kept)
        : owner_(&owner), statement_(kept.statement), kept_(&kept) {}
    void Bind(const SqlValues& values);

    SqliteDatabase* owner_;
    sqlite3_stmt* statement_;
    KeptStatement* kept_ = nullptr;
};

enum class SqliteAccess {
    ReadWrite,
    // Another program's database: read as a file that nothing changes, so that nothing is ever written
    // beside it (no journal, no lock), and it is not read while that program is writing it.
    ReadOnlyImmutable,
};

// Where a file keeps its commits until they are in it: a rollback journal, or a write-ahead log.
enum class SqliteJournal { Rollback, WriteAhead };

class SqliteDatabase {
public:
    // Opens an existing database file (a missing file is not created) with the normal locking mode,
    // waiting up to a second for a lock another connection holds.
    explicit SqliteDatabase(const std::string& path, SqliteAccess access = SqliteAccess::ReadWrite);
    // Finalizes the kept statements, then closes. No SqliteStatement of the connection may outlive it.
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // One statement with its values bound to its parameters in order: the kept one of that text when it
    // is free. SQL text holding more than one statement is refused.
    SqliteStatement Prepare(std::string_view sql, const SqlValues& values = {});
    // Runs one statement to its end.
    void Execute(std::string_view sql, const SqlValues& values = {});
    // The first column of the first row as an integer; nothing when there is no row.
    std::optional<int64_t> QueryInt(std::string_view sql, const SqlValues& values = {});
    // The same as a text.
    std::optional<std::string> QueryText(std::string_view sql, const SqlValues& values = {});
    // The rows the last INSERT, UPDATE or DELETE changed.
    int64_t Changes() const;

    // Switches the file to a write-ahead log, which the file keeps for every later connection (SQLite 3.7
    // and later read it): each commit flushed (synchronous FULL), no checkpoint made by a commit, the
    // log's file kept beside it, emptied, once the last connection has closed. Out of a transaction;
    // SQLITE_BUSY while another connection holds a lock on the file.
    void UseWriteAheadLog();
    // Whether this connection switched its file to a write-ahead log.
    bool WritesAhead() const { return writesAhead_; }
    // Copies the log's commits into the file, those no reader still needs, waiting for no one; the next
    // commit after a whole copy starts the log again. Nothing on a rollback journal.
    void Checkpoint();

private:
    friend class SqliteStatement;
    // The kept statement of the text, lent; else a new one, kept when the text is new and there is room.
    SqliteStatement Take(std::string_view sql);
    sqlite3_stmt* PrepareNew(std::string_view sql);
    void GiveBack(KeptStatement& kept) noexcept;
    void Close() noexcept;

    sqlite3* db_ = nullptr;
    bool writesAhead_ = false;
    mutable OneThreadAtATime uses_;
    // The kept statements are lent and given back by whichever thread the connection serves at the time,
    // one after another: the lock orders each lending with the last giving back.
    std::mutex keptMutex_;
    std::map<std::string, KeptStatement, std::less<>> kept_;
};

// BEGIN at construction; rolled back at destruction unless committed, so that an early return or an
// exception undoes every statement since BEGIN.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void Commit();

private:
    SqliteDatabase& db_;
    bool open_ = true;
};

// Whether a commit waits for the disk. An unflushed commit on a write-ahead log (synchronous NORMAL)
// is never undone by an end of the program, the system has it; a crash of the system may undo it, and
// with it every commit after it up to the next flushed one, but leaves the file whole. Only for a
// change whose loss such a crash makes harmless. A rollback journal's commits are always flushed:
// there, the file itself could be lost.
enum class SqliteCommit { Flushed, Unflushed };

// The connection's commits as asked while it lives, flushed again after it.
class CommitFlushing {
public:
    CommitFlushing(SqliteDatabase& db, SqliteCommit commit);
    ~CommitFlushing();
    CommitFlushing(const CommitFlushing&) = delete;
    CommitFlushing& operator=(const CommitFlushing&) = delete;

private:
    SqliteDatabase& db_;
    bool lowered_;
};

}  // namespace juv
