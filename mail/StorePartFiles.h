// The part files of a mail store's mails (mail/EmailStores.h): which parts of a message its row keeps,
// the files of a mail being stored, made in its folder in transit, the folders of rows being rewritten
// or deleted, out of their place meanwhile, and the files that rows name, among them those of rows an
// older version stored in the store's folder itself. Beside them, the files a store does not keep: the
// sent mail's copies made for sending, and the plain bodies a killed run left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mail/StoreTables.h"

namespace juv {

class MimeMessage;
struct MimePart;
class SqliteDatabase;
class StoreFolders;
class TParameters;

// Whether the entry is a file (not a link) holding exactly these bytes.
bool HoldsBytes(const std::string& path, const std::vector<uint8_t>& data);

// The parts a row keeps, in the message's order: those under the program's names, of two bodies only the
// later, which a reading stands by.
std::vector<const MimePart*> KeptParts(const MimeMessage& message);
// Logs each part of the message that the row does not keep.
void LogLeftOut(const MimeMessage& message, const std::vector<const MimePart*>& kept, TParameters& settings);

// The part files of a mail being stored, made in its folder in transit and moved to its place before a
// row names it, its placing recorded until then (StoreFolders::PlaceNew); the folder goes again unless
// the mail's row was stored.
class NewParts {
public:
    // Throws MailError when the folder cannot be made.
    NewParts(const StoreFolders& folders, std::string key);
    ~NewParts();
    NewParts(const NewParts&) = delete;
    NewParts& operator=(const NewParts&) = delete;

    // Creates the part's file, or finds it there already with the same bytes (the same part twice);
    // false when the name holds anything else or the file cannot be made (logged). A part read from a
    // file becomes a second name of that file: its bytes are not written again.
    bool Save(const MimePart& part, TParameters& settings) const;
    // Moves the folder to its place. Throws MailError (logged) when it cannot: the folder is left in
    // transit and whatever stands in its place as it is, for the store's next open to settle.
    void Place(TParameters& settings);
    // The mail's row is stored: the folder stays, and its placing needs no settling.
    void Keep();

private:
    const StoreFolders& folders_;
    std::string key_;
    bool placed_ = false;
    bool kept_ = false;
};

// Saves the parts. Throws MailError when a part's file cannot be made, or its name holds other bytes.
void SaveParts(const std::vector<const MimePart*>& parts, const NewParts& saved, TParameters& settings);

// Folders of rows that a statement rewrites or deletes, out of their place meanwhile: removed once
// the rows are gone, else put back.
class WithdrawnFolders {
public:
    WithdrawnFolders(const StoreFolders& folders, const std::vector<std::string>& keys);
    ~WithdrawnFolders();
    WithdrawnFolders(const WithdrawnFolders&) = delete;
    WithdrawnFolders& operator=(const WithdrawnFolders&) = delete;

    void RowsGone() { gone_ = true; }

private:
    const StoreFolders& folders_;
    std::vector<std::string> keys_;
    bool gone_ = false;
};

// The files that rows name: the keys of their own folders, and, for rows without one, their entries
// in the store's folder.
struct RowFiles {
    std::vector<std::string> keys;
    std::vector<std::string> sharedEntries;
};

RowFiles FilesOfRows(SqliteDatabase& db, StoreKind kind, TParameters& settings, const RowFilter& rows);

// The files of the rows without a folder of their own, in the store's folder: the queue's rows name
// them by full path, the others by name.
class SharedFiles {
public:
    SharedFiles(StoreKind kind, std::string folder) : kind_(kind), folder_(std::move(folder)) {}

    // Deletes the entries' files that no such row names any more (two rows may share a part stored twice).
    void RemoveUnnamed(SqliteDatabase& db, const std::vector<std::string>& entries) const;

private:
    // The file of an entry naming a program container in the folder; nothing for any other entry.
    std::optional<std::string> FileOf(const std::string& entry) const;
    // Whether a row without a folder of its own (no key there) names the entry.
    bool IsNamed(SqliteDatabase& db, const std::string& entry) const;

    StoreKind kind_;
    std::string folder_;
};

// The body files that a run of the older form, which decrypted in the store's folder, left there when killed.
void DeletePlainBodies(const std::string& folder);
// The sent mail's containers made for sending, in the Parameters folder; false when one stays.
bool DeleteSendingCopies(const MimeMessage& message, TParameters& settings);

}  // namespace juv
