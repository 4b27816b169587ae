/*
 * Compresses and decompresses whole files or buffers in a Huffman format: a little-endian header
 * (its own length, a version, the plain size, a file name, one entry per coded byte value, the
 * coded byte count), then the packed code bits. Compress and Decompress read the whole input, call
 * CompressBuffer or DecompressBuffer, and store the result through a temporary output that is
 * committed only at the end. Decompression can also be fed piece by piece: StartDecompress must
 * come first, the first piece must hold the whole header, and partial bytes carry over in coded_
 * and firstBit_. Every operation resets status_ and statusText_ through Start.
 */
#include "pki/Huffman.h"

#include <algorithm>
#include <array>
#include <limits>

#include "crypto/FileIO.h"
#include "pki/HuffmanCode.h"
#include "platform/Text.h"

namespace juv {

namespace {

// Files are written as version 22, and versions 21 to 32 are read; only versions above 21 may
// carry the 4-byte coded-size field at the header's end.
constexpr uint16_t kWrittenVersion = 22;
constexpr uint16_t kFirstVersion = 21;
constexpr uint16_t kLastVersion = 32;
constexpr size_t kMaxNameLength = 255;
// The plain size travels as a 32-bit header field, so no larger input can be compressed.
constexpr uint64_t kMaxPlainSize = std::numeric_limits<uint32_t>::max();
// No valid file is larger: the longest header plus the data of the largest plain file.
constexpr uint64_t kMaxCompressedSize = 0xFFFF + (kMaxPlainSize + 1);
// Shared by status 6 of the table and by Decompress, which reports a failed read as a bad header
// with this text.
constexpr const char* kReadFailedText = "Failure reading input file";
constexpr const char* kCodeSizeErrorText = "Code Size Error";

// Indexed by the status value; at() throws std::out_of_range for any status outside 0 to 15, a
// negative one included once it is cast to size_t.
constexpr std::array<const char*, 16> kStatusTexts = {
    "",
    "Can't open input file in read mode",
    "Can't create output file",
    "Analysis not performed",
    "",
    "Failure writing output file",
    kReadFailedText,
    "Failure parsing Huffman tree",
    "Failure generating Huffman tree",
    "Bad header version",
    "Bad header structure",
    "Incorrect file name",
    "Compression initilization failure",
    "Analysis not performed",
    "Frequency tree could not be built",
    "Header could not be generated",
};

const char* StatusText(int32_t status) { return kStatusTexts.at(static_cast<size_t>(status)); }

// Reads little-endian fields of a header; every read checks that the field lies inside the data.
class FieldReader {
public:
    explicit FieldReader(std::span<const uint8_t> data) : data_(data) {}
    size_t Position() const { return pos_; }
    // Written as n > size - pos so the test cannot overflow; pos never exceeds the size.
    bool Skip(size_t n) {
        if (n > data_.size() - pos_) return false;
        pos_ += n;
        return true;
    }
    template <class T>
    bool Read(T& value) {
        if (sizeof(T) > data_.size() - pos_) return false;
        value = 0;
        // Low byte first; value is cleared so no earlier bits survive the OR.
        for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(data_[pos_ + i]) << (8 * i);
        pos_ += sizeof(T);
        return true;
    }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

template <class T>
void Append(std::vector<uint8_t>& out, T value) {
    // Low byte first, matching FieldReader::Read.
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Whole bytes that hold length bits, e.g. 9 bits take 2 bytes.
unsigned CodeBytes(unsigned length) { return (length + 7) / 8; }

// With no '/' find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The percent is truncated: 30 written of 100 gives "70% gain", 150 of 100 gives "50%". plainSize
// must not be 0; Compress never calls this for an empty input.
std::string GainText(const std::string& outputPath, uint64_t written, uint64_t plainSize) {
    const uint64_t percent = written * 100 / plainSize;
    if (written <= plainSize)
        return outputPath + " compressed with a " + std::to_string(100 - percent) +
               "% gain as compared to the original file";
    return outputPath + " under compressed (large header) at " + std::to_string(percent - 100) +
           "% gain as compared to the original file";
}

// The two files of one operation: the input opened for reading, then the output begun, each step
// only when the one before succeeded. The output replaces any file of its name only when it is stored
// whole, so a failed operation leaves that file as it was.
struct OperationFiles {
    // Each file is opened only if the step before succeeded: no names means a null input path, and
    // a failed input means a null output path.
    OperationFiles(const std::string& inputPath, const std::string& outputPath)
        : named(!inputPath.empty() && !outputPath.empty()),
          input(named ? inputPath.c_str() : nullptr, "rb"),
          output(input ? outputPath.c_str() : nullptr, kCopyOutput) {}
    // The first failure in opening order decides the status.
    int32_t Status() const {
        if (!named) return kHuffmanBadFileName;
        if (!input) return kHuffmanCannotOpenInput;
        return output ? kHuffmanOk : kHuffmanCannotCreateOutput;
    }
    bool named;
    CFile input;
    TempOutputFile output;
};

bool ReadWhole(CFile& file, size_t size, std::vector<uint8_t>& data) {
    data.resize(size);
    return file.ReadFull(data.data(), size) == size;
}

// Writes the data and gives the output its name.
bool Store(TempOutputFile& output, const std::vector<uint8_t>& data) {
    return output.file().WriteAll(data.data(), data.size()) && output.Commit();
}

}  // namespace

// Layout: length (2), version (2), plain size (4), name length (1), name, symbol count (2), then
// per symbol its value (1), code length (1) and the top CodeBytes(length) bytes of its 32-bit
// code, high byte first, and finally the coded byte count (4). A 3-bit code whose bits are
// 0xA0000000 is stored as the single byte 0xA0.
std::vector<uint8_t> HuffmanFileHeader(const std::string& baseName, uint32_t plainSize, const HuffmanCodeTable& codes,
                                       uint64_t bits) {
    std::vector<uint8_t> header;
    // Truncated after the conversion, so the 255 limit counts Windows-1252 bytes and fits the
    // one-byte length field.
    const std::string name = Utf8ToWindows1252(baseName).substr(0, kMaxNameLength);
    const auto symbols = std::count_if(codes.begin(), codes.end(), [](const HuffmanCode& c) { return c.length != 0; });
    Append(header, uint16_t{0});  // the header length, known at the end
    Append(header, kWrittenVersion);
    Append(header, plainSize);
    Append(header, static_cast<uint8_t>(name.size()));
    header.insert(header.end(), name.begin(), name.end());
    Append(header, static_cast<uint16_t>(symbols));
    for (int s = 0; s < 256; ++s) {
        if (codes[s].length == 0) continue;
        Append(header, static_cast<uint8_t>(s));
        Append(header, codes[s].length);
        for (unsigned i = 0; i < CodeBytes(codes[s].length); ++i)
            header.push_back(static_cast<uint8_t>(codes[s].bits >> (24 - 8 * i)));
    }
    // Bits rounded up to bytes: 17 bits give 3.
    Append(header, static_cast<uint32_t>((bits + 7) / 8));
    // The placeholder written first is patched now that the size is known, low byte first.
    header[0] = static_cast<uint8_t>(header.size());
    header[1] = static_cast<uint8_t>(header.size() >> 8);
    return header;
}

void THuffman::Start() {
    originalSize_ = 0;
    status_ = kHuffmanOk;
    statusText_.clear();
}

// Returns false so callers can return it directly.
bool THuffman::Fail(int32_t status) { return Fail(status, StatusText(status)); }

bool THuffman::Fail(int32_t status, std::string text) {
    status_ = status;
    statusText_ = std::move(text);
    return false;
}

bool THuffman::Compress(const std::string& inputPath, const std::string& outputPath) {
    Start();
    OperationFiles files(inputPath, outputPath);
    // Whichever file failed, the caller sees one open-failure status.
    if (files.Status() != kHuffmanOk) return Fail(kHuffmanCompressOpenFailed);
    // Sizes are checked before they size a buffer.
    const int64_t size = files.input.Size();
    std::vector<uint8_t> plain;
    if (size < 0 || static_cast<uint64_t>(size) > kMaxPlainSize ||
        !ReadWhole(files.input, static_cast<size_t>(size), plain))
        return Fail(kHuffmanCompressAnalysisFailed);
    // The input is closed before anything is written.
    files.input.Close();
    std::vector<uint8_t> hfc;
    // CompressBuffer sets its own status on failure; it also calls Start again, which does no harm
    // here.
    if (!CompressBuffer(plain, BaseName(inputPath), hfc)) return false;
    if (!Store(files.output, hfc)) return Fail(kHuffmanWriteFailed);
    // An empty input yields an empty output, status kHuffmanEmptyInput and no gain text; this also
    // keeps GainText from dividing by zero.
    if (status_ != kHuffmanEmptyInput) statusText_ = GainText(outputPath, hfc.size(), plain.size());
    return true;
}

bool THuffman::Decompress(const std::string& inputPath, const std::string& outputPath) {
    Start();
    OperationFiles files(inputPath, outputPath);
    if (files.Status() != kHuffmanOk) return Fail(files.Status());
    const int64_t size = files.input.Size();
    // The size is checked before it sizes a buffer, as in Compress.
    if (size >= 0 && static_cast<uint64_t>(size) > kMaxCompressedSize) return Fail(kHuffmanBadHeader);
    std::vector<uint8_t> hfc;
    if (size < 0 || !ReadWhole(files.input, static_cast<size_t>(size), hfc))
        return Fail(kHuffmanBadHeader, kReadFailedText);
    files.input.Close();
    std::vector<uint8_t> plain;
    if (!DecompressBuffer(hfc, plain)) return false;
    if (!Store(files.output, plain)) return Fail(kHuffmanWriteFailed);
    return true;
}

bool THuffman::CompressBuffer(std::span<const uint8_t> input, const std::string& baseName,
                              std::vector<uint8_t>& output) {
    Start();
    output.clear();
    // Checked before the cast below so originalSize_ cannot truncate.
    if (input.size() > kMaxPlainSize) return Fail(kHuffmanCompressAnalysisFailed);
    originalSize_ = static_cast<uint32_t>(input.size());
    if (input.empty()) {
        status_ = kHuffmanEmptyInput;
        return true;
    }
    const HuffmanFrequencies frequencies = CountHuffmanFrequencies(input.data(), input.size());
    const HuffmanCodeTable codes = BuildHuffmanCodes(frequencies);
    const uint64_t bits = HuffmanBitCount(codes, frequencies);
    output = HuffmanFileHeader(baseName, originalSize_, codes, bits);
    const size_t headerLength = output.size();
    output.resize(headerLength + bits / 8 + 1);  // one byte more than needed when bits fill whole bytes
    HuffmanPacker packer(codes);
    uint8_t* data = output.data() + headerLength;
    // data moves past the bytes Pack reports so that Flush writes after them.
    data += packer.Pack(input.data(), input.size(), data);
    packer.Flush(data);
    return true;
}

bool THuffman::ReadHeader(std::span<const uint8_t> hfc, HuffmanCodeTable& codes, uint16_t& headerLength) {
    FieldReader reader(hfc);
    uint16_t version = 0, symbols = 0;
    uint8_t nameLength = 0;
    // The version is checked before the rest, so an unknown version reports kHuffmanBadVersion
    // even if the later fields are damaged.
    if (!reader.Read(headerLength) || !reader.Read(version)) return Fail(kHuffmanBadHeader);
    if (version < kFirstVersion || version > kLastVersion) return Fail(kHuffmanBadVersion);
    if (!reader.Read(originalSize_) || !reader.Read(nameLength) || !reader.Skip(nameLength) || !reader.Read(symbols))
        return Fail(kHuffmanBadHeader);
    // More symbols than byte values is reported as a version error, not a structural one.
    if (symbols > 256) return Fail(kHuffmanBadVersion);

    for (unsigned i = 0; i < symbols; ++i) {
        uint8_t value = 0, length = 0;
        if (!reader.Read(value) || !reader.Read(length)) return Fail(kHuffmanBadHeader);
        if (length > kHuffmanMaxCodeLength) {
            messages_.Log(kCodeSizeErrorText);
            return Fail(kHuffmanBadVersion, kCodeSizeErrorText);
        }
        uint32_t bits = 0;
        for (unsigned b = 0; b < CodeBytes(length); ++b) {
            uint8_t byte = 0;
            if (!reader.Read(byte)) return Fail(kHuffmanBadHeader);
            bits |= static_cast<uint32_t>(byte) << (24 - 8 * b);
        }
        // A value listed twice keeps its last entry.
        codes[value] = {bits, length};
    }
    // The coded size is informative: the data is decoded up to the uncompressed size.
    if (version > kFirstVersion && reader.Position() + 4 == headerLength && !reader.Skip(4))
        return Fail(kHuffmanBadHeader);
    // The parsed fields must end exactly at the stated header length; a version-22 header without
    // the coded-size field also passes here.
    if (reader.Position() != headerLength) return Fail(kHuffmanBadHeader);
    return true;
}

bool THuffman::DecompressBuffer(std::span<const uint8_t> hfc, std::vector<uint8_t>& output) {
    // The whole output at once, sized by the header.
    class VectorOutput : public HuffmanOutput {
    public:
        // Clears the vector, so a failed decode never leaves the caller's old contents behind.
        explicit VectorOutput(std::vector<uint8_t>& v) : v_(v) { v_.clear(); }
        // Trims to the bytes actually decoded, so after a failure output holds only what was
        // produced before it.
        ~VectorOutput() override { v_.resize(used_); }
        void Expect(uint64_t size) override { v_.resize(size); }
        std::span<uint8_t> Space() override { return std::span(v_).subspan(used_); }
        void Advance(size_t n) override { used_ += n; }

    private:
        std::vector<uint8_t>& v_;
        size_t used_ = 0;
    };
    StartDecompress(hfc.size());
    VectorOutput out(output);
    // An empty input yields an empty output and success, with status kHuffmanEmptyInput from
    // StartDecompress.
    return hfc.empty() || DecompressPiece(hfc, out);
}

// Must precede the first DecompressPiece; it clears the header flag and the carried bits of any
// earlier decode.
void THuffman::StartDecompress(uint64_t compressedSize) {
    Start();
    compressedSize_ = compressedSize;
    headerRead_ = false;
    coded_.clear();
    firstBit_ = 0;
    produced_ = 0;
    if (compressedSize == 0) status_ = kHuffmanEmptyInput;
}

bool THuffman::StartDecoding(std::span<const uint8_t>& piece, HuffmanOutput& out) {
    HuffmanCodeTable codes{};
    uint16_t headerLength = 0;
    // The header must lie whole inside this first piece, or ReadHeader fails with a bad header.
    if (!ReadHeader(piece, codes, headerLength)) return false;
    // Every code is at least one bit: a size the data cannot hold is refused before it sizes a buffer.
    if (originalSize_ > (compressedSize_ - headerLength) * 8) return Fail(kHuffmanBadHeader);
    std::string fault;
    if (!decoder_.Build(codes, originalSize_, fault)) {
        messages_.Log(fault);
        return Fail(kHuffmanBadTree);
    }
    headerRead_ = true;
    statusText_ = "File decompressed in " + std::to_string(originalSize_) + " bytes";
    out.Expect(originalSize_);
    // Only the coded data is left for the decode loop.
    piece = piece.subspan(headerLength);
    return true;
}

bool THuffman::DecompressPiece(std::span<const uint8_t> piece, HuffmanOutput& out) {
    if (!headerRead_ && !StartDecoding(piece, out)) return false;
    // A code cut by the end of the last piece goes on in this one.
    if (!coded_.empty()) {
        coded_.insert(coded_.end(), piece.begin(), piece.end());
        piece = coded_;
    }
    uint64_t bit = firstBit_;
    // Decodes into the output's free space until the plain size is reached or the piece runs out,
    // which shows as fewer bytes produced than wanted.
    while (produced_ < originalSize_) {
        const std::span<uint8_t> space = out.Space();
        const auto want = static_cast<size_t>(std::min<uint64_t>(space.size(), originalSize_ - produced_));
        const HuffmanDecoder::Result result = decoder_.Decode(piece.data(), piece.size(), space.data(), want, bit);
        // Advanced before the failure test, so bytes decoded before a bad code still count.
        out.Advance(result.produced);
        produced_ += result.produced;
        if (!result.ok) return Fail(kHuffmanBadTree);
        bit = result.bitsUsed;
        if (result.produced < want) break;
    }
    std::vector<uint8_t> rest;
    // The bytes from the one holding the next unread bit are kept for the next piece, with
    // firstBit_ as the offset inside it: bit 19 keeps the piece from byte 2 on with firstBit_ 3.
    // Once the output is complete nothing is kept.
    if (produced_ < originalSize_) rest.assign(piece.begin() + static_cast<std::ptrdiff_t>(bit / 8), piece.end());
    coded_.swap(rest);
    firstBit_ = static_cast<unsigned>(bit % 8);
    return true;
}

}  // namespace juv
