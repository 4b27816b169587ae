#include "crypto/FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "crypto/SecureMemory.h"

namespace juv {
namespace {

// The characters mkstemp puts in place of its six Xs.
constexpr size_t kRandomChars = 6;
// The size of a stream's buffer; reads and writes of whole buffers go past it.
constexpr size_t kStreamBuffer = BUFSIZ;

struct CloseListing {
    void operator()(DIR* listing) const { closedir(listing); }
};

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Flushes the folder of the path, so that a rename in it reaches the disk before anything written after
// it: a power cut then never keeps a later file while losing an earlier one. False, errno set, when the
// folder cannot be opened or flushed.
bool SyncFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return flushed;
}

// Creates the fresh file beside path exclusively with the given mode and opens it for writing; null
// on failure, with errno telling why.
FILE* CreateBeside(const std::string& path, mode_t mode, std::string* temp) {
    std::string name(kFreshOutputPrefix);
    name.append(kRandomChars, 'X');
    *temp = (std::filesystem::path(path).parent_path() / name).string();
    const int fd = mkostemp(temp->data(), O_CLOEXEC);
    if (fd < 0) {
        temp->clear();
        return nullptr;
    }
    // mkostemp's 0600 is subject to the umask; the mode must be exact.
    FILE* f = fchmod(fd, mode) == 0 ? fdopen(fd, "wb+") : nullptr;
    if (f == nullptr) {
        const int error = errno;
        close(fd);
        unlink(temp->c_str());
        temp->clear();
        errno = error;
    }
    return f;
}

}  // namespace

CFile::CFile(const char* path, const char* mode) : f_(path != nullptr ? std::fopen(path, mode) : nullptr) {
    TakeBuffer();
}

CFile::CFile(FILE* stream) : f_(stream) { TakeBuffer(); }

CFile::~CFile() { Close(); }

void CFile::TakeBuffer() {
    if (f_ == nullptr) return;
    buffer_ = static_cast<char*>(std::calloc(kStreamBuffer, 1));
    if (buffer_ == nullptr || std::setvbuf(f_, buffer_, _IOFBF, kStreamBuffer) != 0)
        std::setvbuf(f_, nullptr, _IONBF, 0);
}

bool CFile::Close() {
    if (f_ == nullptr) return true;
    const bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    SecureWipe(buffer_, kStreamBuffer);
    std::free(buffer_);
    buffer_ = nullptr;
    return ok;
}

int64_t CFile::Size() const {
    if (f_ == nullptr) return -1;
    const off_t here = ftello(f_);
    if (here < 0 || fseeko(f_, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(f_);
    if (fseeko(f_, here, SEEK_SET) != 0) return -1;
    return end;
}

size_t CFile::ReadFull(void* buffer, size_t n) {
    size_t done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < n) {
        const size_t got = std::fread(out + done, 1, n - done, f_);
        if (got == 0) break;
        done += got;
    }
    return done;
}

bool CFile::WriteAll(const void* buffer, size_t n) { return n == 0 || std::fwrite(buffer, 1, n, f_) == n; }

MemorySink::~MemorySink() { SecureWipe(bytes_.data(), bytes_.size()); }

// Grown by hand, so that the bytes left behind are wiped rather than freed as they are.
void MemorySink::Append(const char* data, size_t n) {
    if (bytes_.size() + n > bytes_.capacity()) {
        std::string grown;
        grown.reserve(std::max(2 * bytes_.capacity(), bytes_.size() + n));
        grown.append(bytes_);
        SecureWipe(bytes_.data(), bytes_.size());
        bytes_.swap(grown);
    }
    bytes_.append(data, n);
}

CFile MemoryFile(MemorySink& sink) {
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, size_t n) -> ssize_t {
        try {
            static_cast<MemorySink*>(cookie)->Append(data, n);
            return static_cast<ssize_t>(n);
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
            return -1;
        }
    };
    return CFile(fopencookie(&sink, "w", io));
}

CFile MemorySource(std::span<const uint8_t> bytes) {
    // Opened for reading, the stream never writes to the bytes; it needs an address even for none.
    static char none = 0;
    void* start = bytes.empty() ? static_cast<void*>(&none) : const_cast<uint8_t*>(bytes.data());
    return CFile(fmemopen(start, bytes.size(), "rb"));
}

ChunkBuffer::ChunkBuffer(size_t bytes) : p(static_cast<uint8_t*>(std::calloc(bytes, 1))), size(bytes) {}

ChunkBuffer::~ChunkBuffer() {
    if (p == nullptr) return;
    SecureWipe(p, used);
    std::free(p);
}

TempOutputFile::TempOutputFile(const char* finalPath, const OutputOptions& options)
    : final_(finalPath != nullptr ? finalPath : ""),
      file_(finalPath != nullptr ? CreateBeside(final_, options.mode, &temp_) : nullptr),
      sync_(options.sync) {}

TempOutputFile::~TempOutputFile() {
    if (committed_ || temp_.empty()) return;
    file_.Close();
    unlink(temp_.c_str());
}

bool TempOutputFile::Commit() {
    if (!file_ || std::fflush(file_.get()) != 0 || (sync_ && fsync(fileno(file_.get())) != 0) || !file_.Close() ||
        std::rename(temp_.c_str(), final_.c_str()) != 0)
        return false;
    committed_ = true;
    return !sync_ || SyncFolderOf(final_);
}

bool IsFreshOutputName(std::string_view name) {
    if (!name.starts_with(kFreshOutputPrefix) || name.size() != kFreshOutputPrefix.size() + kRandomChars) return false;
    name.remove_prefix(kFreshOutputPrefix.size());
    return std::all_of(name.begin(), name.end(), IsAsciiAlnum);
}

void RemoveStaleOutputs(const std::string& folder) {
    const std::unique_ptr<DIR, CloseListing> listing(opendir(folder.c_str()));
    if (!listing) return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(listing.get()))
        if (IsFreshOutputName(entry->d_name)) stale.emplace_back(entry->d_name);
    const int at = dirfd(listing.get());
    for (const std::string& name : stale) {
        struct stat st {};
        if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(at, name.c_str(), 0);
    }
}

}  // namespace juv
