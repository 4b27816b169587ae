// Part of TCertManager (pki/CertManagement.h): the store's change record, which each change of its
// certificate and key files keeps while it runs, and the settling of what it names, at the change's end
// and at the next opening after a run killed during it.
#include <string>
#include <vector>

#include "crypto/FileIO.h"
#include "pki/AuthorityClient.h"
#include "pki/CertManagement.h"
#include "pki/CertificateTable.h"
#include "pki/InfoCert.h"
#include "pki/StoreFiles.h"
#include "platform/ExclusiveFiles.h"
#include "platform/FolderFlush.h"
#include "platform/SqliteDatabase.h"
#include "services/Language.h"

namespace juv {

bool TCertManager::NameFiles(const std::vector<StoreChangeEntry>& entries) {
    if (!recordHeld_ && changes_.Name(entries)) return true;
    Fail(kCertFileFailed);
    return false;
}

namespace {

// The names of the certificate's file and, when asked, its key's.
std::vector<std::string> FileNames(std::string_view uid, bool withKey) {
    const std::string noFolder;
    std::vector<std::string> names = {CertificateFilePath(noFolder, uid)};
    if (withKey) names.push_back(KeyFilePath(noFolder, uid));
    return names;
}

}  // namespace

std::vector<StoreChangeEntry> TCertManager::NewEntries(std::string_view uid, bool withKey) const {
    std::vector<StoreChangeEntry> entries;
    for (std::string& name : FileNames(uid, withKey))
        if (!IsFile(certFolder_ + name)) entries.push_back({StoreFileChange::New, std::move(name)});
    return entries;
}

std::vector<StoreChangeEntry> TCertManager::ArchiveEntries(std::string_view uid, bool withKey) const {
    std::vector<StoreChangeEntry> entries;
    for (std::string& name : FileNames(uid, withKey)) {
        const bool archived = IsFile(archiveFolder_ + name);
        entries.push_back({archived ? StoreFileChange::Archived : StoreFileChange::Moved, std::move(name)});
    }
    return entries;
}

// Rows that were just made, or that hold nothing, may be a table lost or emptied since the change
// began: they prove nothing of the files, which stay as they are until rows can tell.
bool TCertManager::RowsDecide() {
    try {
        return !table_->Created() && table_->Count() > 0;
    } catch (const SqliteError&) {
        return false;
    }
}

void TCertManager::SettleChange() noexcept {
    if (!recordHeld_ && changes_.Exists()) SettleRecord(changes_);
}

// A record the rows cannot settle waits for an opening whose rows can, set aside under a name of its own:
// the changes of this run keep a record of their own, and each change's end settles only what it named.
void TCertManager::SettleAtOpening() noexcept {
    if (!changes_.Exists() && !kept_.Exists()) return;
    // A change killed part-way may have left a file half-written beside those it names.
    RemoveStaleOutputs(certFolder_);
    RemoveStaleOutputs(archiveFolder_);
    const bool rowsDecide = RowsDecide();
    for (const StoreChangeRecord* record : {&kept_, &changes_}) {
        if (!record->Exists() || (rowsDecide && SettleRecord(*record))) continue;
        std::vector<StoreChangeEntry> entries;
        const bool read = record->Read(entries);
        if (record == &changes_) recordHeld_ = !changes_.SetAside(kept_);
        try {
            log_.Log(CurrentLanguage().Get(read ? Text::changeLeftRowsSilent : Text::changeLeftUnreadable) +
                     (recordHeld_ ? changes_ : kept_).Path());
        } catch (...) {  // a log that cannot take the line: the files stay all the same
        }
    }
}

bool TCertManager::SettleRecord(const StoreChangeRecord& record) noexcept {
    std::vector<StoreChangeEntry> entries;
    if (!record.Read(entries)) return false;
    try {
        for (const StoreChangeEntry& entry : entries)
            SettleEntry(entry, table_->CountUID(entry.name.substr(0, kIdChars)) > 0);
    } catch (const SqliteError&) {
        return false;  // the record stays for a later end or opening
    }
    record.Remove();
    return true;
}

// A file stays where the rows want it: in the certificate folder while a row names its identifier, else
// in the archive. A copy goes only while the other folder holds the same bytes, so no file is ever left
// nowhere.
void TCertManager::SettleEntry(const StoreChangeEntry& entry, bool named) {
    const std::string inArchive = archiveFolder_ + entry.name;
    if (!named)
        ArchiveFile(entry.name);
    else if (entry.change == StoreFileChange::Moved && SameContent(certFolder_ + entry.name, inArchive))
        RemoveFile(inArchive);
}

void TCertManager::ArchiveFile(const std::string& name) {
    const std::string inFolder = certFolder_ + name, inArchive = archiveFolder_ + name;
    if (!IsFile(inFolder)) return;
    // The archive's copy and its name on the disk before the certificate folder's goes.
    if (!IsFile(inArchive) &&
        (LinkToNewFile(inFolder, inArchive) || !FlushFile(inArchive) || !FlushFolder(archiveFolder_)))
        return;
    if (SameContent(inFolder, inArchive)) RemoveFile(inFolder);
}

}  // namespace juv
