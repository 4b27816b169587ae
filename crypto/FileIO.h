// Binary files for the library's file forms: sizes and offsets are 64-bit throughout.
#pragma once

#include <cstdint>
#include <cstdio>

namespace juv {

// Owns a C stream and closes it on every path out.
class CFile {
public:
    CFile() = default;
    // mode as for fopen: the library reads with "rb" and writes with "wb+".
    CFile(const char* path, const char* mode);
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    explicit operator bool() const { return f_ != nullptr; }
    FILE* get() const { return f_; }
    // Closes now; false when the close (and so the last write) failed.
    bool Close();

    // Size by seeking to the end, position restored; -1 on failure.
    int64_t Size() const;
    // Reads up to n bytes, retrying short reads until the end of the file; returns the count read.
    size_t ReadFull(void* buffer, size_t n);
    bool WriteAll(const void* buffer, size_t n);

private:
    FILE* f_ = nullptr;
};

}  // namespace juv
