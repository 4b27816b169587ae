#include "crypto/FileIO.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

#include "crypto/SecureMemory.h"

namespace juv {
namespace {

// Creates "<path>.XXXXXX" exclusively with mode 0600 (mkstemp) and opens it for writing; null on failure.
FILE* CreateBeside(const std::string& path, std::string* temp) {
    *temp = path + ".XXXXXX";
    const int fd = mkstemp(temp->data());
    if (fd < 0) {
        temp->clear();
        return nullptr;
    }
    FILE* f = fdopen(fd, "wb+");
    if (f == nullptr) {
        close(fd);
        unlink(temp->c_str());
        temp->clear();
    }
    return f;
}

}  // namespace

CFile::CFile(const char* path, const char* mode) : f_(path != nullptr ? std::fopen(path, mode) : nullptr) {}

CFile::~CFile() { Close(); }

bool CFile::Close() {
    if (f_ == nullptr) return true;
    const bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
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

ChunkBuffer::ChunkBuffer(size_t size) : p(static_cast<uint8_t*>(std::calloc(size, 1))) {}

ChunkBuffer::~ChunkBuffer() {
    if (p == nullptr) return;
    SecureWipe(p, used);
    std::free(p);
}

TempOutputFile::TempOutputFile(const char* finalPath)
    : final_(finalPath != nullptr ? finalPath : ""),
      file_(finalPath != nullptr ? CreateBeside(final_, &temp_) : nullptr) {}

TempOutputFile::~TempOutputFile() {
    if (committed_ || temp_.empty()) return;
    file_.Close();
    unlink(temp_.c_str());
}

bool TempOutputFile::Commit() {
    if (!file_ || !file_.Close() || std::rename(temp_.c_str(), final_.c_str()) != 0) return false;
    committed_ = true;
    return true;
}

}  // namespace juv
