// The daily log "juv_<yyyy-mm-dd>.log": the run's lines appended to the day's file after the lines of
// the day's earlier runs, which the run neither reads nor keeps. Only a regular file of the user's is
// written: the file is opened without following a link and without waiting on a pipe or a device, and
// anything else at its path (a link, a pipe, a folder, another user's file) is left as it is, the run's
// lines going to the day's own file beside it ("juv_<yyyy-mm-dd>-own.log", held to the same rule, which
// every run of the day that meets it shares, after the lines of the earlier ones), after a line that
// says so (in the language of the moment, English before any is applied), at the open or at any later
// save. When that file is refused too, nothing is written: the open, or the save, throws Exception
// naming both. Safe from any thread: one lock guards the lines and the file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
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
// The run's lines kept in memory, in bytes with their strings: its last ones, which a file changed
// outside is written with. The file keeps every line.
constexpr size_t kLogLinesKept = size_t{1} << 20;

class DailyLog : public LogSink {
public:
    explicit DailyLog(std::string path) : day_(path), path_(std::move(path)) {}

    // The file the run's lines go to: the day's, or the day's own once the day's was refused.
    std::string GetPath() const;
    // Looks at the file when it exists, else creates it empty: the run's lines, those logged before
    // too, are appended to it from the next save. A last line without its end (a run killed mid-line)
    // gets its end appended; only a file in another form (UTF-16), which only another program leaves, is
    // rewritten in the log's own form; anything but a regular file of the user's is refused (above).
    // Throws Exception when the file cannot be read or made, or when both files are refused.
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
    // A copy of the run's lines kept (see kLogLinesKept).
    std::vector<std::string> GetLines() const;
    // Deletes the file the run's lines go to; false when it is there and cannot be deleted.
    bool DeleteFile();

private:
    enum class State { NotOpened, Open, Closed };

    // Opens the file at path_ for the next save, as Open says, and true; false for a file refused.
    bool OpenFile();
    void Add(std::string line);
    void AppendDatedLine(std::string_view label);
    // Ends the day's file so that appended lines read back as lines of their own; its size then.
    off_t EndInLogForm(int file, off_t size);
    // The same for a file in another form (UTF-16): written again whole in the log's own.
    off_t RewriteInLogForm(int file, off_t size);
    // Leaves the file at path_ as it is: the run's lines, those kept, go to the day's own file.
    void Refuse();
    std::vector<std::string> Unwritten() const;
    void SaveLocked(bool createWhenMissing);
    // Appends the new lines through the descriptor kept; false, with nothing written, when the kept file
    // was deleted or replaced, or no longer holds just the bytes saved.
    bool AppendToKept();
    // Keeps the file just saved, open on that descriptor, for the next lines.
    void Keep(FileDescriptor file);

    const std::string day_;
    // The day's file, or the day's own once the day's was refused.
    std::string path_;
    mutable std::mutex mutex_;
    // The run's last lines, keptBytes_ in all, counted as kLogLinesKept counts them.
    std::deque<std::string> lines_;
    size_t keptBytes_ = 0;
    State state_ = State::NotOpened;
    // The file ends with the first written_ lines of lines_ and is bytes_ bytes long. A file of another
    // size was changed by someone else (or not written by us yet) and is written whole with lines_.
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
