#include "platform/SqliteDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <latch>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::RunSqlite3;

namespace {

// A database file made by the sqlite3 command, with one table.
class SqliteDatabaseTest : public ::testing::Test {
protected:
    SqliteDatabaseTest() {
        RunSqlite3(path_, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, email TEXT, flag BOOLEAN, n INTEGER);");
    }

    // The rows as the sqlite3 command reads them, with each value's storage class.
    nlohmann::json Rows() const {
        const std::string out = RunSqlite3(
            path_,
            ".mode json\nSELECT id, name, typeof(name) AS nameType, email, flag, typeof(flag) AS flagType, n "
            "FROM t ORDER BY id;");
        return out.empty() ? nlohmann::json::array() : nlohmann::json::parse(out);
    }

    juvtest::TempDir dir_;
    const std::string path_ = dir_.file("test.db");
};

// While it lives, every connection opened has the SQL function hold(), which says that its thread is
// inside a step and never returns: the process ends with it held.
class StepHold {
public:
    StepHold() {
        instance_ = this;
        sqlite3_auto_extension(EntryPoint());
    }
    ~StepHold() {
        sqlite3_cancel_auto_extension(EntryPoint());
        instance_ = nullptr;
    }
    StepHold(const StepHold&) = delete;
    StepHold& operator=(const StepHold&) = delete;

    void WaitUntilHeld() { held_.wait(); }

private:
    static void (*EntryPoint())() { return reinterpret_cast<void (*)()>(&Register); }
    static int Register(sqlite3* db, const char**, const sqlite3_api_routines*) {
        return sqlite3_create_function(db, "hold", 0, SQLITE_UTF8, instance_, &Hold, nullptr, nullptr);
    }
    static void Hold(sqlite3_context* context, int, sqlite3_value**) {
        auto& hold = *static_cast<StepHold*>(sqlite3_user_data(context));
        hold.held_.count_down();
        hold.never_.wait();
    }

    static inline StepHold* instance_ = nullptr;
    std::latch held_{1};
    std::latch never_{1};
};

}  // namespace

TEST_F(SqliteDatabaseTest, BoundValuesAreStoredAsTheyStandAndTouchNoOtherRow) {
    SqliteDatabase db(path_);
    // Values that would change a statement that held them as text between double or single quotes.
    const std::vector<std::string> hostile = {"a\"b",         "email", "name", "'; DROP TABLE t; --",
                                              "\" OR 1=1 --", "été €", "x\ny"};
    for (const std::string& value : hostile)
        db.Execute("INSERT INTO t VALUES(NULL, ?, ?, ?, ?)", {value, value, std::string("1"), int64_t{-11246}});
    db.Execute("UPDATE t SET email = ? WHERE email = ?", {std::string("changed"), std::string("email")});

    const nlohmann::json rows = Rows();
    ASSERT_EQ(rows.size(), hostile.size());
    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i]);
        EXPECT_EQ(rows[i]["name"], hostile[i]);
        EXPECT_EQ(rows[i]["nameType"], "text");
        EXPECT_EQ(rows[i]["email"], hostile[i] == "email" ? "changed" : hostile[i]);
        // The column's affinity applies to a bound text as to a literal.
        EXPECT_EQ(rows[i]["flag"], 1);
        EXPECT_EQ(rows[i]["flagType"], "integer");
        EXPECT_EQ(rows[i]["n"], -11246);
    }

    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t WHERE email = ?", {std::string("a\"b")}), 1);
    EXPECT_EQ(db.QueryText("SELECT name FROM t WHERE id = ?", {int64_t{7}}), "x\ny");
    EXPECT_EQ(db.QueryText("SELECT name FROM t WHERE id = ?", {int64_t{99}}), std::nullopt);
}

TEST_F(SqliteDatabaseTest, StatementsStepThroughRowsAndReadColumns) {
    SqliteDatabase db(path_);
    db.Execute("INSERT INTO t VALUES(NULL, ?, NULL, ?, ?)", {std::string("one"), int64_t{0}, nullptr});
    db.Execute("INSERT INTO t VALUES(NULL, ?, ?, ?, ?)",
               {std::string("two"), std::string("b"), int64_t{1}, int64_t{5}});
    EXPECT_EQ(db.Changes(), 1);
    SqliteStatement rows = db.Prepare("SELECT name, email, n FROM t ORDER BY id");
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.ColumnText(0), "one");
    EXPECT_TRUE(rows.ColumnIsNull(1));
    EXPECT_EQ(rows.ColumnText(1), "");
    EXPECT_EQ(rows.ColumnInt(2), 0);
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.ColumnText(1), "b");
    EXPECT_EQ(rows.ColumnInt(2), 5);
    EXPECT_FALSE(rows.Step());
    db.Execute("DELETE FROM t");
    EXPECT_EQ(db.Changes(), 2);
}

