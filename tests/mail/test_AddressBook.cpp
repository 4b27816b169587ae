/*
 * Checks TAddressBook against the SQLite database it keeps in the JUV/AddressBook folder of the
 * data root, reading the file back through the sqlite3 command line rather than through the book.
 * The fixture's SettingsScope supplies the book's parameters and collects its trace lines; tests
 * drain them with TakeLines to compare the Start and End lines each operation writes. Tests cover
 * first start and reopening, the result of each operation in turn, values that look like SQL,
 * databases the book cannot use, and how failed look-ups and inserts set the error.
 */
#include "mail/AddressBook.h"

#include "pki/SettingsScope.h"
#include "platform/DataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

namespace JUV_TEST_FILE {

using namespace juv;
using Lines = std::vector<std::string>;

namespace {

// The Part's statement, as `sqlite3 .schema` prints it back.
const std::string kSchema =
    "CREATE TABLE addressbook(id INTEGER PRIMARY KEY, emailAddress TEXT NOT NULL, name TEXT, hasCertificate BOOL NOT "
    "NULL);\n";

class AddressBookTest : public ::testing::Test {
protected:
    // The folder and the database file the book creates on its first start.
    std::string Folder() const { return GetAppDataRoot() + "/JUV/AddressBook"; }
    std::string Database() const { return Folder() + "/addressbook.db"; }
    // Each call opens a new book from the same settings, so a reopened book sees the file as the
    // last one left it.
    std::unique_ptr<TAddressBook> Open() { return std::make_unique<TAddressBook>(settings_.Parameters()); }
    // A database file prepared by another program before the book opens it.
    void Prepare(const std::string& sql) {
        // The folder must exist before sqlite3 can create the database inside it.
        std::filesystem::create_directories(Folder());
        juvtest::RunSqlite3(Database(), sql);
    }
    // The table's rows as sqlite3 reads them, [emailAddress, name, hasCertificate] each.
    nlohmann::json Rows(const std::string& table = "addressbook") {
        const std::string out = juvtest::RunSqlite3(
            Database(), ".mode json\nSELECT emailAddress, name, hasCertificate FROM " + table + ";");
        nlohmann::json rows = nlohmann::json::array();
        // In JSON mode sqlite3 prints nothing for an empty table, which is not valid JSON to
        // parse.
        if (out.empty()) return rows;
        for (const auto& row : nlohmann::json::parse(out))
            rows.push_back({row["emailAddress"], row["name"], row["hasCertificate"]});
        return rows;
    }

