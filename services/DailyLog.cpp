#include "services/DailyLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/LineFile.h"
#include "services/Language.h"

namespace juv {

namespace {

// -1 for a file that is not there.
off_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// What a kept line costs, counted against kLogLinesKept.
size_t KeptBytes(const std::string& line) { return sizeof line + line.size(); }

// Whether lines appended to the file read back as lines of their own: it is 8-bit or UTF-8 text (not
// UTF-16) and its last line is ended. Only its first two bytes and its last one are read.
std::error_code TakesAppendedLines(const std::string& path, off_t size, bool& takes) {
    takes = true;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char head[2] = {}, last = '\n';
    if (file.get() < 0 || ::pread(file.get(), head, sizeof head, 0) < 0 ||
        (size > 0 && ::pread(file.get(), &last, 1, size - 1) < 0))
        return {errno, std::generic_category()};
    const std::string_view mark(head, sizeof head);
    takes = mark != "\xFF\xFE" && mark != "\xFE\xFF" && (last == '\n' || last == '\r');
    return {};
}

}  // namespace

void DailyLog::Open() {
    std::lock_guard lock(mutex_);
    kept_.reset();
    if (state_ == State::Closed) {
        lines_.clear();
        keptBytes_ = 0;
    }
    const off_t size = FileSize(path_);
    if (size >= 0) {
        bool takes = true;
        if (const auto error = TakesAppendedLines(path_, size, takes))
            throw SettingsError("Cannot open file \"" + path_ + "\". " + error.message());
        if (!takes) RewriteInLogForm();
        // Lines logged before the log was open follow the day's earlier runs; those already in the file
        // of a log opened again are not written twice.
        if (state_ != State::Open) written_ = 0;
        bytes_ = FileSize(path_);
    } else {
        if (const auto error = WriteLineFile(path_, {}, {.sync = false}))
            throw SettingsError("Cannot create file \"" + path_ + "\". " + error.message());
        written_ = 0;
        bytes_ = 0;
    }
    state_ = State::Open;
}

// Read whole this once: the file came from another program.
void DailyLog::RewriteInLogForm() {
    std::vector<std::string> earlier;
    if (const auto error = ReadLineFile(path_, earlier))
        throw SettingsError("Cannot open file \"" + path_ + "\". " + error.message());
    if (const auto error = WriteLineFile(path_, earlier, {.sync = false}))
        throw SettingsError("Cannot write file \"" + path_ + "\". " + error.message());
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
// with the run's lines kept. Nothing is written before the log is open: the file may hold lines of the
// day's earlier runs that the run's first lines must follow.
void DailyLog::SaveLocked(bool createWhenMissing) {
    if (state_ != State::Open) return;
    if (AppendToKept()) return;
    kept_.reset();
    const off_t size = FileSize(path_);
    if (size < 0 && !createWhenMissing) return;
    std::error_code error;
    if (size >= 0 && size == bytes_) {
        error = AppendLineFile(path_, Unwritten());
    } else {
        error = WriteLineFile(path_, {lines_.begin(), lines_.end()}, {.sync = false});
    }
    if (error) {
        bytes_ = -1;
        throw SettingsError("Cannot write file \"" + path_ + "\". " + error.message());
    }
    written_ = lines_.size();
    bytes_ = FileSize(path_);
    Keep();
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
void DailyLog::Keep() {
    FileDescriptor file(::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
    struct stat st {};
    if (bytes_ <= 0 || file.get() < 0 || ::fstat(file.get(), &st) != 0 || st.st_size != bytes_) return;
    char head[3] = {};
    const ssize_t n = ::pread(file.get(), head, sizeof head, 0);
    if (n > 0)
        kept_.emplace(Kept{std::move(file), std::string(head, static_cast<size_t>(n)), std::chrono::steady_clock::now()});
}

}  // namespace juv
