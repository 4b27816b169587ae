// One run of the program per data root: a run holds an exclusive lock on the data root's file
// JUV/juv_run.lock from before it touches anything there until it ends. The kernel drops the lock with
// the process, so a run that was killed never keeps the next one out. Every program that opens a data
// root's stores takes it first, and only the process that holds it has the data root's private folder
// (platform/PrivateTemp.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Exception.h"
#include "platform/FileDescriptor.h"

namespace juv {

// The data folder of a data root could not be made.
class DataFolderError : public SystemError {
public:
    using SystemError::SystemError;
};

class RunLock {
public:
    // The run of a data root, as every program over one starts it: the data folder (dataRoot + "/JUV")
    // made owner-only when missing, then the lock as TryTake takes it. Throws DataFolderError when the
    // folder cannot be made.
    static std::unique_ptr<RunLock> TakeWithDataFolder(const std::string& dataRoot);
    // The lock of the data root (a folder that holds JUV; its lock file is created 0600 when missing,
    // never through a link), or nullptr when another run holds it. Throws SystemError when the file
    // cannot be opened or locked.
    static std::unique_ptr<RunLock> TryTake(const std::string& dataRoot);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // The data root's real path, which names its private folder.
    const std::string& RealRoot() const { return realRoot_; }

    // The real path of the data root, however it is spelled, when this process holds its lock; none
    // when it holds none.
    static std::optional<std::string> HeldRoot(const std::string& dataRoot);

private:
    RunLock(FileDescriptor file, std::string realRoot);

    // Closing it (the run's end) releases the lock. Not inherited by a program the run starts.
    FileDescriptor file_;
    std::string realRoot_;
};

}  // namespace juv
