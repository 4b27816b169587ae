// The daily log "juv_<yyyy-mm-dd>.log": the lines of the run kept in memory and mirrored into the day's
// file, which the run's first lines follow when it already holds earlier runs' lines. Safe from any
// thread: one lock guards the lines and the file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileDescriptor.h"
#include "services/LogSink.h"

namespace juv {

// How long the log's file may go unchecked between lines: a burst of trace lines looks at it once.
constexpr std::chrono::milliseconds kLogFileRecheck{100};

class DailyLog : public LogSink {
public:
    explicit DailyLog(std::string path) : path_(std::move(path)) {}

    const std::string& GetPath() const { return path_; }
    // Loads the file when it exists, else creates it empty. Lines logged before are kept in memory and
    // follow the file's lines at the next save. Throws Exception when the file cannot be read or made.
    void Open();
    // Appends "OPENED: " (in the current language) + date + " " + time and saves, creating the file
    // when it is missing.
    void LogOpened();
    // Appends the line; writes it to the file only when the log is open and its file exists. A line
    // after Close is dropped. Throws Exception when the file cannot be written.
    void Log(const std::string& line) override;
    // Appends "CLOSED: " + date + " " + time and "********" and saves when the file exists; then, still
    // under the lock so that no line slips in after them, runs the last step. When that succeeds the
    // lines are dropped and the log is closed; otherwise it stays open and false is returned.
    bool Close(const std::function<bool()>& lastStep);
    // A copy of the lines logged so far.
    std::vector<std::string> GetLines() const;
    // Deletes today's file; false when it is there and cannot be deleted.
    bool DeleteFile();

private:
    enum class State { NotOpened, Open, Closed };

    void AppendDatedLine(std::string_view label);
    void SaveLocked(bool createWhenMissing);
    // Appends the new lines through the descriptor kept; false, with nothing written, when the kept file
    // was deleted or replaced, or no longer holds just the bytes saved.
    bool AppendToKept();
    // Keeps the file as just saved open for the next lines.
    void Keep();

    const std::string path_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    State state_ = State::NotOpened;
    // How far the file mirrors lines_: its first written_ lines, bytes_ bytes in all. A file of another
    // size was changed by someone else (or not written by us yet) and is written whole.
    size_t written_ = 0;
    off_t bytes_ = -1;
    // The file as last saved, open for appending, with its first bytes (its encoding): a line a trace
    // writes costs a write, and a look at the file when it was last looked at kLogFileRecheck ago, not
    // an opening of the file. A file moved away keeps the run's lines; one deleted, or replaced by
    // another under its name, is given up at the next look.
    struct Kept {
        FileDescriptor file;
        std::string head;
        std::chrono::steady_clock::time_point checked;
    };
    std::optional<Kept> kept_;
};

}  // namespace juv
