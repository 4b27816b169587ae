#include "platform/PrivateTemp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"

namespace juv {

namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string PrivateRoot() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); IsAbsolute(runtime))
        return std::string(runtime) + "/juvelane";
    return GetAppCacheFolder() + "/private";
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw SystemError(what + " \"" + path + "\": " + std::generic_category().message(error));
}

// A folder made earlier, or by someone else, is only used once it is ours and closed to others.
void CheckPrivate(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) Fail("Cannot open the folder", folder, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) Fail("Not a private folder", folder, EPERM);
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) Fail("Cannot close the folder", folder, errno);
}

void CopyContent(int from, int to, const std::string& target) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return;
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot read the file for", target, errno);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) Fail("Cannot write the file", target, errno);
            done += put;
        }
    }
}

}  // namespace

std::string PrivateTempFolder(std::string_view name) {
    const std::string folder = PrivateRoot() + "/" + std::string(name);
    bool created = false;
    if (const std::error_code error = CreatePrivateFolder(folder, created))
        Fail("Cannot create the folder", folder, error.value());
    CheckPrivate(folder);
    return folder + "/";
}

void CopyToPrivateFile(const std::string& source, const std::string& target) {
    const FileDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0) Fail("Cannot open the file", source, errno);
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) Fail("Cannot replace the file", target, errno);
    const FileDescriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (to.get() < 0) Fail("Cannot create the file", target, errno);
    try {
        CopyContent(from.get(), to.get(), target);
    } catch (...) {
        ::unlink(target.c_str());
        throw;
    }
}

void EmptyFolder(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (!std::filesystem::is_directory(entry.symlink_status(ignored)))
            std::filesystem::remove(entry.path(), ignored);
    }
}

void EmptyPrivateFolders() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(PrivateRoot(), error)) {
        std::error_code ignored;
        if (std::filesystem::is_directory(entry.symlink_status(ignored)))
            EmptyFolder(entry.path().string());
        else
            std::filesystem::remove(entry.path(), ignored);
    }
}

}  // namespace juv
