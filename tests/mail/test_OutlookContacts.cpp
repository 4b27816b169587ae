/*
 * Tests how contacts are read from a Thunderbird profile and that Outlook contacts cannot be
 * reached. Each test writes an abook.mab (Mork) or abook.sqlite file into a scratch Thunderbird
 * home and calls ReadThunderbirdAddressBook with a recording log. When both files exist, the Mork
 * file is the one read. The sqlite3 tool builds the SQLite book from Thunderbird's three tables
 * plus the caller's INSERT statements.
 */
#include "mail/OutlookContacts.h"

#include "ThunderbirdHome.h"
#include "platform/Exception.h"
#include "platform/SqliteDatabase.h"
#include "services/Language.h"
#include "support/RecordingLog.h"

#include <gtest/gtest.h>

namespace JUV_TEST_FILE {

using namespace juv;
using Lines = std::vector<std::string>;

namespace {

class ThunderbirdAddressBookTest : public ::testing::Test {
protected:
    // English is set so that the exception texts compared below match.
    void SetUp() override { CurrentLanguage().SetLanguage(kLanguageEnglish); }

    // An address book of Thunderbird's SQLite form, as its tables stand.
    void WriteSqliteBook(const std::string& rows) const {
        // ProfileFile("") names the profile directory, which must exist before sqlite3 can create
        // the database in it.
        std::filesystem::create_directories(home_.ProfileFile(""));
        juvtest::RunSqlite3(home_.ProfileFile("abook.sqlite"),
                            "CREATE TABLE properties (card TEXT, name TEXT, value TEXT);"
                            "CREATE TABLE lists (uid TEXT PRIMARY KEY, name TEXT, nickName TEXT, description TEXT);"
                            "CREATE TABLE list_cards (list TEXT, card TEXT, PRIMARY KEY(list, card));" +
                                rows);
    }

    mailtest::ThunderbirdHome home_;
    juvtest::RecordingLog log_;
};

std::string Fixture() { return juvtest::ReadText(juvtest::TestPath("mail/fixtures/abook.mab")); }

std::string Numbered(size_t count, const std::string& content) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += content + std::to_string(i) + "@example.com\n";
    return text;
}

}  // namespace

TEST_F(ThunderbirdAddressBookTest, MorkLinesAreCutAndFilteredIntoAddressesLastFirst) {
    home_.WriteProfileFile("abook.mab", Fixture());
    EXPECT_EQ(ReadThunderbirdAddressBook(log_),
              (Lines{"https:www.example.com~henry@home", "grace@example.com", "eve@example.com",
                     "dave@example.com=", "carol@example.net", "alice@example.com"}));
    // CR LF ends lines as well.
    std::string crlf;
    // Each LF becomes CR LF, and the same six addresses are still expected.
    for (const char c : Fixture()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    home_.WriteProfileFile("abook.mab", crlf);
    EXPECT_EQ(ReadThunderbirdAddressBook(log_)->size(), 6u);
}

TEST_F(ThunderbirdAddressBookTest, AFileOfNoMoreThanTheHeaderGivesAnEmptyList) {
    // Files of up to 24 lines yield nothing, so those lines count as header; at 25 lines only the
    // last one, a24, comes through.
    for (const size_t lines : {0u, 10u, 24u}) {
        SCOPED_TRACE(lines);
        home_.WriteProfileFile("abook.mab", Numbered(lines, "header"));
        EXPECT_EQ(ReadThunderbirdAddressBook(log_), Lines{});
    }
    home_.WriteProfileFile("abook.mab", Numbered(25, "a"));
    EXPECT_EQ(ReadThunderbirdAddressBook(log_), Lines{"a24@example.com"});
}

TEST_F(ThunderbirdAddressBookTest, WithoutAMorkFileThePrimaryAddressesOfTheSqliteBookAreRead) {
    // Only non-empty values under the exact name 'PrimaryEmail' are expected: c2's empty value,
    // c4's lower-case name and c1's SecondEmail are left out, and c3's display form is kept whole.
    WriteSqliteBook(
        "INSERT INTO properties VALUES"
        "('c1','DisplayName','Alice'),('c1','PrimaryEmail','alice@example.com'),('c1','SecondEmail','a2@example.com'),"
        "('c2','PrimaryEmail',''),('c3','PrimaryEmail','Bob Smith <bob@example.org>'),"
        "('c4','primaryemail','not@this.one'),('c5','PrimaryEmail','carol@example.net');");
    const juvtest::Bytes before = juvtest::ReadFile(home_.ProfileFile("abook.sqlite"));
    EXPECT_EQ(ReadThunderbirdAddressBook(log_),
              (Lines{"alice@example.com", "Bob Smith <bob@example.org>", "carol@example.net"}));
    // Reading must leave the database byte for byte as it was.
    EXPECT_EQ(juvtest::ReadFile(home_.ProfileFile("abook.sqlite")), before);
    // Nothing was written beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_.ProfileFile("")),
                            std::filesystem::directory_iterator()),
              1);
    // The Mork file wins when both exist.
    home_.WriteProfileFile("abook.mab", Numbered(25, "mork"));
    EXPECT_EQ(ReadThunderbirdAddressBook(log_), Lines{"mork24@example.com"});
}

TEST_F(ThunderbirdAddressBookTest, NoBookGivesNothingAndOneThatCannotBeReadThrows) {
    EXPECT_EQ(ReadThunderbirdAddressBook(log_), std::nullopt);
    // With no book at all, the read still logs both its start and its end.
    EXPECT_EQ(log_.TakeLines(), (Lines{"Start 90", "End 90"}));

    home_.WriteProfileFile("abook.sqlite", "not a database, but long enough to be read as a header page");
    EXPECT_THROW(ReadThunderbirdAddressBook(log_), SqliteError);
    // The SqliteError cuts the read short, so no end line is logged.
    EXPECT_EQ(log_.TakeLines(), Lines{"Start 90"});

    // A directory named abook.mab exists but cannot be read as a file, which gives the message
    // asking to close Thunderbird.
    std::filesystem::create_directories(home_.ProfileFile("abook.mab"));  // exists, and cannot be read
    try {
        ReadThunderbirdAddressBook(log_);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "To access to contacts list, Thunderbird should be closed");
    }
}

TEST(OutlookContact, OutlookDoesNotExistOnThisSystem) {
    try {
        // Constructing OutlookContact throws on this system.
        OutlookContact();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Outlook is not available on this system");
    }
}

}  // namespace JUV_TEST_FILE
