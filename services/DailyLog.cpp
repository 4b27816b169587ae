#include "services/DailyLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/LineFile.h"
#include "services/Language.h"

namespace juv {

namespace {

namespace fs = std::filesystem;

// What stands at the log's path: nothing, something the log refuses, or a regular file of the user's,
// then open for appending.
struct LogFile {
    enum class Found { Missing, Refused, Ours } found = Found::Missing;
    FileDescriptor file{-1};
    off_t size = -1;
};

std::error_code LastError() { return {errno, std::generic_category()}; }

bool IsUsersFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

// No link is followed and no pipe or device opened: the entry is looked at first, and opened without
// following or waiting, and looked at again through the descriptor (it may have been swapped meanwhile).
std::error_code FindLogFile(const std::string& path, LogFile& log) {
    log = {};
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? std::error_code() : LastError();
    log.found = LogFile::Found::Refused;
    if (!IsUsersFile(st)) return {};
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) log.found = LogFile::Found::Missing;
        return errno == ENOENT || errno == ELOOP ? std::error_code() : LastError();
    }
    if (::fstat(file.get(), &st) != 0) return LastError();
    if (!IsUsersFile(st)) return {};
    log = {LogFile::Found::Ours, std::move(file), st.st_size};
    return {};
}

std::error_code ReadAt(int file, off_t offset, std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pread(file, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LastError();
        if (n == 0) return std::make_error_code(std::errc::io_error);  // shorter than it said
        done += static_cast<size_t>(n);
    }
    return {};
}

// The file's first bytes, up to three: the encoding that lines appended to it take (AppendLines).
std::error_code ReadHead(int file, off_t size, std::string& head) {
    head.assign(static_cast<size_t>(std::clamp<off_t>(size, 0, 3)), '\0');
    return ReadAt(file, 0, head);
}

// What a kept line costs, counted against kLogLinesKept.
size_t KeptBytes(const std::string& line) { return sizeof line + line.size(); }

}  // namespace

std::string DailyLog::GetPath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void DailyLog::Open() {
    std::lock_guard lock(mutex_);
    kept_.reset();
    if (state_ == State::Closed) {
        lines_.clear();
        keptBytes_ = 0;
    }
    // Lines logged before the log was open follow the day's earlier runs; those already in the file of
    // a log opened again are not written twice.
    if (state_ != State::Open) written_ = 0;
    if (!OpenFile()) Refuse();
    state_ = State::Open;
}

bool DailyLog::OpenFile() {
    LogFile log;
    if (const auto error = FindLogFile(path_, log))
        throw SettingsError("Cannot open file \"" + path_ + "\". " + error.message());
    if (log.found == LogFile::Found::Refused) return false;
    if (log.found == LogFile::Found::Ours) {
        bytes_ = EndInLogForm(log.file.get(), log.size);
        return true;
    }
    if (const auto error = WriteLineFile(path_, {}, {.sync = false}))
        throw SettingsError("Cannot create file \"" + path_ + "\". " + error.message());
    written_ = 0;
    bytes_ = 0;
    return true;
}

// Only its first two bytes and its last one are read.
off_t DailyLog::EndInLogForm(int file, off_t size) {
    std::string head(static_cast<size_t>(std::min<off_t>(size, 2)), '\0'), last = "\n";
    std::error_code error = ReadAt(file, 0, head);
    if (!error && size > 0) error = ReadAt(file, size - 1, last);
    if (error) throw SettingsError("Cannot open file \"" + path_ + "\". " + error.message());
    if (head == "\xFF\xFE" || head == "\xFE\xFF") return RewriteInLogForm(file, size);
    if (last == "\n" || last == "\r") return size;
    // A run killed mid-line: the line is ended where it stopped, the lines before stay as they are.
    const ssize_t n = ::write(file, "\r\n", 2);
    if (n == 2) return size + 2;
    error = n < 0 ? LastError() : std::make_error_code(std::errc::no_space_on_device);
    throw SettingsError("Cannot write file \"" + path_ + "\". " + error.message());
}

// Read whole this once: the file came from another program.
off_t DailyLog::RewriteInLogForm(int file, off_t size) {
    std::string bytes(static_cast<size_t>(size), '\0');
    std::error_code error = ReadAt(file, 0, bytes);
    if (!error) error = WriteLineFile(path_, LineFileLines(bytes), {.sync = false});
    if (error) throw SettingsError("Cannot write file \"" + path_ + "\". " + error.message());
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 ? st.st_size : -1;
}