    pkitest::SettingsScope settings_;
};

std::string Show(const std::unique_ptr<TContact>& contact) {
    // Unusable databases give null, while an index with no row gives an empty contact, which shows
    // as "||0".
    if (contact == nullptr) return "null";
    return contact->GetEmailAddress() + "|" + contact->GetName() + "|" + (contact->GetHasCertificate() ? "1" : "0");
}

TEST_F(AddressBookTest, FirstStartMakesThePrivateDatabaseWithThePartsTableAndALaterStartKeepsIt) {
    auto book = Open();
    EXPECT_EQ(book->GetLastError(), 0);
    // Opening writes no trace lines; only the operations below do.
    EXPECT_EQ(settings_.TakeLines(), Lines{});
    EXPECT_EQ(juvtest::FileMode(Folder()), 0700u);
    EXPECT_EQ(juvtest::FileMode(Database()), 0600u);
    EXPECT_EQ(juvtest::RunSqlite3(Database(), ".schema"), kSchema);

    book->AddContact(TContact("jeanne@example.org", "Jeanne Martin", true));
    book.reset();
    // Reopening keeps the row and does not create the table a second time.
    book = Open();
    EXPECT_EQ(book->GetLastError(), 0);
    EXPECT_EQ(book->GetCount(), 1);
    EXPECT_EQ(juvtest::RunSqlite3(Database(), ".schema"), kSchema);

    // An empty file left by a start that stopped early is a database without tables.
    book.reset();
    // The empty file is opened as an empty database, and the table is created in it.
    std::filesystem::remove(Database());
    juvtest::WriteFile(Database(), {});
    EXPECT_EQ(Open()->GetLastError(), 0);
    EXPECT_EQ(juvtest::RunSqlite3(Database(), ".schema"), kSchema);
}

TEST_F(AddressBookTest, OperationsGiveThePartsResultsAndTraces) {
    // Adding writes the existence look-up's own Start 31 and End 31 inside its Start 27 and End
    // 27; GetCount writes nothing.
    const Lines add = {"Start 27", "Start 31", "End 31", "End 27"};
    const Lines get = {"Start 30", "End 30"};
    const Lines exists = {"Start 31", "End 31"};
    const Lines del = {"Start 28", "End 28"};
    auto book = Open();
    const auto count = [&] { return std::to_string(book->GetCount()); };
    const auto addContact = [&](const char* address, const char* name, bool flag) {
        return [&book, address, name, flag] {
            book->AddContact(TContact(address, name, flag));
            return std::string();
        };
    };
    const auto contactAt = [&](int32_t index) { return [&book, index] { return Show(book->GetContact(index)); }; };
    const auto has = [&](const char* address) {
        return [&book, address] { return std::string(book->ContactExists(address) ? "true" : "false"); };
    };
    const auto remove = [&](const char* address) {
        return [&book, address] {
            book->DeleteContact(address);
            return std::string();
        };
    };
    const struct {
        const char* what;
        std::function<std::string()> run;
        std::string result;
        Lines traces;
    } steps[] = {
        {"count of a new book", count, "0", {}},
        {"add", addContact("alice@example.org", "Alice Martin", true), "", add},
        {"add the address in other letter case", addContact("Alice@Example.org", "Other", false), "", add},
        {"add it again under another name and flag", addContact("alice@example.org", "Renamed", false), "", add},
        {"count", count, "2", {}},
        {"first row", contactAt(0), "alice@example.org|Alice Martin|1", get},
        {"second row", contactAt(1), "Alice@Example.org|Other|0", get},
        {"at the count", contactAt(2), "||0", get},
        {"far beyond", contactAt(1000), "||0", get},
        {"negative index", contactAt(-1), "||0", get},
        {"exists", has("alice@example.org"), "true", exists},
        {"exists in another letter case", has("ALICE@EXAMPLE.ORG"), "false", exists},
        {"exists as a part", has("alice"), "false", exists},
        {"delete an absent address", remove("nobody@example.org"), "", del},
        {"count after deleting nothing", count, "2", {}},
        {"add a third", addContact("bob@example.org", "Bob", false), "", add},
        {"delete the first", remove("alice@example.org"), "", del},
        {"rows keep their order", contactAt(0), "Alice@Example.org|Other|0", get},
        {"second after the deletion", contactAt(1), "bob@example.org|Bob|0", get},
        {"another program's copy of a row",
         [&] {
             // A second row for bob's address, written outside the book, so the delete below must
             // remove both.
             return juvtest::RunSqlite3(Database(), "INSERT INTO addressbook VALUES(NULL, 'bob@example.org', 'B', 1);");
         },
         "",
         {}},
        {"count with the copy", count, "3", {}},
        {"delete every row of the address", remove("bob@example.org"), "", del},
        {"count after it", count, "1", {}},
    };
    // Each step drains earlier lines first, so only its own traces are compared.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        settings_.TakeLines();
        EXPECT_EQ(step.run(), step.result);
        EXPECT_EQ(book->GetLastError(), 0);
        EXPECT_EQ(settings_.TakeLines(), step.traces);
    }
    // Only the differently cased alice row is left.
    EXPECT_EQ(Rows(), nlohmann::json::parse(R"([["Alice@Example.org", "Other", 0]])"));
}

TEST_F(AddressBookTest, HostileValuesAreStoredVerbatimAndChangeNothingElse) {
    // The list holds quotes, LIKE wildcards, column names, SQL fragments, strings that read as 1
    // and NULL, and non-ASCII bytes; each must be treated as plain data.
    const std::vector<std::string> values = {
        "\"",
        "a\"b\"c",
        "%",
        "_",
        "emailAddress",
        "name",
        "hasCertificate",
        "'; DROP TABLE addressbook; --",
        "\"); DELETE FROM addressbook; --",
        "x' OR '1'='1",
        "1",
        "NULL",
        "jean\xc3\xa9@exa\xe2\x80\x8bmple.org",
    };
    auto book = Open();
    book->AddContact(TContact("keep@example.org", "Kept", true));
    const nlohmann::json kept = nlohmann::json::parse(R"(["keep@example.org", "Kept", 1])");

    // Absent, each value finds nothing and deletes nothing: no wildcard, no column, no statement.
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(book->ContactExists(value));
        book->DeleteContact(value);
        EXPECT_EQ(book->GetLastError(), 0);
    }
    // Nothing was deleted, so the kept row is the only one left.
    EXPECT_EQ(Rows(), nlohmann::json::array({kept}));

    nlohmann::json expected = nlohmann::json::array({kept});
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        book->AddContact(TContact(value, value + " (name)", false));
        EXPECT_EQ(book->GetLastError(), 0);
        EXPECT_TRUE(book->ContactExists(value));
        expected.push_back({value, value + " (name)", 0});
    }
    EXPECT_EQ(Rows(), expected);
    // Index i + 1, because the kept row sits at index 0.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(Show(book->GetContact(static_cast<int32_t>(i + 1))), values[i] + "|" + values[i] + " (name)|0");

    for (const std::string& value : values) book->DeleteContact(value);
    EXPECT_EQ(Rows(), nlohmann::json::array({kept}));
    // The schema is unchanged, so none of the values ran as a statement.
    EXPECT_EQ(juvtest::RunSqlite3(Database(), ".schema"), kSchema);
}