TEST_F(SqliteDatabaseTest, FailuresThrowTheLibrarysCodeAndChangeNothing) {
    SqliteDatabase db(path_);
    db.Execute("INSERT INTO t(name) VALUES(?)", {std::string("kept")});
    const struct {
        const char* what;
        std::string sql;
        SqlValues values;
        int code;
    } cases[] = {
        {"a syntax error", "SELEC name FROM t", {}, SQLITE_ERROR},
        {"an unknown table", "SELECT * FROM nowhere", {}, SQLITE_ERROR},
        {"a second statement", "SELECT 1; DROP TABLE t", {}, SQLITE_MISUSE},
        {"an empty text", "  ", {}, SQLITE_MISUSE},
        {"a value too many", "SELECT ?", {int64_t{1}, int64_t{2}}, SQLITE_RANGE},
        {"a value missing", "SELECT ?, ?", {int64_t{1}}, SQLITE_RANGE},
        {"a constraint", "INSERT INTO t(id, name) VALUES(1, 'twin')", {}, SQLITE_CONSTRAINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            db.Execute(c.sql, c.values);
            ADD_FAILURE() << "no exception";
        } catch (const SqliteError& e) {
            EXPECT_EQ(e.code() & 0xff, c.code) << e.what();
            EXPECT_NE(std::string(e.what()), "");
        }
    }
    const nlohmann::json rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "kept");
}

TEST_F(SqliteDatabaseTest, OpeningNeedsAnExistingDatabaseFile) {
    EXPECT_THROW(SqliteDatabase(dir_.file("missing.db")), SqliteError);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("missing.db")));
    const std::string text = dir_.file("text.db");
    juvtest::WriteFile(text, juvtest::AsBytes("not a database, but long enough to be read as a header page"));
    EXPECT_THROW(
        {
            SqliteDatabase db(text);
            db.QueryInt("SELECT COUNT(*) FROM sqlite_master");
        },
        SqliteError);
    // An empty file is an empty database.
    juvtest::WriteFile(dir_.file("empty.db"), {});
    SqliteDatabase empty(dir_.file("empty.db"));
    EXPECT_EQ(empty.QueryInt("SELECT COUNT(*) FROM sqlite_master"), 0);
}

TEST_F(SqliteDatabaseTest, ATransactionIsUndoneUnlessCommitted) {
    SqliteDatabase db(path_);
    {
        SqliteTransaction transaction(db);
        db.Execute("INSERT INTO t(name) VALUES(?)", {std::string("undone")});
    }
    try {
        SqliteTransaction transaction(db);
        db.Execute("INSERT INTO t(name) VALUES(?)", {std::string("undone too")});
        throw std::runtime_error("a failure in between");
    } catch (const std::runtime_error&) {}
    {
        SqliteTransaction transaction(db);
        db.Execute("INSERT INTO t(name) VALUES(?)", {std::string("committed")});
        transaction.Commit();
    }
    const nlohmann::json rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "committed");
}

TEST_F(SqliteDatabaseTest, ALockHeldByAnotherConnectionFailsAWriteAsBusy) {
    SqliteDatabase db(path_);
    SqliteDatabase other(path_);
    other.Execute("BEGIN EXCLUSIVE");
    try {
        db.Execute("INSERT INTO t(name) VALUES(?)", {std::string("blocked")});
        ADD_FAILURE() << "no exception";
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.code() & 0xff, SQLITE_BUSY);
    }
    other.Execute("COMMIT");
    db.Execute("INSERT INTO t(name) VALUES(?)", {std::string("later")});
    EXPECT_EQ(Rows().size(), 1u);
}

