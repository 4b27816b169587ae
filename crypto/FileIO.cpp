#include "crypto/FileIO.h"

#include <sys/types.h>

namespace juv {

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

bool CFile::WriteAll(const void* buffer, size_t n) {
    return n == 0 || std::fwrite(buffer, 1, n, f_) == n;
}

}  // namespace juv