// The lines kept, and those to come, go to the day's own file after its earlier runs' lines, after a
// line in the current language that names the file refused. One refused too is left as it is as well.
void DailyLog::Refuse() {
    const std::string refused = path_;
    const fs::path day(day_);
    const std::string own = (day.parent_path() / (day.stem().string() + "-own" + day.extension().string())).string();
    const int32_t language = CurrentLanguage().GetCode();
    path_ = own;
    if (refused == own || !OpenFile())
        throw SettingsError(std::string(TextIn(language, Text::logsRefused)) + day_ + ", " + own);
    written_ = 0;
    Add(std::string(TextIn(language, Text::logRefused)) + refused);
}

// The oldest lines make room, written or not: the file keeps those it holds.
void DailyLog::Add(std::string line) {
    keptBytes_ += KeptBytes(line);
    lines_.push_back(std::move(line));
    while (keptBytes_ > kLogLinesKept && lines_.size() > 1) {
        keptBytes_ -= KeptBytes(lines_.front());
        lines_.pop_front();
        if (written_ > 0) --written_;
    }
}

void DailyLog::AppendDatedLine(std::string_view label) {
    const DateTime now = DateTime::Now();
    Add(std::string(label) + now.Format(kDayForm) + " " + now.Format(kTimeForm));
}

void DailyLog::LogOpened() {
    std::lock_guard lock(mutex_);
    AppendDatedLine(CurrentLanguage().Get(Text::logOpened));
    SaveLocked(true);
}

void DailyLog::Log(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (state_ == State::Closed) return;
    Add(line);
    SaveLocked(false);
}

bool DailyLog::Close(const std::function<bool()>& lastStep) {
    std::lock_guard lock(mutex_);
    AppendDatedLine(CurrentLanguage().Get(Text::logClosed));
    Add("********");
    SaveLocked(false);
    if (!lastStep()) return false;
    kept_.reset();
    lines_.clear();
    keptBytes_ = 0;
    state_ = State::Closed;
    return true;
}

std::vector<std::string> DailyLog::GetLines() const {
    std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

bool DailyLog::DeleteFile() {
    std::lock_guard lock(mutex_);
    kept_.reset();
    std::error_code error;
    return std::filesystem::remove(path_, error) || !error;
}

std::vector<std::string> DailyLog::Unwritten() const {
    return {lines_.begin() + static_cast<ptrdiff_t>(written_), lines_.end()};
}

// The new lines are appended to the file as we left it; a file someone else changed is written whole
// with the run's lines kept, and one that is no regular file of the user's is refused. Nothing is written
// before the log is open: the file may hold lines of the day's earlier runs that the run's first lines
// must follow.
void DailyLog::SaveLocked(bool createWhenMissing) {
    if (state_ != State::Open) return;
    if (AppendToKept()) return;
    kept_.reset();
    LogFile log;
    std::error_code error = FindLogFile(path_, log);
    if (!error && log.found == LogFile::Found::Refused) {
        Refuse();
        error = FindLogFile(path_, log);
    }
    if (!error && log.found == LogFile::Found::Missing && !createWhenMissing) return;
    if (!error && log.found == LogFile::Found::Ours && log.size == bytes_) {
        std::string head;
        error = ReadHead(log.file.get(), log.size, head);
        if (!error) error = AppendLines(log.file.get(), head, Unwritten(), bytes_);
    } else if (!error) {
        error = WriteLineFile(path_, {lines_.begin(), lines_.end()}, {.sync = false});
        // Its size as written; a file that cannot be looked at is written whole again at the next save.
        if (!error) bytes_ = FindLogFile(path_, log) ? -1 : log.size;
    }
    if (error) {
        bytes_ = -1;
        throw SettingsError("Cannot write file \"" + path_ + "\". " + error.message());
    }
    written_ = lines_.size();
    Keep(std::move(log.file));
}

// The kept file still has a name (none once deleted or replaced by a rename) and only our bytes: a look
// through the descriptor, once per kLogFileRecheck, not a walk of the path at every line.
bool DailyLog::AppendToKept() {
    if (!kept_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - kept_->checked >= kLogFileRecheck) {
        struct stat st {};
        if (::fstat(kept_->file.get(), &st) != 0 || st.st_nlink == 0 || st.st_size != bytes_) return false;
        kept_->checked = now;
    }
    if (const std::error_code error = AppendLines(kept_->file.get(), kept_->head, Unwritten(), bytes_)) {
        kept_.reset();
        bytes_ = -1;
        throw SettingsError("Cannot write file \"" + path_ + "\". " + error.message());
    }
    written_ = lines_.size();
    return true;
}

// An empty file is not kept: its first lines choose its encoding.
void DailyLog::Keep(FileDescriptor file) {
    struct stat st {};
    std::string head;
    if (bytes_ <= 0 || file.get() < 0 || ::fstat(file.get(), &st) != 0 || st.st_size != bytes_ ||
        ReadHead(file.get(), bytes_, head))
        return;
    kept_.emplace(Kept{std::move(file), std::move(head), std::chrono::steady_clock::now()});
}

}  // namespace juv