// A statement the connection keeps serves its text again however its last use ended: failed, left in
// the middle of its rows (which must not keep the file locked), or used twice at once.
TEST_F(SqliteDatabaseTest, AKeptStatementServesAgainAfterAFailureOrAnUnfinishedRead) {
    SqliteDatabase db(path_);
    const std::string insert = "INSERT INTO t(id, name) VALUES(?, ?)";
    db.Execute(insert, {int64_t{1}, std::string("one")});
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            db.Execute(insert, {int64_t{1}, std::string("twin")});
            ADD_FAILURE() << "no exception";
        } catch (const SqliteError& e) {
            EXPECT_EQ(e.code() & 0xff, SQLITE_CONSTRAINT) << e.what();
        }
    }
    EXPECT_THROW(db.Execute(insert, {int64_t{2}}), SqliteError);  // a value missing
    db.Execute(insert, {int64_t{2}, std::string("two")});

    const std::string names = "SELECT name FROM t ORDER BY id";
    {
        SqliteStatement rows = db.Prepare(names);
        ASSERT_TRUE(rows.Step());
        // The same text meanwhile: a statement of its own, with rows of its own.
        SqliteStatement again = db.Prepare(names);
        ASSERT_TRUE(again.Step());
        ASSERT_TRUE(again.Step());
        EXPECT_EQ(again.ColumnText(0), "two");
        EXPECT_EQ(rows.ColumnText(0), "one");
    }
    // Left after its first row: another connection may write at once.
    SqliteDatabase other(path_);
    other.Execute("BEGIN EXCLUSIVE");
    other.Execute("INSERT INTO t(name) VALUES('three')");
    other.Execute("COMMIT");
    SqliteStatement rows = db.Prepare(names);
    std::vector<std::string> read;
    while (rows.Step()) read.push_back(rows.ColumnText(0));
    EXPECT_EQ(read, (std::vector<std::string>{"one", "two", "three"}));
}

// The kept statements go before the connection closes: a statement left would keep it, and its file,
// open.
TEST_F(SqliteDatabaseTest, ClosingFinalizesTheKeptStatementsAndLetsTheFileGo) {
    const auto descriptorsOnTheFile = [this] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ignored;
            if (std::filesystem::read_symlink(entry.path(), ignored) == path_) ++count;
        }
        return count;
    };
    {
        SqliteDatabase db(path_);
        db.Execute("INSERT INTO t(name) VALUES(?)", {std::string("kept")});
        EXPECT_EQ(db.QueryText("SELECT name FROM t"), "kept");
        EXPECT_EQ(descriptorsOnTheFile(), 1);
    }
    EXPECT_EQ(descriptorsOnTheFile(), 0);
    SqliteDatabase again(path_);
    EXPECT_EQ(again.QueryText("SELECT name FROM t"), "kept");
}

TEST_F(SqliteDatabaseTest, AnotherProgramsDatabaseIsReadWithoutLockingOrWritingAnything) {
    // A folder name with the characters that end a path or start an escape in a URI.
    const std::filesystem::path folder = dir_.path() / "a?b#c%41d";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "other.db").string();
    RunSqlite3(path, "PRAGMA journal_mode=WAL; CREATE TABLE t(v TEXT); INSERT INTO t VALUES('one'),('two');");
    const juvtest::Bytes before = juvtest::ReadFile(path);
    const auto read = [&] {
        SqliteDatabase db(path, SqliteAccess::ReadOnlyImmutable);
        EXPECT_EQ(db.QueryText("SELECT group_concat(v) FROM t"), "one,two");
        EXPECT_THROW(db.Execute("INSERT INTO t VALUES('three')"), SqliteError);
    };
    read();
    // No journal, write-ahead log or shared-memory file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    SqliteDatabase owner(path);
    owner.Execute("BEGIN EXCLUSIVE");  // the other program, busy writing
    read();
    owner.Execute("ROLLBACK");
    EXPECT_EQ(juvtest::ReadFile(path), before);
    EXPECT_THROW(SqliteDatabase(dir_.file("missing.db"), SqliteAccess::ReadOnlyImmutable), SqliteError);
}

// A file of the older form, on its rollback journal, takes the write-ahead log at its first open by this
// version and keeps it: a connection that does not ask for it, as an older version's, and the sqlite3
// command read and write it as before. Once the last connection has closed, the log's file stays, empty.
TEST_F(SqliteDatabaseTest, AnOlderFileTakesTheWriteAheadLogForGoodAndOlderConnectionsStillUseIt) {
    RunSqlite3(path_, "INSERT INTO t(name) VALUES('before');");
    {
        SqliteDatabase db(path_);
        EXPECT_FALSE(db.WritesAhead());
        db.UseWriteAheadLog();
        EXPECT_TRUE(db.WritesAhead());
        db.Execute("INSERT INTO t(name) VALUES(?)", {std::string("ours")});
        SqliteDatabase older(path_);
        EXPECT_EQ(older.QueryText("PRAGMA journal_mode"), "wal");
        older.Execute("INSERT INTO t(name) VALUES('older')");
        EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t"), 3);
    }
    ASSERT_TRUE(std::filesystem::exists(path_ + "-wal"));
    EXPECT_EQ(std::filesystem::file_size(path_ + "-wal"), 0u);
    EXPECT_EQ(RunSqlite3(path_, "PRAGMA journal_mode;"), "wal\n");
    EXPECT_EQ(Rows().size(), 3u);
    SqliteDatabase again(path_);
    again.UseWriteAheadLog();
    EXPECT_EQ(again.QueryInt("SELECT COUNT(*) FROM t"), 3);
}

