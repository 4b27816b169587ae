#include "platform/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/Exception.h"

namespace juv {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw SystemError(what + " \"" + path + "\": " + std::generic_category().message(errno));
}

// The data roots whose locks this process holds, with their real paths. One lock per root at most: a
// second open of a lock file meets the first one's lock.
class HeldRoots {
public:
    void Add(const std::string& root, const std::string& real) {
        std::lock_guard lock(mutex_);
        roots_[root] = real;
    }
    void Remove(const std::string& root) {
        std::lock_guard lock(mutex_);
        roots_.erase(root);
    }
    std::optional<std::string> Find(const std::string& root) {
        std::lock_guard lock(mutex_);
        const auto found = roots_.find(root);
        return found == roots_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> roots_;
};

HeldRoots& Held() {
    static HeldRoots held;
    return held;
}

std::string RealPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) Fail("Cannot find the folder", path);
    return real.get();
}

}  // namespace

RunLock::RunLock(FileDescriptor file, std::string dataRoot, std::string realRoot)
    : file_(std::move(file)), dataRoot_(std::move(dataRoot)), realRoot_(std::move(realRoot)) {}

RunLock::~RunLock() {
    // Forgotten before the lock goes, so that the private folder is never the process's without it.
    Held().Remove(dataRoot_);
}

std::unique_ptr<RunLock> RunLock::TryTake(const std::string& dataRoot) {
    const std::string path = dataRoot + "/JUV/juv_run.lock";
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) Fail("Cannot open the lock file", path);
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return nullptr;
        if (errno != EINTR) Fail("Cannot lock the file", path);
    }
    std::unique_ptr<RunLock> lock(new RunLock(std::move(file), dataRoot, RealPath(dataRoot)));
    Held().Add(dataRoot, lock->realRoot_);
    return lock;
}

std::optional<std::string> RunLock::HeldRoot(const std::string& dataRoot) { return Held().Find(dataRoot); }

}  // namespace juv