TEST_F(AddressBookTest, AnUnusableDatabaseFailsEveryOperationWith11217AndStaysAsItWas) {
    // A foreign table opens with no error but fails every query; a file that is not a database
    // fails to connect; a file in place of the folder fails to create.
    const struct {
        const char* what;
        std::function<void()> prepare;
        int32_t construction;
        const char* text;
    } cases[] = {
        {"a database holding another table",
         [&] { Prepare("CREATE TABLE other(emailAddress TEXT); INSERT INTO other VALUES('keep@example.org');"); }, 0,
         ""},
        {"a file that is not a database",
         [&] {
             std::filesystem::create_directories(Folder());
             juvtest::WriteFile(Database(), juvtest::AsBytes(std::string(4096, 'x')));
         },
         kAddressBookConnectionError, "The database connection fails!"},
        {"a file in place of the folder",
         [&] {
             std::filesystem::create_directories(GetAppDataRoot() + "/JUV");
             juvtest::WriteFile(Folder(), juvtest::AsBytes("not a folder"));
         },
         kAddressBookFileError, "Unable to create database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(GetAppDataRoot() + "/JUV/AddressBook");
        c.prepare();
        // Reads the database, or the file standing where the folder should be, so it can be
        // compared after the book is gone.
        const std::string before = juvtest::ReadText(std::filesystem::is_directory(Folder()) ? Database() : Folder());
        auto book = Open();
        EXPECT_EQ(book->GetLastError(), c.construction);
        if (c.construction != 0)
            EXPECT_TRUE(book->GetErrorMessage().find(c.text) != std::string::npos) << book->GetErrorMessage();

        // A failed count returns -1 and sets kAddressBookQueryError, as every operation below
        // does.
        EXPECT_EQ(book->GetCount(), -1);
        EXPECT_EQ(book->GetLastError(), kAddressBookQueryError);
        EXPECT_TRUE(book->GetErrorMessage().find("Error in a database query!") != std::string::npos);
        settings_.TakeLines();
        book->AddContact(TContact("new@example.org", "New", true));
        EXPECT_EQ(book->GetLastError(), kAddressBookQueryError);
        // The failed look-up writes nothing, and only it misses its End line.
        EXPECT_EQ(settings_.TakeLines(), (Lines{"Start 27", "Start 31", "End 27"}));
        book->DeleteContact("keep@example.org");
        EXPECT_EQ(book->GetLastError(), kAddressBookQueryError);
        EXPECT_EQ(settings_.TakeLines(), (Lines{"Start 28", "End 28"}));
        // A failed read returns null, not the empty contact that a missing index gives, and writes
        // no End line.
        EXPECT_EQ(book->GetContact(0), nullptr);
        EXPECT_EQ(book->GetLastError(), kAddressBookQueryError);
        EXPECT_EQ(settings_.TakeLines(), Lines{"Start 30"});
        EXPECT_FALSE(book->ContactExists("keep@example.org"));
        EXPECT_EQ(book->GetLastError(), kAddressBookQueryError);
        EXPECT_EQ(settings_.TakeLines(), Lines{"Start 31"});
        book.reset();
        // The failed operations and closing the book left the file exactly as it was prepared.
        EXPECT_EQ(juvtest::ReadText(std::filesystem::is_directory(Folder()) ? Database() : Folder()), before);
    }
}

TEST_F(AddressBookTest, AFailedLookupAddsNothingAndTheNextReadClearsTheError) {
    // Reads of "addressbook" fail (an integer overflow) while inserts reach the table "rows": an insert
    // after the failed look-up would write a second row for an address already there.
    Prepare(
        "CREATE TABLE rows(id INTEGER PRIMARY KEY, emailAddress TEXT NOT NULL, name TEXT, hasCertificate BOOL NOT "
        "NULL);"
        "INSERT INTO rows VALUES(NULL, 'alice@example.org', 'Alice', 1);"
        "CREATE VIEW addressbook AS SELECT * FROM rows WHERE abs(-9223372036854775807 - 1) > 0;"
        "CREATE TRIGGER write INSTEAD OF INSERT ON addressbook BEGIN "
        "INSERT INTO rows VALUES(NULL, new.emailAddress, new.name, new.hasCertificate); END;");
    auto book = Open();
    ASSERT_EQ(book->GetLastError(), 0);
    // The look-up fails, so the add stops without writing; the table still holds only alice's
    // first row.
    book->AddContact(TContact("alice@example.org", "Alice again", false));
    EXPECT_EQ(book->GetLastError(), kAddressBookQueryError);
    EXPECT_EQ(Rows("rows"), nlohmann::json::parse(R"([["alice@example.org", "Alice", 1]])"));
    book.reset();

    // The Part's table, refusing inserts: the failed insert leaves -11217, which the next read clears.
    std::filesystem::remove_all(Folder());
    Prepare(kSchema + "CREATE TRIGGER refuse BEFORE INSERT ON addressbook BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    book = Open();
    book->AddContact(TContact("bob@example.org", "Bob", true));
    EXPECT_EQ(book->GetLastError(), kAddressBookQueryError);
    // Reading index 0 of the empty table gives the empty contact and resets the error to 0.
    EXPECT_EQ(Show(book->GetContact(0)), "||0");
    EXPECT_EQ(book->GetLastError(), 0);
}

}  // namespace

}  // namespace JUV_TEST_FILE