// A commit leaves its pages in the log, however many: only a checkpoint moves them into the file, so
// that no commit pays for one.
TEST_F(SqliteDatabaseTest, CommitsStayInTheLogUntilACheckpoint) {
    SqliteDatabase db(path_);
    db.UseWriteAheadLog();
    const uintmax_t empty = std::filesystem::file_size(path_);
    // Some 2,000 pages: twice what SQLite's own checkpoint after a commit waits for.
    db.Execute("INSERT INTO t(name) VALUES(?)", {std::string(8u << 20, 'x')});
    EXPECT_EQ(std::filesystem::file_size(path_), empty);
    db.Checkpoint();
    EXPECT_GT(std::filesystem::file_size(path_), 8u << 20);
}

// Commits go unflushed only on a write-ahead log, and only while asked: on a rollback journal, a crash
// of the system could then cost the file itself.
TEST_F(SqliteDatabaseTest, CommitsGoUnflushedOnlyOnAWriteAheadLogAndOnlyWhileAsked) {
    constexpr int64_t kNormal = 1, kFull = 2;
    const auto level = [](SqliteDatabase& db) { return db.QueryInt("PRAGMA synchronous"); };
    SqliteDatabase journal(path_);
    {
        const CommitFlushing unflushed(journal, SqliteCommit::Unflushed);
        EXPECT_EQ(level(journal), kFull);
    }
    const std::string logged = dir_.file("logged.db");
    RunSqlite3(logged, "CREATE TABLE t(v TEXT);");
    SqliteDatabase log(logged);
    log.UseWriteAheadLog();
    {
        const CommitFlushing flushed(log, SqliteCommit::Flushed);
        EXPECT_EQ(level(log), kFull);
    }
    {
        const CommitFlushing unflushed(log, SqliteCommit::Unflushed);
        EXPECT_EQ(level(log), kNormal);
        EXPECT_THROW(log.Execute("INSERT INTO missing VALUES(1)"), SqliteError);
    }
    EXPECT_EQ(level(log), kFull) << "flushed again, however the statement ended";
}

// A connection serves one thread after another: the waiting thread of a window, then the
// user-interface thread, a statement prepared on one and stepped on the other.
TEST_F(SqliteDatabaseTest, ThreadsMayUseAConnectionOneAfterAnother) {
    SqliteDatabase db(path_);
    std::thread([&] { db.Execute("INSERT INTO t(name) VALUES(?)", {std::string("away")}); }).join();
    db.Execute("INSERT INTO t(name) VALUES(?)", {std::string("here")});
    {
        SqliteStatement rows = db.Prepare("SELECT name FROM t ORDER BY id");
        std::thread([&] { ASSERT_TRUE(rows.Step()); }).join();
        EXPECT_EQ(rows.ColumnText(0), "away");
    }
    std::vector<std::string> read;
    std::thread([&] {
        SqliteStatement rows = db.Prepare("SELECT name FROM t ORDER BY id");
        while (rows.Step()) read.push_back(rows.ColumnText(0));
    }).join();
    EXPECT_EQ(read, (std::vector<std::string>{"away", "here"}));
}

// A second thread that uses a connection while a first is inside one of its uses ends the program,
// naming the database, whichever use it makes.
TEST(SqliteDatabaseThreads, ASecondThreadInsideAConnectionEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using Use = std::function<void(SqliteDatabase&, std::optional<SqliteStatement>&)>;
    const std::vector<std::pair<const char*, Use>> uses = {
        {"prepare", [](SqliteDatabase& db, auto&) { db.Prepare("SELECT 1"); }},
        {"step", [](SqliteDatabase&, std::optional<SqliteStatement>& early) { early->Step(); }},
        {"give back", [](SqliteDatabase&, std::optional<SqliteStatement>& early) { early.reset(); }},
        {"changes", [](SqliteDatabase& db, auto&) { db.Changes(); }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        EXPECT_DEATH(
            {
                // SQLite's own lock would have the second thread wait for the first: without it, only
                // the check stops the second.
                sqlite3_shutdown();
                ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_MULTITHREAD), SQLITE_OK);
                StepHold hold;
                SqliteDatabase db(":memory:");
                std::optional<SqliteStatement> early = db.Prepare("SELECT 1");
                std::thread([&db] { db.QueryInt("SELECT hold()"); }).detach();
                hold.WaitUntilHeld();
                use(db, early);
            },
            "SQLite connection to :memory: used by two threads at once");
    }
}

}  // namespace JUV_TEST_FILE
