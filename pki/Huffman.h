// The program's own file compressor: a static Huffman coder over byte values writing the ".hfc"
// format, which the encrypted container uses for every plain file it carries.
//
// ".hfc", integers little-endian: header length H (2), version (2, 22 written, 21 to 32 read),
// uncompressed size (4), name length n (1), base name in Windows-1252 (n), symbol count S (2), S entries in byte order
// (byte value, code length L 1..32, ceil(L / 8) code bytes, first code bit as the top bit), coded size
// ceil(bits / 8) (4, absent in version 21), then the codes packed most significant bit first and
// padded with zero bits: floor(bits / 8) + 1 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pki/HuffmanCode.h"
#include "services/LogSink.h"

namespace juv {

// Status of the last operation, with fixed numbers. Only those an operation can end with are named:
// a compression reports its steps' failures as 12 and 13, and its tree and header failures (14, 15)
// cannot occur since codes are limited to what the format carries.
enum HuffmanStatus : int32_t {
    kHuffmanOk = 0,
    kHuffmanCannotOpenInput = 1,
    kHuffmanCannotCreateOutput = 2,
    kHuffmanEmptyInput = 4,
    kHuffmanWriteFailed = 5,
    kHuffmanBadTree = 7,
    kHuffmanBadVersion = 9,
    kHuffmanBadHeader = 10,
    kHuffmanBadFileName = 11,
    kHuffmanCompressOpenFailed = 12,
    kHuffmanCompressAnalysisFailed = 13,
};

// The header of a compressed file of plainSize bytes coded in `bits` bits, naming baseName. The name
// is informative: it is stored in the 8-bit code page (Windows-1252, a character outside it as "?"),
// cut to 255 bytes, and readers take whatever bytes they find there.
std::vector<uint8_t> HuffmanFileHeader(const std::string& baseName, uint32_t plainSize, const HuffmanCodeTable& codes,
                                       uint64_t bits);

// Where decompressed bytes go as they are produced.
class HuffmanOutput {
public:
    virtual ~HuffmanOutput() = default;
    // The uncompressed size the header announces, before any byte is produced.
    virtual void Expect(uint64_t size) = 0;
    // Room for the next bytes (at least one while bytes are expected), then how many were put there.
    virtual std::span<uint8_t> Space() = 0;
    virtual void Advance(size_t n) = 0;
};

// One object per operation: create, Compress or Decompress, read the status, delete. The file forms'
// output (mode 0600) replaces any file of its name only on success: a failure leaves that file alone.
class THuffman {
public:
    // The error messages (a damaged code table) go to the sink: the run's log, or whatever shows them.
    explicit THuffman(LogSink& messages) : messages_(messages) {}

    // Inputs of 4 GiB or more do not fit the format's size field and fail with status 13.
    bool Compress(const std::string& inputPath, const std::string& outputPath);
    // true also when the data ends before the uncompressed size is reached: the output is then
    // shorter, and the caller compares its size with GetOriginalSize().
    bool Decompress(const std::string& inputPath, const std::string& outputPath);

    // The same over memory: the whole ".hfc" file, with baseName in its header.
    bool CompressBuffer(std::span<const uint8_t> input, const std::string& baseName, std::vector<uint8_t>& output);
    bool DecompressBuffer(std::span<const uint8_t> hfc, std::vector<uint8_t>& output);

    // The same over a compressed file of compressedSize bytes handed over in consecutive pieces (for
    // files too large to hold whole): StartDecompress, then DecompressPiece for each piece in order.
    // The header must lie whole in the first piece (a piece of 2048 bytes holds any header). false with
    // the status set on a damaged header or a branch no code uses; after the last piece the output may
    // be shorter than GetOriginalSize(), as with Decompress.
    void StartDecompress(uint64_t compressedSize);
    bool DecompressPiece(std::span<const uint8_t> piece, HuffmanOutput& out);

    uint32_t GetOriginalSize() const { return originalSize_; }
    int32_t GetStatus() const { return status_; }
    const std::string& GetStatusText() const { return statusText_; }

private:
    // Reads the header fields in order, each checked against the data; false with the status set.
    bool ReadHeader(std::span<const uint8_t> hfc, HuffmanCodeTable& codes, uint16_t& headerLength);
    // Reads the header at the front of the piece, builds the decoder and moves the piece past the header.
    bool StartDecoding(std::span<const uint8_t>& piece, HuffmanOutput& out);
    bool Fail(int32_t status);
    bool Fail(int32_t status, std::string text);
    void Start();

    LogSink& messages_;
    uint32_t originalSize_ = 0;
    int32_t status_ = kHuffmanOk;
    std::string statusText_;
    // Decompression in pieces: the compressed size, the decoder once the header is read, the bytes of
    // a code cut by the end of the last piece and the bit where it starts, the bytes produced so far.
    uint64_t compressedSize_ = 0;
    bool headerRead_ = false;
    HuffmanDecoder decoder_;
    std::vector<uint8_t> coded_;
    unsigned firstBit_ = 0;
    uint64_t produced_ = 0;
};

}  // namespace juv
