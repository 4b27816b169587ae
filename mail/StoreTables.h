// What each of the four mail stores keeps where: its folder and database under the data root, its
// table, its trace numbers, and the columns it keeps beside the table's own (a table made before them
// gets them when the store opens).
#pragma once

#include <string>
#include <string_view>

#include "mail/EmailStores.h"
#include "platform/SqliteDatabase.h"

namespace juv {

// Which rows Count and Load select for an account.
enum class Selection { BySender, ByRecipient, Every };

// A condition on rows and its values.
struct RowFilter {
    std::string sql;
    SqlValues values;
};

struct StoreTraits {
    std::string_view folder;  // under the data root + "/JUV/"
    std::string_view database;
    std::string_view table;
    int insertTrace, deleteTrace, loadTrace;
    Selection selection;
    // The column naming the folder of the mail's own (a received mail's key, or a random one).
    std::string_view folderColumn;
    // The sent store and the queue, which every sending writes, on a write-ahead log: a commit is one
    // flush. The others keep the rollback journal their files were made with.
    SqliteJournal journal;
};

StoreTraits Traits(StoreKind kind);
std::string Table(StoreKind kind);

// The table as every store of the kind has always made it.
std::string CreateTable(StoreKind kind);

// The inbox's rows whose To list is one item ("address;") and the others: each kind has an index of its
// own, so that an account's mails are counted without reading the table.
constexpr std::string_view kOneRecipient = "instr(toAddress, ';') = length(toAddress)";
constexpr std::string_view kManyRecipients = "instr(toAddress, ';') <> length(toAddress)";

// Gives the table the columns it keeps beside its own, where it lacks them: the mail's folder in every
// store, the Message-ID in the sent store and the queue (each queued row without one gets one of its
// own, for all its attempts), the sending stage and the claim in the queue, and in the inbox a unique
// index on its key and the two indexes of its recipients. A database without the store's table is left
// as it is. True when a column was added: the table was new or of an older form.
bool AddStoreColumns(SqliteDatabase& db, StoreKind kind);

}  // namespace juv
