/*
 * Handles the part files behind a mail store's rows. KeptParts picks the MIME parts a row keeps
 * and LogLeftOut reports the rest. NewParts opens a folder in transit for a new mail, SaveParts
 * writes or links each kept part into it, and Place moves the folder to its place. Keep, once the
 * row is stored, ends the folder's record, and in any other case the destructor removes the
 * folder. WithdrawnFolders takes the folders of rows being rewritten or deleted out of place and
 * removes or restores them when destroyed. FilesOfRows and SharedFiles find and delete the files
 * of rows that keep them in the store's own folder.
 */
#include "mail/StorePartFiles.h"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "mail/Email.h"
#include "mail/MailFiles.h"
#include "mail/StoreFolders.h"
#include "pki/ContainerHeader.h"
#include "platform/Exception.h"
#include "platform/MimeMessage.h"
#include "platform/SqliteDatabase.h"
#include "platform/Text.h"
#include "services/ErrorManagement.h"
#include "services/Parameters.h"

namespace juv {

namespace {

// DeletePlainBodies removes a name that starts with this prefix but does not end in the suffix:
// "__juv__x" goes and "__juv__x.jvf" stays.
constexpr std::string_view kBodyPrefix = "__juv__";
constexpr std::string_view kContainerSuffix = ".jvf";

bool IsPartName(std::string_view name) { return IsBodyContainerName(name) || IsAttachmentContainerName(name); }

// Whether the entry holds the part's content, its data or its file's.
bool HoldsPart(const std::string& path, const MimePart& part) {
    // An empty file path means the part's bytes are in data; otherwise the part stands for that
    // file.
    return part.file.empty() ? HoldsBytes(path, part.data) : SameContent(path, part.file);
}

}  // namespace

bool HoldsBytes(const std::string& path, const std::vector<uint8_t>& data) {
    struct stat st {};
    std::vector<uint8_t> content;
    // lstat does not follow links, so a symbolic link fails S_ISREG. The file is read only after
    // that check, and a false result from ReadWholeFile means the read succeeded.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !ReadWholeFile(path, content) && content == data;
}

std::vector<const MimePart*> KeptParts(const MimeMessage& message) {
    // The loop keeps overwriting body, so the last body container wins: parts [body1, att, body2]
    // keep [att, body2], in the message's order.
    const MimePart* body = nullptr;
    for (const MimePart& part : message.parts)
        if (IsBodyContainerName(part.fileName)) body = &part;
    std::vector<const MimePart*> kept;
    for (const MimePart& part : message.parts)
        if (&part == body || IsAttachmentContainerName(part.fileName)) kept.push_back(&part);
    return kept;
}

void LogLeftOut(const MimeMessage& message, const std::vector<const MimePart*>& kept, TParameters& settings) {
    // Walks kept alongside the message. This works only because kept holds pointers into this same
    // message, in its order, as KeptParts returns them.
    auto next = kept.begin();
    for (const MimePart& part : message.parts) {
        if (next != kept.end() && *next == &part) {
            ++next;
            continue;
        }
        settings.Log((IsBodyContainerName(part.fileName) ? "Mail body before the last one, skipped: "
                                                         : "Mail part not in the program's form, skipped: ") +
                     PrintableText(part.fileName));
    }
}

// When Open fails the constructor throws, so no destructor runs and nothing is removed.
NewParts::NewParts(const StoreFolders& folders, std::string key) : folders_(folders), key_(std::move(key)) {
    if (!folders_.Open(key_)) throw MailError(GetErrorText(kContainerCreate));
}

NewParts::~NewParts() {
    // Both Keep and a failed Place set kept_; either way the folder stays where it is.
    if (kept_) return;
    // A folder in its place goes out of it first, so that none is removed there; one that cannot keeps
    // its record, for the store's next open to settle.
    if (placed_ && !folders_.Withdraw(key_)) return;
    folders_.Remove(key_);
    folders_.Settled(key_);
}

void NewParts::Place(TParameters& settings) {
    // kept_ is set before throwing so that the destructor does not remove the folder the next open
    // is to settle.
    if (!folders_.PlaceNew(key_)) {
        kept_ = true;
        settings.Log(GetErrorText(kContainerCreate) + folders_.Placed(key_));
        throw MailError(GetErrorText(kContainerCreate));
    }
    // From here on, the destructor must Withdraw the folder before removing it.
    placed_ = true;
}

void NewParts::Keep() {
    kept_ = true;
    folders_.Settled(key_);
}

bool NewParts::Save(const MimePart& part, TParameters& settings) const {
    const std::string path = folders_.InTransit(key_) + part.fileName;
    // A part read from a file is linked under the new name; only in-memory data is written out.
    const std::error_code error = part.file.empty()
                                      ? WriteNewFile(path,
                                                     std::string_view(reinterpret_cast<const char*>(part.data.data()),
                                                                      part.data.size()))
                                      : LinkToNewFile(part.file, path);
    // An existing name counts as saved only if it holds the same content, so the same part listed
    // twice is saved once. Any other error is logged and gives false.
    if (!error || (error == std::errc::file_exists && HoldsPart(path, part))) return true;
    settings.Log(GetErrorText(kContainerCreate) + path);
    return false;
}

void SaveParts(const std::vector<const MimePart*>& parts, const NewParts& saved, TParameters& settings) {
    // The first failure throws. The parts already saved stay in the folder, which NewParts removes
    // unless Keep was called.
    for (const MimePart* part : parts)
        if (!saved.Save(*part, settings)) throw MailError(GetErrorText(kContainerCreate));
}

WithdrawnFolders::WithdrawnFolders(const StoreFolders& folders, const std::vector<std::string>& keys)
    : folders_(folders) {
    // Only the keys whose folder was withdrawn are recorded, so the destructor never touches the
    // others.
    for (const std::string& key : keys)
        if (folders_.Withdraw(key)) keys_.push_back(key);
}

WithdrawnFolders::~WithdrawnFolders() {
    // Once RowsGone was called each folder is removed; otherwise each is placed back.
    for (const std::string& key : keys_) gone_ ? folders_.Remove(key) : (void)folders_.Place(key);
}

RowFiles FilesOfRows(SqliteDatabase& db, StoreKind kind, TParameters& settings, const RowFilter& rows) {
    RowFiles files;
    // Column 0 is the folder key, 1 the attachment list and 2 the body. rows.sql follows WHERE,
    // with rows.values bound to it.
    SqliteStatement row = db.Prepare("SELECT " + std::string(Traits(kind).folderColumn) +
                                         ", attachmentfile, body FROM " + Table(kind) + " WHERE " + rows.sql,
                                     rows.values);
    while (row.Step()) {
        // A row with its own folder contributes only its key. The others contribute each
        // attachment entry and the body, and FileOf later drops any entry that is not a part name.
        if (std::string key = row.ColumnText(0); IsMailFolderKey(key)) {
            files.keys.push_back(std::move(key));
            continue;
        }
        for (std::string& entry : settings.SplitAddresses(row.ColumnText(1)))
            files.sharedEntries.push_back(std::move(entry));
        files.sharedEntries.push_back(row.ColumnText(2));
    }
    return files;
}

void SharedFiles::RemoveUnnamed(SqliteDatabase& db, const std::vector<std::string>& entries) const {
    for (const std::string& entry : entries) {
        // Meant to run once the rows are deleted: an entry whose file another folderless row still
        // names is kept.
        const std::optional<std::string> file = FileOf(entry);
        if (file && !IsNamed(db, entry)) RemoveEntry(*file);
    }
}

std::optional<std::string> SharedFiles::FileOf(const std::string& entry) const {
    std::string_view name = entry;
    // The queue names files by full path, so an entry must begin with the folder, which is then
    // cut off (folder_ + "n" gives "n"). Other stores name files bare.
    if (kind_ == StoreKind::Later) {
        if (!name.starts_with(folder_)) return std::nullopt;
        name.remove_prefix(folder_.size());
    }
    if (!IsPartName(name)) return std::nullopt;
    return folder_ + std::string(name);
}

bool SharedFiles::IsNamed(SqliteDatabase& db, const std::string& entry) const {
    const std::string folder(Traits(kind_).folderColumn);
    // Each list item is matched whole. The list "a;b;" becomes ";a;b;", which holds ";b;", while
    // ";ab;" does not, so an item matches only when a ';' follows it.
    for (SqliteStatement row = db.Prepare("SELECT " + folder + " FROM " + Table(kind_) +
                                              " WHERE body = ? OR instr(';' || attachmentfile, ';' || ? || ';') > 0",
                                          {entry, entry});
         row.Step();)
        if (!IsMailFolderKey(row.ColumnText(0))) return true;
    return false;
}

void DeletePlainBodies(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // An error opening or advancing the iterator ends the walk without any report.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (name.starts_with(kBodyPrefix) && !name.ends_with(kContainerSuffix) && !it->is_directory(ignored))
            fs::remove(it->path(), ignored);
    }
}

bool DeleteSendingCopies(const MimeMessage& message, TParameters& settings) {
    bool deleted = true;
    for (const MimePart& part : message.parts)
        if (IsPartName(part.fileName) && !RemoveEntry(settings.GetParametersDir() + part.fileName)) deleted = false;
    return deleted;
}

}  // namespace juv
