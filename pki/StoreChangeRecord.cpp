/*
 * Reads and writes the change record as verb-and-name lines, parsed strictly so that a record with
 * any malformed line reads as failed. Name merges new entries into what is on disk and rewrites
 * the whole file; SetAside moves a record under another name, or folds it into one already there
 * and then removes it.
 */
#include "pki/StoreChangeRecord.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "pki/InfoCert.h"
#include "pki/StoreFiles.h"
#include "platform/FolderFlush.h"
#include "platform/LineFile.h"

namespace juv {

namespace {

// Indexed by StoreFileChange's value in both directions, so the order must stay New, Moved,
// Archived.
constexpr std::array<std::string_view, 3> kVerbs = {"new", "moved", "archived"};
constexpr std::string_view kCertificateExtension = ".pub";

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool ParseEntry(std::string_view line, StoreChangeEntry& entry) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    const auto verb = std::find(kVerbs.begin(), kVerbs.end(), line.substr(0, space));
    // Everything after the first space is the name, so a second space makes the name fail
    // IsStoreFileName.
    const std::string_view name = line.substr(space + 1);
    if (verb == kVerbs.end() || !IsStoreFileName(name)) return false;
    entry = {static_cast<StoreFileChange>(verb - kVerbs.begin()), std::string(name)};
    return true;
}

std::string EntryLine(const StoreChangeEntry& entry) {
    return std::string(kVerbs[static_cast<size_t>(entry.change)]) + " " + entry.name;
}

}  // namespace

bool IsStoreFileName(std::string_view name) {
    for (const std::string_view extension : {kCertificateExtension, kKeyFileExtension}) {
        // The name must be exactly kIdChars characters plus the extension, and the identifier part
        // must be upper-case, so a lower-case hex digit is rejected.
        if (name.size() != kIdChars + extension.size() || !name.ends_with(extension)) continue;
        const std::string_view uid = name.substr(0, kIdChars);
        return std::all_of(uid.begin(), uid.end(), IsUpperHex);
    }
    return false;
}

StoreChangeRecord::StoreChangeRecord(const std::string& certFolder, std::string_view name)
    : folder_(certFolder), path_(certFolder + std::string(name)) {}

bool StoreChangeRecord::Exists() const { return ::access(path_.c_str(), F_OK) == 0; }

bool StoreChangeRecord::Read(std::vector<StoreChangeEntry>& entries) const {
    entries.clear();
    std::vector<std::string> lines;
    if (ReadLineFile(path_, lines)) return false;
    // Parsed into a separate vector so that one bad line leaves entries empty instead of
    // half-filled.
    std::vector<StoreChangeEntry> read(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        if (!ParseEntry(lines[i], read[i])) return false;
    entries = std::move(read);
    return true;
}

bool StoreChangeRecord::Name(const std::vector<StoreChangeEntry>& entries) {
    std::vector<StoreChangeEntry> recorded;
    if (Exists() && !Read(recorded)) return false;
    for (const StoreChangeEntry& entry : entries)
        if (IsStoreFileName(entry.name) && std::find(recorded.begin(), recorded.end(), entry) == recorded.end())
            recorded.push_back(entry);
    std::vector<std::string> lines;
    for (const StoreChangeEntry& entry : recorded) lines.push_back(EntryLine(entry));
    // The record is replaced whole and synced, its folder's entry with it: it lasts through a power cut.
    return !WriteLineFile(path_, lines);
}

// A failed unlink is not reported.
void StoreChangeRecord::Remove() const { ::unlink(path_.c_str()); }

bool StoreChangeRecord::SetAside(StoreChangeRecord& other) const {
    // With no record under the other name, a rename moves it in one step, and the folder is
    // flushed so that the rename lasts.
    if (!other.Exists()) return ::rename(path_.c_str(), other.path_.c_str()) == 0 && FlushFolder(folder_);
    std::vector<StoreChangeEntry> entries;
    if (!Read(entries) || !other.Name(entries)) return false;
    // Should a power cut bring it back, its entries are already in the other's: adding them again changes
    // nothing.
    Remove();
    return true;
}

}  // namespace juv
