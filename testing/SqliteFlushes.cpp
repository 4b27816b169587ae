/*
 * Wraps SQLite's default file-system layer so that each file's xSync is counted and reported to
 * SqliteFlushes. Open places the system's file right behind the layer's CountedFile in the buffer
 * SQLite allocates, and every method except Close and Sync forwards to it. Sync reports Before,
 * may fail on request, then reports After, and Delete reports Removed. The singleton's constructor
 * copies the system layer, replaces Open and Delete, and registers the copy as the default; a
 * mutex guards the counts, the watch and the failure, and the callbacks run unlocked.
 */
#include "testing/SqliteFlushes.h"

#include <sqlite3.h>

#include <stdexcept>

namespace juvtest {

namespace {

// A file of the layer: the file of the system's layer lies right after it.
struct CountedFile {
    sqlite3_file base;
    // Points into the same allocation, just past this struct; set in Open.
    sqlite3_file* real;
    // Heap-allocated because SQLite hands over raw memory on which no constructor runs; freed in
    // Close.
    std::string* path;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<CountedFile*>(file)->real; }
const sqlite3_io_methods& Methods(sqlite3_file* file) { return *Real(file)->pMethods; }

int Close(sqlite3_file* file) {
    auto* counted = reinterpret_cast<CountedFile*>(file);
    const int code = Methods(file).xClose(counted->real);
    delete counted->path;
    return code;
}

int Sync(sqlite3_file* file, int flags) {
    const std::string& path = *reinterpret_cast<CountedFile*>(file)->path;
    SqliteFlushes::Start().Flushing(path, FlushPoint::Before);
    // The flush is counted and watched as Before even when it fails, but After is then never
    // reported.
    if (SqliteFlushes::Start().Fails(path)) return SQLITE_IOERR_FSYNC;
    const int code = Methods(file).xSync(Real(file), flags);
    SqliteFlushes::Start().Flushing(path, FlushPoint::After);
    return code;
}

// Every other method goes to the system's file as it is.
const sqlite3_io_methods kCountedMethods = {
    3,
    Close,
    [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
        return Methods(f).xRead(Real(f), data, amount, offset);
    },
    [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
        return Methods(f).xWrite(Real(f), data, amount, offset);
    },
    [](sqlite3_file* f, sqlite3_int64 size) { return Methods(f).xTruncate(Real(f), size); },
    Sync,
    [](sqlite3_file* f, sqlite3_int64* size) { return Methods(f).xFileSize(Real(f), size); },
    [](sqlite3_file* f, int lock) { return Methods(f).xLock(Real(f), lock); },
    [](sqlite3_file* f, int lock) { return Methods(f).xUnlock(Real(f), lock); },
    [](sqlite3_file* f, int* reserved) { return Methods(f).xCheckReservedLock(Real(f), reserved); },
    [](sqlite3_file* f, int op, void* arg) { return Methods(f).xFileControl(Real(f), op, arg); },
    [](sqlite3_file* f) { return Methods(f).xSectorSize(Real(f)); },
    [](sqlite3_file* f) { return Methods(f).xDeviceCharacteristics(Real(f)); },
    [](sqlite3_file* f, int region, int size, int extend, void volatile** mapped) {
        return Methods(f).xShmMap(Real(f), region, size, extend, mapped);
    },
    [](sqlite3_file* f, int offset, int n, int flags) { return Methods(f).xShmLock(Real(f), offset, n, flags); },
    [](sqlite3_file* f) { Methods(f).xShmBarrier(Real(f)); },
    [](sqlite3_file* f, int remove) { return Methods(f).xShmUnmap(Real(f), remove); },
    [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** page) {
        return Methods(f).xFetch(Real(f), offset, amount, page);
    },
    [](sqlite3_file* f, sqlite3_int64 offset, void* page) { return Methods(f).xUnfetch(Real(f), offset, page); },
};

sqlite3_vfs* System() {
    // Looked up once; the constructor calls this before registering the layer, so it finds the
    // system's default and not the layer itself.
    static sqlite3_vfs* const system = sqlite3_vfs_find(nullptr);
    return system;
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* counted = reinterpret_cast<CountedFile*>(file);
    counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
    const int code = System()->xOpen(System(), name, counted->real, flags, outFlags);
    if (code != SQLITE_OK) {
        // With pMethods null, SQLite does not call Close on a failed open, so the unset path is
        // never deleted.
        counted->base.pMethods = nullptr;
        return code;
    }
    // SQLite may pass a null name for temporary files; those share one entry under an empty path.
    counted->path = new std::string(name != nullptr ? name : "");
    counted->base.pMethods = &kCountedMethods;
    return code;
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
    const int code = System()->xDelete(System(), name, syncFolder);
    // Reported only once the deletion has succeeded.
    if (code == SQLITE_OK) SqliteFlushes::Start().Flushing(name, FlushPoint::Removed);
    return code;
}

}  // namespace

SqliteFlushes& SqliteFlushes::Start() {
    static SqliteFlushes flushes;
    return flushes;
}

SqliteFlushes::SqliteFlushes() {
    // The system's layer ignores which layer calls its other methods: they are taken as they are.
    static sqlite3_vfs layer = *System();
    layer.zName = "juv-counted-flushes";
    // Each file's buffer holds the CountedFile followed by the system's own file.
    layer.szOsFile = static_cast<int>(sizeof(CountedFile)) + System()->szOsFile;
    layer.xOpen = Open;
    layer.xDelete = Delete;
    // The second argument makes the layer the default for connections opened from now on.
    if (sqlite3_vfs_register(&layer, 1) != SQLITE_OK) throw std::runtime_error("the flush counter's layer");
}

int64_t SqliteFlushes::Count(std::string_view suffix) const {
    std::lock_guard lock(mutex_);
    int64_t count = 0;
    // An empty suffix matches every path, so the default argument sums all files.
    for (const auto& [path, flushes] : counts_)
        if (path.ends_with(suffix)) count += flushes;
    return count;
}

void SqliteFlushes::SetWatch(Watch watch) {
    std::lock_guard lock(mutex_);
    watch_ = std::move(watch);
}

void SqliteFlushes::SetFailure(Failure failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
}

bool SqliteFlushes::Fails(const std::string& path) {
    Failure failure;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called outside it, so a failure callback may call back into
        // this object without blocking on the mutex.
        failure = failure_;
    }
    return failure && failure(path);
}

void SqliteFlushes::Flushing(const std::string& path, FlushPoint point) {
    Watch watch;
    {
        std::lock_guard lock(mutex_);
        // Only Before counts, so a failed flush counts too, while After and Removed add nothing.
        if (point == FlushPoint::Before) ++counts_[path];
        watch = watch_;
    }
    // Called unlocked: a watch that halts its thread holds nothing the others need.
    if (watch) watch(path, point);
}

}  // namespace juvtest
