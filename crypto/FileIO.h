// Binary files for the library's file forms: sizes and offsets are 64-bit throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace juv {

// Owns a C stream and closes it on every path out.
class CFile {
public:
    CFile() = default;
    // mode as for fopen: the library reads with "rb" and writes with "wb+".
    CFile(const char* path, const char* mode);
    // Takes over a stream opened elsewhere (null for none).
    explicit CFile(FILE* stream) : f_(stream) {}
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

// A heap buffer for one chunk of a file call, zero-filled, taken with calloc so that a failed
// allocation is a code (p null), not an exception. It is wiped up to the bytes it held (the caller
// raises `used`), since it may have carried plaintext.
struct ChunkBuffer {
    explicit ChunkBuffer(size_t size);
    ~ChunkBuffer();
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    uint8_t* p;
    size_t used = 0;
};

// An output file that appears under its name only once it is complete: it is written to a fresh
// file beside the name (same folder, created exclusively, mode 0600) and renamed over the name by
// Commit. On every other path the fresh file is removed and whatever had the name is left alone.
class TempOutputFile {
public:
    explicit TempOutputFile(const char* finalPath);
    ~TempOutputFile();
    TempOutputFile(const TempOutputFile&) = delete;
    TempOutputFile& operator=(const TempOutputFile&) = delete;

    // False when the fresh file could not be created.
    explicit operator bool() const { return static_cast<bool>(file_); }
    CFile& file() { return file_; }
    // Closes and renames; false when either fails (the fresh file is then removed).
    bool Commit();

private:
    std::string final_, temp_;
    CFile file_;
    bool committed_ = false;
};

}  // namespace juv
