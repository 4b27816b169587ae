// The SQLite database of one object of the mail layer (the address book, each mail store): its file in
// a private folder under the data root, one connection kept for the object's whole life, and the
// object's table, made when the database holds no table at all. A database that holds other tables is
// used as it is: the object's statements then fail.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "platform/SqliteDatabase.h"

namespace juv {

constexpr int32_t kDatabaseFileError = -11208;
constexpr int32_t kDatabaseConnectionError = -11211;
constexpr int32_t kDatabaseQueryError = -11217;

class MailDatabase {
public:
    MailDatabase() = default;
    MailDatabase(const MailDatabase&) = delete;
    MailDatabase& operator=(const MailDatabase&) = delete;

    // Creates the folder (0700) and the empty database file (0600) when missing, then opens the
    // connection and runs createTable when the database holds no table. 0; -11208 when the folder or
    // the file cannot be made, -11211 when the connection or the table fails (there is then none).
    int32_t Open(const std::string& folder, const std::string& path, std::string_view createTable);

    bool IsOpen() const { return db_ != nullptr; }
    // The open connection; only while IsOpen().
    SqliteDatabase& Connection() { return *db_; }

    // Runs the body's statements on the connection: false when there is none or the body throws.
    template <class Body>
    bool Run(Body&& body) {
        if (db_ == nullptr) return false;
        try {
            body(*db_);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    std::unique_ptr<SqliteDatabase> db_;
};

}  // namespace juv
