/*
 * Creates files that must not exist yet, by writing bytes, copying a file or hard-linking it, and
 * reports failures as error codes instead of throwing. NewFile is the guard they share: it opens
 * with O_EXCL and O_NOFOLLOW, so an existing entry or a symbolic link at the target is refused,
 * and it removes the file on any early return unless Keep closes it successfully. Two regular
 * files can also be compared byte by byte, and a whole file read into memory.
 */
#include "platform/ExclusiveFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileDescriptor.h"

namespace juv {

namespace {

// Reads errno as it is now, so it must be called before any other system call can change it.
std::error_code LastError() { return {errno, std::generic_category()}; }

// A file this object created, removed again unless it is kept.
class NewFile {
public:
    // Mode 0600 limits the new file to its owner, further narrowed by the umask.
    explicit NewFile(const std::string& path)
        : path_(path), file_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        if (file_.get() < 0) error_ = LastError();
    }
    // This runs on every early return of the callers, so a failed write or copy leaves no partial
    // file behind.
    ~NewFile() {
        if (file_.get() >= 0) ::unlink(path_.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int fd() const { return file_.get(); }
    std::error_code error() const { return error_; }
    // Closes the file: a failed close can mean the data never reached it.
    std::error_code Keep() {
        if (file_.Close()) return {};
        // errno is read before unlink, which could otherwise overwrite the reason the close
        // failed.
        const std::error_code error = LastError();
        ::unlink(path_.c_str());
        return error;
    }

private:
    std::string path_;
    FileDescriptor file_;
    std::error_code error_;
};

// Short writes resume from where they stopped. A write of 0 bytes counts as failure, so the loop
// cannot spin forever.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Copies through a 64 KiB buffer on the stack, used when no in-kernel copy is available.
bool CopyByReading(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || !WriteAll(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
    }
}

bool CopyAll(int from, int to) {
    for (;;) {
        // Null offsets use and advance both descriptors' file positions, which lets CopyByReading
        // continue from where this left off; each call copies at most 1 GiB.
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // File systems and kernels without an in-kernel copy: the plain way, from where it stopped.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) return CopyByReading(from, to);
        return false;
    }
}

// Reads until the buffer is full or the file ends; -1 on failure.
ssize_t ReadFull(int fd, char* out, size_t capacity) {
    // Loops because read may return less than asked for before the end of the file.
    size_t done = 0;
    while (done < capacity) {
        const ssize_t n = ::read(fd, out + done, capacity - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

std::error_code WriteNewFile(const std::string& path, std::string_view bytes) {
    NewFile file(path);
    if (file.error()) return file.error();
    // LastError is read before file's destructor unlinks the partial file.
    if (!WriteAll(file.fd(), bytes)) return LastError();
    return file.Keep();
}

std::error_code CopyToNewFile(const std::string& source, const std::string& target) {
    // The source is opened without O_NOFOLLOW, so a symbolic link to a file is copied as that
    // file.
    FileDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0) return LastError();
    NewFile file(target);
    if (file.error()) return file.error();
    if (!CopyAll(from.get(), file.fd())) return LastError();
    return file.Keep();
}

// lstat refuses a symbolic link or any other non-regular source with invalid_argument. The link
// shares the source's inode, and link fails if the target exists, the same refusal O_EXCL gives.
std::error_code LinkToNewFile(const std::string& source, const std::string& target) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return LastError();
    if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
    if (::link(source.c_str(), target.c_str()) == 0) return {};
    // Another file system, or one without hard links.
    if (errno == EXDEV || errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) return CopyToNewFile(source, target);
    return LastError();
}

// Both files must be regular files of the same size, checked before any read; symbolic links are
// refused when opening.
bool SameContent(const std::string& first, const std::string& second) {
    FileDescriptor a(::open(first.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    FileDescriptor b(::open(second.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat sa {}, sb {};
    if (a.get() < 0 || b.get() < 0 || ::fstat(a.get(), &sa) != 0 || ::fstat(b.get(), &sb) != 0 ||
        !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
        return false;
    std::vector<char> x(1 << 16), y(1 << 16);
    for (;;) {
        const ssize_t n = ReadFull(a.get(), x.data(), x.size());
        // Reading both in equal chunks and comparing the counts catches a file that changes length
        // while it is read.
        if (n < 0 || ReadFull(b.get(), y.data(), y.size()) != n) return false;
        if (n == 0) return true;
        if (std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0) return false;
    }
}

// A missing entry counts as removed, so removing twice still succeeds.
bool RemoveEntry(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

std::error_code ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0) return LastError();
    // Sized from fstat and then cut to what was read, so a file that shrinks during the read gives
    // fewer bytes, and bytes appended afterwards are not read.
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(file.get(), out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LastError();
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return {};
}

}  // namespace juv
