#include "platform/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "platform/DataRoot.h"
#include "platform/Exception.h"

namespace juv {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw SystemError(what + " \"" + path + "\": " + std::generic_category().message(errno));
}

// The data roots whose locks this process holds, by their real paths, so that any spelling of a root
// finds its lock. One lock per root at most: a second open of a lock file meets the first one's lock.
class HeldRoots {
public:
    void Add(const std::string& real) {
        std::lock_guard lock(mutex_);
        roots_.insert(real);
    }
    void Remove(const std::string& real) {
        std::lock_guard lock(mutex_);
        roots_.erase(real);
    }
    bool Holds(const std::string& real) {
        std::lock_guard lock(mutex_);
        return roots_.contains(real);
    }

private:
    std::mutex mutex_;
    std::set<std::string> roots_;
};

HeldRoots& Held() {
    static HeldRoots held;
    return held;
}

std::optional<std::string> RealPathOf(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

std::string RealPath(const std::string& path) {
    std::optional<std::string> real = RealPathOf(path);
    if (!real) Fail("Cannot find the folder", path);
    return *real;
}

}  // namespace

RunLock::RunLock(FileDescriptor file, std::string realRoot) : file_(std::move(file)), realRoot_(std::move(realRoot)) {}

RunLock::~RunLock() {
    // Forgotten before the lock goes, so that the private folder is never the process's without it.
    Held().Remove(realRoot_);
}

std::unique_ptr<RunLock> RunLock::TakeWithDataFolder(const std::string& dataRoot) {
    bool created = false;
    if (const std::error_code error = CreatePrivateFolder(dataRoot + "/JUV", created))
        throw DataFolderError("Cannot make the data folder \"" + dataRoot + "/JUV\": " + error.message());
    return TryTake(dataRoot);
}

std::unique_ptr<RunLock> RunLock::TryTake(const std::string& dataRoot) {
    const std::string path = dataRoot + "/JUV/juv_run.lock";
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) Fail("Cannot open the lock file", path);
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return nullptr;
        if (errno != EINTR) Fail("Cannot lock the file", path);
    }
    std::unique_ptr<RunLock> lock(new RunLock(std::move(file), RealPath(dataRoot)));
    Held().Add(lock->realRoot_);
    return lock;
}

std::optional<std::string> RunLock::HeldRoot(const std::string& dataRoot) {
    std::optional<std::string> real = RealPathOf(dataRoot);
    if (!real || !Held().Holds(*real)) return std::nullopt;
    return real;
}

}  // namespace juv
