#include "platform/DataRoot.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace juv {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes one folder; `created` is false when it was already there.
std::error_code MakeOne(const std::string& path, bool& created) {
    created = false;
    if (::mkdir(path.c_str(), 0700) == 0) {
        created = true;
        // mkdir applies the umask, which can only remove bits; chmod gives exactly 0700.
        if (::chmod(path.c_str(), 0700) != 0) return LastError();
        return {};
    }
    if (errno == EEXIST && IsFolder(path)) return {};
    if (errno == EEXIST) return std::make_error_code(std::errc::not_a_directory);
    return LastError();
}

// An existing folder holds private data only when it is ours and closed to everyone else: ours, it
// becomes 0700; another user's is refused. Checked and changed through one handle, so that the path
// cannot be swapped between the two.
std::error_code MakePrivate(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    struct stat st {};
    std::error_code error;
    if (::fstat(fd, &st) != 0)
        error = LastError();
    else if (st.st_uid != ::geteuid())
        error = std::make_error_code(std::errc::permission_denied);
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        error = LastError();
    ::close(fd);
    return error;
}

}  // namespace

std::string WithoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

std::string GetHomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    // No HOME (a service or a stripped environment): the account's own entry.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return "/";
}

std::string GetAppDataRoot() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return WithoutTrailingSlashes(data);
    return WithoutTrailingSlashes(GetHomeFolder()) + "/.local/share";
}

std::string GetAppCacheFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        return WithoutTrailingSlashes(cache) + "/juvelane";
    return WithoutTrailingSlashes(GetHomeFolder()) + "/.cache/juvelane";
}

std::error_code CreatePrivateFolder(const std::string& path, bool& created) {
    created = false;
    const std::string target = WithoutTrailingSlashes(path);
    if (target.empty()) return {};  // the file-system root always exists
    for (size_t slash = target.find('/', 1); slash != std::string::npos; slash = target.find('/', slash + 1)) {
        bool parentCreated = false;
        if (const auto error = MakeOne(target.substr(0, slash), parentCreated)) return error;
    }
    if (const auto error = MakeOne(target, created)) return error;
    return created ? std::error_code() : MakePrivate(target);
}

}  // namespace juv
