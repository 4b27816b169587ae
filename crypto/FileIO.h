// Binary files for the library's file forms: sizes and offsets are 64-bit throughout.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace juv {

// Owns a C stream and closes it on every path out. The stream buffers through memory of ours, wiped
// once the stream is closed (unbuffered when none can be had): the plain bytes a stream carries never
// linger in a buffer the C library frees as it is.
class CFile {
public:
    CFile() = default;
    // mode as for fopen: the library reads with "rb" and writes with "wb+".
    CFile(const char* path, const char* mode);
    // Takes over a stream opened elsewhere and not used yet (null for none).
    explicit CFile(FILE* stream);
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
    void TakeBuffer();

    FILE* f_ = nullptr;
    char* buffer_ = nullptr;
};

// The bytes written through a MemoryFile stream, in this process's memory only: what is decrypted only
// to be read at once never reaches a disk or a folder. Wiped when they move and when dropped.
class MemorySink {
public:
    MemorySink() = default;
    ~MemorySink();
    MemorySink(const MemorySink&) = delete;
    MemorySink& operator=(const MemorySink&) = delete;

    std::string_view bytes() const { return bytes_; }
    void Append(const char* data, size_t n);

private:
    std::string bytes_;
};

// A stream writing into the sink, which must outlive it; its writes reach the sink at a flush or close.
// Null when none can be made.
CFile MemoryFile(MemorySink& sink);

// A stream reading the bytes, which must outlive it, from their start, in this process's memory only:
// what is encrypted from memory is never written to a disk first. Null when none can be made.
CFile MemorySource(std::span<const uint8_t> bytes);

// A heap buffer for one chunk of a file call, zero-filled, taken with calloc so that a failed
// allocation is a code (p null), not an exception. It is wiped up to the bytes it held (the caller
// raises `used`), since it may have carried plaintext.
struct ChunkBuffer {
    explicit ChunkBuffer(size_t bytes);
    ~ChunkBuffer();
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    uint8_t* p;
    size_t size;
    size_t used = 0;
};

// Reads the file from its position to its end a chunk of the buffer's size at a time, handing each
// chunk to take(bytes, n) (the last one short, possibly empty) while take returns true. False when a
// read fails, so that a read error (a folder, a failing disk) never passes for the end of a shorter
// file, or when take stopped.
template <class Take>
bool ReadChunks(CFile& file, ChunkBuffer& chunk, Take take) {
    for (;;) {
        const size_t n = file.ReadFull(chunk.p, chunk.size);
        chunk.used = std::max(chunk.used, n);
        if (std::ferror(file.get()) != 0 || !take(chunk.p, n)) return false;
        if (n < chunk.size) return true;
    }
}

// How an output file is made: its exact mode, whatever the umask, and whether its content reaches
// the disk (fsync) before it takes its name, and its name before Commit returns (the folder flushed).
//
// Which outputs are synced: the program's own records, which nothing can make again, always: key
// files, certificate files and stores, revocation lists, the settings, salt, session and recovery
// files, the accounts file. A power cut then leaves the old file or the new one, never an empty one,
// and never a file renamed after another without that other. Outputs made again from a file that is
// kept (a decrypted, encrypted or compressed copy, a container written from its plain file) and the
// log, rewritten at every line, are not synced.
struct OutputOptions {
    mode_t mode = 0600;
    bool sync = true;
};
// An output made again from a file that is kept: not synced.
constexpr OutputOptions kCopyOutput{.mode = 0600, .sync = false};

// An output file that appears under its name only once it is complete: it is written to a fresh file
// in the same folder, created exclusively and named kFreshOutputPrefix and six random characters, and
// renamed over the name by Commit. On every other path the fresh file is removed and whatever had the
// name is left alone; a process killed before Commit leaves it for RemoveStaleOutputs.
class TempOutputFile {
public:
    TempOutputFile(const char* finalPath, const OutputOptions& options);
    ~TempOutputFile();
    TempOutputFile(const TempOutputFile&) = delete;
    TempOutputFile& operator=(const TempOutputFile&) = delete;

    // False when the fresh file could not be created (errno tells why).
    explicit operator bool() const { return static_cast<bool>(file_); }
    CFile& file() { return file_; }
    // Flushes, syncs when asked, closes and renames; false when a step fails (errno tells why; the
    // fresh file goes with the object). A synced output's name is on the disk too, its folder flushed, so
    // that a caller's next step needs no flush of its own: when that last flush fails, the file has its
    // new content under its name, and Commit still says false.
    bool Commit();

private:
    std::string final_, temp_;
    CFile file_;
    bool sync_;
    bool committed_ = false;
};

constexpr std::string_view kFreshOutputPrefix = ".juvtmp-";

// Whether the name is one TempOutputFile gives its fresh files.
bool IsFreshOutputName(std::string_view name);

// Deletes the fresh files of TempOutputFile in the folder, not below it: what processes killed before
// their Commit left there, partial plaintext among it. Only the entries whose name has the fresh form
// are looked at, so a folder of many other files costs its listing alone; an entry of that name that
// is not a regular file (a folder, a link) stays. Run it at start, before any output is written: a
// file being written meanwhile would be lost (its Commit then fails and the old file stays). Failures
// are ignored.
void RemoveStaleOutputs(const std::string& folder);

}  // namespace juv
