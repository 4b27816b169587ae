// The record of a change of a certificate store's files, kept in the certificate folder while the
// change runs: each certificate or key file the change is about to write is named there before it is
// written, so that a run killed part-way leaves the next opening of the store exactly the files to
// settle, and the rows decide how (StoreRecovery.cpp). Without a record there is nothing to settle: a
// file no record names is never touched by a start.
//
// One line per file: a verb, a space, the file's name (24 upper-case hexadecimal digits and ".pub" or
// ".priv"). The verbs say what the change does to the file:
//   new       writes it into the certificate folder; it stays there only if a row names its identifier,
//             and otherwise goes to the archive;
//   moved     copies it from one folder into the other (the certificate folder and the archive), where
//             it was not; once the rows decide, the folder that should not hold it loses its copy;
//   archived  as moved, but the archive held that file already: only the certificate folder loses it.
// A copy goes only while the other folder holds the same bytes: settling never leaves a file nowhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace juv {

enum class StoreFileChange { New, Moved, Archived };

struct StoreChangeEntry {
    StoreFileChange change;
    std::string name;
    bool operator==(const StoreChangeEntry&) const = default;
};

// The record's name in the certificate folder.
inline constexpr std::string_view kStoreChangeRecordName = "juv_change.txt";
// The name of a record an opening could not settle (its rows could not tell, or it does not read),
// set aside there so that the run's own changes never add to it nor settle it: only an opening does.
inline constexpr std::string_view kKeptChangeRecordName = "juv_change_kept.txt";

// Whether the name is one the store gives a certificate's or a key's file.
bool IsStoreFileName(std::string_view name);

class StoreChangeRecord {
public:
    explicit StoreChangeRecord(const std::string& certFolder, std::string_view name = kStoreChangeRecordName);

    const std::string& Path() const { return path_; }
    // Whether a record is there; the next Read tells what it holds.
    bool Exists() const;
    // The entries of the record on the disk: false when it cannot be read or holds a line that is not
    // an entry (then the entries are left empty).
    bool Read(std::vector<StoreChangeEntry>& entries) const;
    // Adds the entries to the record (created when missing) and puts it on the disk, its folder
    // flushed: false when that fails, and then the files must not be written.
    bool Name(const std::vector<StoreChangeEntry>& entries);
    // Removes the record; its entries are settled.
    void Remove() const;
    // Moves the record under the other's name, its entries added to the other's when that one is there,
    // and puts that on the disk: false when that fails, and then the record stays where it is.
    bool SetAside(StoreChangeRecord& other) const;

private:
    std::string folder_;
    std::string path_;
};

}  // namespace juv
