// The address book: the correspondents the user can send encrypted mail to (people whose certificate
// the system holds, and the user's own accounts), one row each in the table "addressbook" of
// JUV/AddressBook/addressbook.db under the data root. Addresses are compared exactly, letter case
// included. Every value reaches SQLite as a bound parameter, so no value can change what a statement
// does.
//
// Operations keep their outcome in the last error (0 or a negative code) and never throw; the traced
// ones write "Start N" and "End N" lines to the book's log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "mail/MailDatabase.h"
#include "services/LogSink.h"

namespace juv {

constexpr int32_t kAddressBookFileError = kDatabaseFileError;
constexpr int32_t kAddressBookConnectionError = kDatabaseConnectionError;
constexpr int32_t kAddressBookQueryError = kDatabaseQueryError;

// One entry of the book; the name is the display name the caller builds from the holder's names.
class TContact {
public:
    TContact() = default;
    TContact(std::string emailAddress, std::string name, bool hasCertificate)
        : emailAddress_(std::move(emailAddress)), name_(std::move(name)), hasCertificate_(hasCertificate) {}

    std::string GetEmailAddress() const { return emailAddress_; }
    std::string GetName() const { return name_; }
    bool GetHasCertificate() const { return hasCertificate_; }
    void SetEmailAddress(std::string emailAddress) { emailAddress_ = std::move(emailAddress); }
    void SetName(std::string name) { name_ = std::move(name); }
    void SetHasCertificate(bool hasCertificate) { hasCertificate_ = hasCertificate; }

private:
    std::string emailAddress_;
    std::string name_;
    bool hasCertificate_ = false;
};

class TAddressBook {
public:
    // Creates the folder (0700) and the empty database file (0600) when missing, opens the book's one
    // connection and makes the table when the database holds no table at all; a database holding other
    // tables is used as it is. Failures stay in the error: -11208 when the folder or the file cannot be
    // made, -11211 when the connection or the table fails; every later operation then fails with -11217.
    // The log receives the trace lines and must outlive the book.
    explicit TAddressBook(LogSink& log);
    ~TAddressBook();
    TAddressBook(const TAddressBook&) = delete;
    TAddressBook& operator=(const TAddressBook&) = delete;

    // The number of rows; -1 with -11217 on failure.
    int32_t GetCount();
    // Inserts the contact when no row has its address; a row already there stays as it is, name and
    // flag included. When the address cannot be looked for, nothing is written (-11217).
    void AddContact(const TContact& contact);
    // Deletes every row with exactly that address; an absent address changes nothing.
    void DeleteContact(const std::string& emailAddress);
    // The row at the index (from 0) in the table's storage order; an empty contact when there is no
    // such row (a negative index included), null with -11217 on failure.
    std::unique_ptr<TContact> GetContact(int32_t index);
    // false with -11217 on failure.
    bool ContactExists(const std::string& emailAddress);

    std::string GetErrorMessage() const;
    int32_t GetLastError() const { return error_; }

private:
    // Runs the statements of the body on the connection; a failure, or a book without connection, sets
    // -11217 and gives false.
    template <class Body>
    bool Run(Body&& body);

    LogSink& log_;
    std::string folder_;
    std::string databasePath_;
    MailDatabase database_;
    int32_t error_ = 0;
};

}  // namespace juv
