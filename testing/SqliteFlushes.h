// SQLite's flushes (each xSync, the flush of one file), counted file by file: a file-system layer over
// the system's default one (unix) becomes SQLite's default at the first Start, so that every
// connection opened afterwards goes through it; one opened before does not. A watch sees each flush on
// the flushing thread, before and after it, and each file SQLite removes once it is gone (a rollback
// journal's removal ends its commit): a kill test halts there. A failure makes chosen flushes fail as a
// failing disk would, so that the COMMIT that needs them fails. For the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace juvtest {

enum class FlushPoint { Before, After, Removed };

class SqliteFlushes {
public:
    using Watch = std::function<void(const std::string& path, FlushPoint point)>;
    // Whether the flush of the file fails (SQLITE_IOERR_FSYNC) without reaching the disk.
    using Failure = std::function<bool(const std::string& path)>;

    // The one counter of the process, its layer made the default at the first call.
    static SqliteFlushes& Start();

    // The flushes so far of the files whose path ends with the suffix (of every file with none).
    int64_t Count(std::string_view suffix = {}) const;
    // The watch from now on; {} for none.
    void SetWatch(Watch watch);
    // The failure from now on, asked after the watch has seen the flush coming; {} for none.
    void SetFailure(Failure failure);

    // From the layer: the file's flush is at the point, or the file is gone (Removed).
    void Flushing(const std::string& path, FlushPoint point);
    // From the layer: whether the file's flush is to fail.
    bool Fails(const std::string& path);

private:
    SqliteFlushes();

    mutable std::mutex mutex_;
    std::map<std::string, int64_t, std::less<>> counts_;
    Watch watch_;
    Failure failure_;
};

}  // namespace juvtest
