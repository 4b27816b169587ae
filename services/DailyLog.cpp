#include "services/DailyLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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

}  // namespace

void DailyLog::Open() {
    std::lock_guard lock(mutex_);
    kept_.reset();
    if (FileSize(path_) >= 0) {
        std::vector<std::string> earlier;
        if (const auto error = ReadLineFile(path_, earlier))
            throw SettingsError("Cannot open file \"" + path_ + "\". " + error.message());
        // Lines logged before the log was open come after the day's earlier runs, not instead of them.
        if (state_ == State::NotOpened) earlier.insert(earlier.end(), lines_.begin(), lines_.end());
        lines_ = std::move(earlier);
        bytes_ = -1;  // written whole at the next save, in the log's own form
    } else {
        if (const auto error = WriteLineFile(path_, {}, {.sync = false}))
            throw SettingsError("Cannot create file \"" + path_ + "\". " + error.message());
        if (state_ == State::Closed) lines_.clear();
        bytes_ = 0;
    }
    written_ = 0;
    state_ = State::Open;
}

void DailyLog::AppendDatedLine(std::string_view label) {
    const DateTime now = DateTime::Now();
    lines_.push_back(std::string(label) + now.Format(kDayForm) + " " + now.Format(kTimeForm));
}

void DailyLog::LogOpened() {
    std::lock_guard lock(mutex_);
    AppendDatedLine(CurrentLanguage().Get(Text::logOpened));
    SaveLocked(true);
}

void DailyLog::Log(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (state_ == State::Closed) return;
    lines_.push_back(line);
    SaveLocked(false);
}

bool DailyLog::Close(const std::function<bool()>& lastStep) {
    std::lock_guard lock(mutex_);
    AppendDatedLine(CurrentLanguage().Get(Text::logClosed));
    lines_.push_back("********");
    SaveLocked(false);
    if (!lastStep()) return false;
    kept_.reset();
    lines_.clear();
    state_ = State::Closed;
    return true;
}

std::vector<std::string> DailyLog::GetLines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool DailyLog::DeleteFile() {
    std::lock_guard lock(mutex_);
    kept_.reset();
    std::error_code error;
    return std::filesystem::remove(path_, error) || !error;
}

// The file ends up holding every line of lines_, as a whole rewrite would leave it; when it already
// holds the earlier ones, only the new lines are appended. Nothing is written before the log is open:
// the file may hold lines of the day's earlier runs that are not loaded yet.
void DailyLog::SaveLocked(bool createWhenMissing) {
    if (state_ != State::Open) return;
    if (AppendToKept()) return;
    kept_.reset();
    const off_t size = FileSize(path_);
    if (size < 0 && !createWhenMissing) return;
    std::error_code error;
    if (size >= 0 && size == bytes_) {
        const std::vector<std::string> fresh(lines_.begin() + static_cast<ptrdiff_t>(written_), lines_.end());
        error = AppendLineFile(path_, fresh);
    } else {
        error = WriteLineFile(path_, lines_, {.sync = false});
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
    const std::vector<std::string> fresh(lines_.begin() + static_cast<ptrdiff_t>(written_), lines_.end());
    if (const std::error_code error = AppendLines(kept_->file.get(), kept_->head, fresh, bytes_)) {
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
