#include "platform/StagedFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <string_view>
#include <system_error>

#include "crypto/FileIO.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderFlush.h"
#include "platform/LineFile.h"

namespace juv {

namespace {

// The record: its state on line 0, then one line per target, its path from the record's folder; in an
// undoing record each path follows how the target goes back and a space.
constexpr std::array<std::string_view, 4> kStateWords = {"staged", "committing", "undoing", "sealed"};
constexpr std::array<std::string_view, 3> kBackWords = {"backup", "removal", "staged"};

std::string StagedOf(const std::string& target) { return target + ".new"; }
std::string BackupOf(const std::string& target) { return target + ".old"; }
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw SystemError(what + " \"" + path + "\": " + std::generic_category().message(error));
}

// A path from the record's folder that stays in it, as a record that was tampered with might not.
bool StaysInside(std::string_view relative) {
    if (relative.empty() || relative.front() == '/') return false;
    for (size_t start = 0; start <= relative.size();) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        if (relative.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

template <size_t N>
size_t IndexOf(const std::array<std::string_view, N>& words, std::string_view word) {
    return static_cast<size_t>(std::find(words.begin(), words.end(), word) - words.begin());
}

}  // namespace

StagedFiles::StagedFiles(std::string record, StepObserver observer)
    : record_(std::move(record)), folder_(FolderOf(record_)), observer_(std::move(observer)) {}

StagedFiles::~StagedFiles() {
    // A commit that began and did not end is the next start's to finish or undo.
    if (state_ == State::Staged || state_ == State::Sealed) Discard();
}

void StagedFiles::Told(StagedStep step, size_t index) const {
    if (observer_) observer_(step, index);
}

std::string StagedFiles::Relative(const std::string& target) const {
    const std::string relative = target.starts_with(folder_) ? target.substr(folder_.size()) : "";
    if (!StaysInside(relative)) Fail("The file is not in the folder of the record", target, EINVAL);
    return relative;
}

std::string StagedFiles::Stage(const std::string& target) {
    Relative(target);  // throws for a target outside the record's folder
    if (state_ == State::None) {
        const FileDescriptor created(::open(record_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (created.get() < 0) Fail("Cannot begin the change of the files", record_, errno);
        state_ = State::Staged;
    }
    Told(StagedStep::Name, entries_.size());
    entries_.push_back({target});
    Write(State::Staged);
    const std::string staged = StagedOf(target);
    ::unlink(staged.c_str());
    return staged;
}

// The state is taken before the record is written: from then on the disk may hold either.
void StagedFiles::Write(State state) {
    state_ = state;
    std::vector<std::string> lines{std::string(kStateWords[static_cast<size_t>(state)])};
    for (const Entry& entry : entries_) {
        std::string line = Relative(entry.target);
        if (state == State::Undoing) line.insert(0, std::string(kBackWords[static_cast<size_t>(entry.back)]) + " ");
        lines.push_back(std::move(line));
    }
    // Synced, the record's name on the disk with its folder's.
    if (const std::error_code error = WriteLineFile(record_, lines)) Fail("Cannot write", record_, error.value());
}

// Each staged file reached the disk, with its folder's entry, as it was written.
void StagedFiles::CheckStaged() const {
    for (const Entry& entry : entries_) {
        const std::string staged = StagedOf(entry.target);
        if (!Exists(staged)) Fail("The new file is missing:", staged, ENOENT);
    }
}

void StagedFiles::Seal() {
    CheckStaged();
    Told(StagedStep::Seal);
    Write(State::Sealed);
}

void StagedFiles::Commit() {
    if (entries_.empty()) return;
    if (state_ != State::Sealed) CheckStaged();
    Mark();
    Finish();
}

void StagedFiles::Mark() {
    Told(StagedStep::Mark);
    Write(State::Committing);
}

void StagedFiles::Finish() {
    try {
        for (size_t index = 0; index < entries_.size(); ++index) Replace(index);
    } catch (const Exception&) {
        Undo();
        throw;
    }
    Clear();
}

// The backup link of the old target, then the rename. A target whose new version is gone already was
// replaced by a run that was killed; its backup, if any, tells whether it had an old version.
void StagedFiles::Replace(size_t index) {
    Entry& entry = entries_[index];
    const std::string staged = StagedOf(entry.target), backup = BackupOf(entry.target);
    if (!Exists(staged)) {
        entry.replaced = true;
        entry.kept = Exists(backup);
        return;
    }
    Told(StagedStep::Keep, index);
    ::unlink(backup.c_str());
    entry.kept = ::link(entry.target.c_str(), backup.c_str()) == 0;
    if (!entry.kept && errno != ENOENT) Fail("Cannot keep the file", entry.target, errno);
    Told(StagedStep::Replace, index);
    if (::rename(staged.c_str(), entry.target.c_str()) != 0) Fail("Cannot replace the file", entry.target, errno);
    entry.replaced = true;
    if (!FlushFolder(FolderOf(entry.target))) Fail("Cannot flush the folder of", entry.target, errno);
}

void StagedFiles::Undo() {
    for (Entry& entry : entries_)
        entry.back = !entry.replaced ? Back::Staged : entry.kept ? Back::Backup : Back::Removal;
    Told(StagedStep::Undo);
    Write(State::Undoing);
    PutBack();
}

// Each step can be taken again: a backup that is gone was put back already.
void StagedFiles::PutBack() {
    for (size_t index = 0; index < entries_.size(); ++index) {
        const std::string& target = entries_[index].target;
        Told(StagedStep::PutBack, index);
        switch (entries_[index].back) {
            case Back::Backup:
                if (::rename(BackupOf(target).c_str(), target.c_str()) != 0 && errno != ENOENT)
                    Fail("Cannot put back the file", target, errno);
                break;
            case Back::Removal:
                ::unlink(target.c_str());
                break;
            case Back::Staged:
                ::unlink(StagedOf(target).c_str());
                ::unlink(BackupOf(target).c_str());
                break;
        }
    }
    if (!FoldersFlushed()) Fail("Cannot flush the folders of the change", record_, errno);
    Forget();
}

// The change is whole: what is left to remove fails quietly, and the next start removes it.
void StagedFiles::Clear() {
    Told(StagedStep::Clear);
    for (const Entry& entry : entries_) ::unlink(BackupOf(entry.target).c_str());
    if (FoldersFlushed()) Forget();
}

void StagedFiles::Forget() {
    Told(StagedStep::Forget);
    if (::unlink(record_.c_str()) != 0) return;
    state_ = State::None;
    FlushFolder(folder_);
}

// The record goes only once the new versions are gone from the disk: else it stays, for the next start.
void StagedFiles::Discard() noexcept {
    for (const Entry& entry : entries_) ::unlink(StagedOf(entry.target).c_str());
    if (!FoldersFlushed() || ::unlink(record_.c_str()) != 0) return;
    state_ = State::None;
    FlushFolder(folder_);
}

bool StagedFiles::FoldersFlushed() const noexcept {
    std::set<std::string> folders;
    for (const Entry& entry : entries_) folders.insert(FolderOf(entry.target));
    return std::all_of(folders.begin(), folders.end(), FlushFolder);
}

void StagedFiles::Load(const std::vector<std::string>& lines) {
    const auto damaged = [this] { Fail("The record of an unfinished change does not read:", record_, EINVAL); };
    // A record killed as it was created is empty: nothing was staged yet.
    const size_t state = lines.empty() ? 0 : IndexOf(kStateWords, lines.front());
    if (state == kStateWords.size()) damaged();
    for (size_t line = 1; line < lines.size(); ++line) {
        std::string_view path = lines[line];
        Entry entry;
        if (static_cast<State>(state) == State::Undoing) {
            const size_t space = path.find(' ');
            const size_t back = IndexOf(kBackWords, path.substr(0, space));
            if (space == std::string_view::npos || back == kBackWords.size()) damaged();
            entry.back = static_cast<Back>(back);
            path.remove_prefix(space + 1);
        }
        if (!StaysInside(path)) damaged();
        entry.target = folder_ + std::string(path);
        entries_.push_back(std::move(entry));
    }
    state_ = static_cast<State>(state);
}

void StagedFiles::Resume(const std::function<bool()>& committed) {
    switch (state_) {
        case State::Staged:
            Discard();
            break;
        case State::Sealed:
            if (!committed || !committed()) {
                Discard();
                break;
            }
            Mark();
            [[fallthrough]];
        case State::Committing:
            try {
                Finish();
            } catch (const Exception&) {
                if (state_ != State::None) throw;  // else a rename failed again and the change is undone
            }
            break;
        case State::Undoing:
            PutBack();
            break;
        case State::None:
            break;
    }
}

void StagedFiles::Recover(const std::string& record, const std::function<bool()>& committed) {
    std::vector<std::string> lines;
    if (const std::error_code error = ReadLineFile(record, lines)) {
        if (error == std::errc::no_such_file_or_directory) return;
        Fail("Cannot read", record, error.value());
    }
    StagedFiles change(record);
    // A write of the record that a kill cut short; the record is there from its first write to its end.
    RemoveStaleOutputs(change.folder_);
    change.Load(lines);
    change.Resume(committed);
    // Its end did not reach the disk (errno tells why): the record stays, and the start says so.
    if (change.state_ != State::None) Fail("Cannot end the change of the files", record, errno);
}

}  // namespace juv
