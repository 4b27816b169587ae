// The table of a certificate store in its "certificateslist.db": the schema, the row a certificate
// makes, and every statement the store runs. A row is named by the store's index, its id - 1
// (deletions leave gaps, so an index is not a position). Every value reaches SQLite as a bound
// parameter; the table's name, which no parameter can carry, is checked once, when the table opens.
// Every database failure throws SqliteError.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pki/Certificate.h"
#include "platform/SqliteDatabase.h"

namespace juv {

class CertificateTable {
public:
    // What a store's replacement rules read of the rows of an address.
    struct Holder {
        bool own;
        int32_t authorityType;
    };

    // How a table opens when its file has none of that name.
    enum class Missing {
        Create,  // a store's own opening: the table is made
        Refuse,  // a look at what the rows tell, which a table made now never can: SqliteError, nothing written
    };

    // Opens the existing database file and creates the table when the file has none of that name, unless
    // told to refuse. A name that is not a plain SQL name (letters, digits and "_", not led by a digit)
    // throws ArgumentError before the file is opened.
    CertificateTable(const std::string& databasePath, std::string tableName, Missing missing = Missing::Create);

    // Whether the opening created the table: its rows say nothing of the files beside it.
    bool Created() const { return created_; }

    // The index of the first row holding the value, -1 when none. Identifiers are stored in upper case:
    // one given in lower case finds the same row. Addresses are compared exactly.
    int32_t FindUID(std::string_view uid);
    int32_t FindEmail(std::string_view address);
    int32_t FindOwnEmail(std::string_view address);
    // The values of the row of the index; nothing when no row has it.
    std::optional<std::string> UIDAt(int32_t index);
    std::optional<std::string> EmailAt(int32_t index);
    // false also when no row has the index.
    bool IsOwn(int32_t index);
    // The UID of the row at the 0-based position in the table's row order.
    std::optional<std::string> UIDAtPosition(int32_t position);
    // The UID of the first row of the address.
    std::optional<std::string> UIDOfEmail(std::string_view address);
    int64_t CountUID(std::string_view uid);
    int64_t Count();
    std::vector<Holder> HoldersOf(std::string_view address);
    // The index and address of every own row, in the table's row order.
    std::vector<std::pair<int32_t, std::string>> OwnRows();

    // Inserts the certificate's row, or rewrites every row of its address in place (id and own kept).
    void Write(TCertificate& certificate, uint8_t own, int32_t validity);
    // Rewrites the row of the certificate's UID in place (id and own kept).
    void Update(TCertificate& certificate, int32_t validity);
    void Delete(int32_t index);
    void DeleteOwn(std::string_view address);
    void SetValidity(int32_t index, int32_t code);

    // BEGIN on the store's connection, rolled back unless committed.
    SqliteTransaction Transaction() { return SqliteTransaction(db_); }
    // How many writes went through the table: what was read of its rows before one may be stale.
    uint64_t Writes() const { return writes_; }

private:
    // head + the table's name + tail, as one statement's text.
    std::string Sql(std::string_view head, std::string_view tail = "") const;
    void CreateWhenMissing();
    int32_t FindIndex(std::string_view condition, const SqlValues& values);
    // Rewrites the rows whose key column holds the certificate's value, their own flag kept.
    void UpdateBy(std::string_view key, TCertificate& certificate, int32_t validity);

    std::string name_;
    SqliteDatabase db_;
    uint64_t writes_ = 0;
    bool created_ = false;
};

}  // namespace juv
