#include "ui/presenters/InstallationRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

#include "crypto/FileIO.h"
#include "mail/AccountManagement.h"
#include "pki/CertManagement.h"
#include "pki/CertificateTable.h"
#include "pki/PasswordRecovery.h"
#include "platform/DataRoot.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderFlush.h"
#include "platform/LineFile.h"
#include "platform/StagedFiles.h"
#include "services/Language.h"
#include "services/Parameters.h"

namespace juv {

namespace {

// One line per identifier set aside, "identity <UID>", and per copy, "copy <copy> <original>".
constexpr std::string_view kIdentityWord = "identity";
constexpr std::string_view kCopyWord = "copy";

std::string DataFolder() { return GetAppDataRoot() + "/JUV/"; }
std::string ParametersFolder() { return DataFolder() + "Parameters/"; }

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw SystemError(what + " \"" + path + "\": " + std::generic_category().message(error));
}

// The master store's table tells nothing of the installation: said in the language of the settings
// file, if any, since the start has applied none yet.
[[noreturn]] void CannotTell(const std::string& database, const std::string& reason) {
    std::string text = std::string(TextIn(TParameters::StoredLanguage(), Text::installationRowsSilent)) + database;
    if (!reason.empty()) text += "\n" + reason;
    throw CertificateError(text);
}

// Anything at the path, a dangling link included.
bool Taken(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool SameFile(const std::string& one, const std::string& other) {
    struct stat first {};
    struct stat second {};
    if (::lstat(one.c_str(), &first) != 0 || ::lstat(other.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The files an installation keeps a copy of, the earlier version of each.
constexpr std::array<std::string_view, 2> kCopiedFiles = {kAccountsFileName, kRecoveryFileName};

// "<name>_<date>.<extension>", or "<name>_<date>_<n>.<extension>" for the n-th copy from 2 on.
std::string DatedName(std::string_view original, std::string_view date, int n) {
    const size_t dot = original.rfind('.');
    std::string name = std::string(original.substr(0, dot)) + "_" + std::string(date);
    if (n > 1) name += "_" + std::to_string(n);
    return name + std::string(original.substr(dot));
}

// The first of those names that is free.
std::string CopyName(std::string_view original, const std::string& date) {
    int n = 1;
    while (Taken(ParametersFolder() + DatedName(original, date, n))) ++n;
    return DatedName(original, date, n);
}

// Whether a copy of that name, as the record says, is one CopyName gives the original: a record that
// names the original itself, or any other file, was not written by an installation.
bool IsCopyNameOf(std::string_view name, std::string_view original) {
    if (std::find(kCopiedFiles.begin(), kCopiedFiles.end(), original) == kCopiedFiles.end()) return false;
    const size_t dateAt = original.rfind('.') + 1;  // after "<name>_"
    if (name.size() < dateAt + kCompactDateForm.size()) return false;
    const std::string_view date = name.substr(dateAt, kCompactDateForm.size());
    const std::optional<DateTime> parsed = DateTime::Parse(date, kCompactDateForm);
    if (!parsed || parsed->Format(kCompactDateForm) != date) return false;
    const std::string_view tail = name.substr(dateAt + date.size());  // "_<n>" before the extension, if any
    int n = 1;
    if (tail.starts_with('_')) std::from_chars(tail.data() + 1, tail.data() + tail.size(), n);
    return name == DatedName(original, date, n);
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    for (size_t start = 0; start <= line.size();) {
        const size_t end = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace

void RecoverInstallation() {
    const std::optional<InstallationRecord> record = InstallationRecord::Read();
    if (!record) return;
    RemoveStaleOutputs(DataFolder());  // a write of the record that a kill cut short
    record->End(record->IdentityCommitted());
}

InstallationRecord::InstallationRecord(std::vector<std::string> setAside) : setAside_(std::move(setAside)) {
    const std::string date = DateTime::Now().Format(kCompactDateForm);
    for (const std::string_view original : kCopiedFiles)
        if (Taken(ParametersFolder() + std::string(original)))
            copies_.push_back({CopyName(original, date), std::string(original)});
}

InstallationRecord::InstallationRecord(std::vector<std::string> setAside, std::vector<DatedCopy> copies)
    : setAside_(std::move(setAside)), copies_(std::move(copies)) {}

std::string InstallationRecord::Path() { return DataFolder() + "juv_installation.txt"; }

std::string InstallationRecord::StagedRecord() { return DataFolder() + "juv_installation_files.txt"; }

std::optional<InstallationRecord> InstallationRecord::Read() {
    std::vector<std::string> lines;
    if (const std::error_code error = ReadLineFile(Path(), lines)) {
        if (error == std::errc::no_such_file_or_directory) return std::nullopt;
        Fail("Cannot read", Path(), error.value());
    }
    // A record killed as it was made is empty: nothing of the installation was written yet.
    std::vector<std::string> setAside;
    std::vector<DatedCopy> copies;
    for (const std::string& line : lines) {
        const std::vector<std::string_view> words = Words(line);
        if (words.size() == 2 && words[0] == kIdentityWord && !words[1].empty())
            setAside.emplace_back(words[1]);
        else if (words.size() == 3 && words[0] == kCopyWord && IsCopyNameOf(words[1], words[2]))
            copies.push_back({std::string(words[1]), std::string(words[2])});
        else
            Fail("The record of an unfinished installation does not read:", Path(), EINVAL);
    }
    return InstallationRecord(std::move(setAside), std::move(copies));
}

std::vector<std::string> InstallationRecord::Lines() const {
    std::vector<std::string> lines;
    for (const std::string& uid : setAside_) lines.push_back(std::string(kIdentityWord) + " " + uid);
    for (const DatedCopy& copy : copies_)
        lines.push_back(std::string(kCopyWord) + " " + copy.copy + " " + copy.original);
    return lines;
}

void InstallationRecord::Begin() {
    const std::string path = Path();
    const FileDescriptor created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (created.get() < 0) Fail("Cannot begin the installation", path, errno);
    // Synced, the record's name on the disk with its folder's.
    if (const std::error_code error = WriteLineFile(path, Lines())) {
        ::unlink(path.c_str());
        Fail("Cannot write", path, error.value());
    }
}

void InstallationRecord::KeepCopies() const {
    const std::string folder = ParametersFolder();
    for (const DatedCopy& copy : copies_)
        if (::link((folder + copy.original).c_str(), (folder + copy.copy).c_str()) != 0)
            Fail("Cannot keep a copy of", folder + copy.original, errno);
    if (!FlushFolder(folder)) Fail("Cannot flush the folder", folder, errno);
}

bool InstallationRecord::IdentityCommitted() const {
    const std::string database = DataFolder() + "JUVCert/" + std::string(kDatabaseFileName);
    try {
        CertificateTable table(database, "JUVCert", CertificateTable::Missing::Refuse);
        const bool setAsideKept = std::any_of(setAside_.begin(), setAside_.end(),
                                              [&table](const std::string& uid) { return table.CountUID(uid) > 0; });
        const bool ownRow = !table.OwnRows().empty();
        if (ownRow && !setAsideKept) return true;
        // Until the commit the table is as the installation found it: with the rows it set aside, or,
        // when it found none, without an own row.
        if (setAsideKept || setAside_.empty()) return false;
    } catch (const SqliteError& failure) {
        CannotTell(database, failure.what());
    }
    CannotTell(database, "");  // the rows set aside are gone, and no own row took their place
}

std::vector<std::string> InstallationRecord::KeptIn(const std::string& archiveFolder) const {
    std::vector<std::string> places;
    if (!setAside_.empty()) places.push_back(archiveFolder);
    for (const DatedCopy& copy : copies_) places.push_back(ParametersFolder() + copy.copy);
    return places;
}

// A copy whose original is no longer that very file holds the only earlier version: it stays.
void InstallationRecord::RemoveCopies() const noexcept {
    const std::string folder = ParametersFolder();
    for (const DatedCopy& copy : copies_)
        if (SameFile(folder + copy.copy, folder + copy.original)) ::unlink((folder + copy.copy).c_str());
    FlushFolder(folder);
}

void InstallationRecord::End(bool committed) const {
    StagedFiles::Recover(StagedRecord(), [committed] { return committed; });
    if (!committed) RemoveCopies();
    ::unlink(Path().c_str());
    FlushFolder(DataFolder());
}

}  // namespace juv
