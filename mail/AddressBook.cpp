/*
 * Keeps the contacts in an SQLite table, addressbook, under the app data root's JUV/AddressBook
 * folder, opened by the constructor. Every query goes through Run, which turns a failed database
 * run into kAddressBookQueryError in error_. Each public operation but AddContact clears error_
 * first; AddContact relies on ContactExists clearing it. Operations are wrapped in an
 * OperationTrace, ended only when they reach their end.
 */
#include "mail/AddressBook.h"

#include "platform/DataRoot.h"
#include "platform/SqliteDatabase.h"
#include "services/ErrorManagement.h"
#include "services/OperationTrace.h"

namespace juv {

namespace {

// Numbers that name each operation in the log's trace lines.
constexpr int kTraceAddContact = 27;
constexpr int kTraceDeleteContact = 28;
constexpr int kTraceGetContact = 30;
constexpr int kTraceContactExists = 31;

constexpr const char* kCreateTable =
    "CREATE TABLE addressbook(id INTEGER PRIMARY KEY, emailAddress TEXT NOT NULL, name TEXT, hasCertificate BOOL NOT "
    "NULL);";

// The row at the offset, when there is one, into the contact.
void ReadRow(SqliteDatabase& db, int32_t offset, TContact& contact) {
    // With no ORDER BY, the offset counts rows in SQLite's scan order; an offset past the last row
    // leaves the contact as it was.
    SqliteStatement row = db.Prepare("SELECT emailAddress, name, hasCertificate FROM addressbook LIMIT 1 OFFSET ?",
                                     {int64_t{offset}});
    if (!row.Step()) return;
    contact.SetEmailAddress(row.ColumnText(0));
    contact.SetName(row.ColumnText(1));
    contact.SetHasCertificate(row.ColumnInt(2) != 0);
}

}  // namespace

TAddressBook::TAddressBook(LogSink& log)
    : log_(log), folder_(GetAppDataRoot() + "/JUV/AddressBook/"), databasePath_(folder_ + "addressbook.db") {
    error_ = database_.Open(folder_, databasePath_, kCreateTable);
}

TAddressBook::~TAddressBook() = default;

template <class Body>
bool TAddressBook::Run(Body&& body) {
    // Run leaves error_ alone on success, so callers clear it beforehand.
    if (database_.Run(std::forward<Body>(body))) return true;
    error_ = kAddressBookQueryError;
    return false;
}

int32_t TAddressBook::GetCount() {
    error_ = 0;
    // The -1 stays when the query fails; an empty result counts as 0.
    int32_t count = -1;
    Run([&](SqliteDatabase& db) {
        count = static_cast<int32_t>(db.QueryInt("SELECT COUNT(*) from addressbook").value_or(0));
    });
    return count;
}

void TAddressBook::AddContact(const TContact& contact) {
    OperationTrace trace(log_, kTraceAddContact);
    // A failed look-up must not become an insert: the address could be there already.
    if (!ContactExists(contact.GetEmailAddress()) && error_ == 0) {
        Run([&](SqliteDatabase& db) {
            db.Execute(
                "INSERT INTO addressbook VALUES(NULL, ?, ?, ?);",
                {contact.GetEmailAddress(), contact.GetName(), std::string(contact.GetHasCertificate() ? "1" : "0")});
        });
    }
    trace.End();
}

void TAddressBook::DeleteContact(const std::string& emailAddress) {
    OperationTrace trace(log_, kTraceDeleteContact);
    error_ = 0;
    Run([&](SqliteDatabase& db) { db.Execute("DELETE FROM addressbook WHERE emailAddress = ?", {emailAddress}); });
    trace.End();
}

std::unique_ptr<TContact> TAddressBook::GetContact(int32_t index) {
    OperationTrace trace(log_, kTraceGetContact);
    error_ = 0;
    auto contact = std::make_unique<TContact>();
    // SQLite reads a negative offset as 0, which would give the first row.
    if (index >= 0 && !Run([&](SqliteDatabase& db) { ReadRow(db, index, *contact); })) return nullptr;
    trace.End();
    return contact;
}

bool TAddressBook::ContactExists(const std::string& emailAddress) {
    OperationTrace trace(log_, kTraceContactExists);
    error_ = 0;
    int64_t count = 0;
    const bool read = Run([&](SqliteDatabase& db) {
        count = db.QueryInt("SELECT COUNT(*) from addressbook WHERE emailAddress = ?;", {emailAddress}).value_or(0);
    });
    // A failed query reads as absent, with error_ telling it apart and the trace left unended.
    if (!read) return false;
    trace.End();
    return count != 0;
}

std::string TAddressBook::GetErrorMessage() const { return GetErrorText(error_); }

}  // namespace juv
