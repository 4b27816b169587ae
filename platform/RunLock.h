// One run of the program per data root: a run holds an exclusive lock on a file of its data folder
// from before it touches anything there until it ends. The kernel drops the lock with the process,
// so a run that was killed never keeps the next one out.
#pragma once

#include <memory>
#include <string>

#include "platform/FileDescriptor.h"

namespace juv {

class RunLock {
public:
    // The lock on the file at path (created 0600 when missing, never through a link), or nullptr when
    // another run holds it. Throws SystemError when the file cannot be opened or locked.
    static std::unique_ptr<RunLock> TryTake(const std::string& path);

    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    explicit RunLock(int fd) : file_(fd) {}

    // Closing it (the run's end) releases the lock. Not inherited by a program the run starts.
    FileDescriptor file_;
};

}  // namespace juv
