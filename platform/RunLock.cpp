#include "platform/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

#include "platform/Exception.h"

namespace juv {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw SystemError(what + " \"" + path + "\": " + std::generic_category().message(errno));
}

}  // namespace

std::unique_ptr<RunLock> RunLock::TryTake(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) Fail("Cannot open the lock file", path);
    std::unique_ptr<RunLock> lock(new RunLock(fd));
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return nullptr;
        if (errno != EINTR) Fail("Cannot lock the file", path);
    }
    return lock;
}

}  // namespace juv
