#include "pki/ContainerPayload.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <limits>
#include <system_error>
#include <vector>

#include "crypto/AES.h"
#include "crypto/Random.h"
#include "crypto/SHA2.h"
#include "crypto/SecureMemory.h"
#include "pki/Huffman.h"
#include "pki/HuffmanCode.h"

namespace juv {

namespace {

constexpr uint32_t kAESKeyBits = 256;
// The plain file is read in pieces of this size; AES runs over pieces of about kPiece bytes.
constexpr size_t kReadPiece = 256 * 1024;
constexpr size_t kPiece = 1024 * 1024;
// Codes are at most 32 bits: a piece of n bytes packs into at most 4n.
constexpr size_t kPackedPerByte = 4;
constexpr uint64_t kMaxCompressedBytes = std::numeric_limits<uint32_t>::max();

// Reads `size` bytes from the file's position in pieces and hands each to take, up to the first
// non-zero result; -21004 when the file ends early or fails.
template <class Take>
int32_t ForEachPiece(CFile& file, uint64_t size, SecureBytes& buffer, Take take) {
    for (uint64_t left = size; left > 0;) {
        const auto n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (file.ReadFull(buffer.data(), n) != n) return kContainerCompress;
        if (const int32_t rc = take(std::span<const uint8_t>(buffer.data(), n)); rc != 0) return rc;
        left -= n;
    }
    return 0;
}

void Add(HuffmanFrequencies& total, std::span<const uint8_t> piece) {
    const HuffmanFrequencies counted = CountHuffmanFrequencies(piece.data(), piece.size());
    for (size_t s = 0; s < total.size(); ++s) total[s] += counted[s];
}

// AES-256-CBC over bytes staged in pieces, written in the AES file format: a random IV first, whole
// blocks as they come, the PKCS#7-padded last block at the end. Codes are the container's.
class CbcWriter {
public:
    // total: the bytes to come, which stay below a piece between two commits; room: the most
    // committed at once.
    CbcWriter(std::span<const uint8_t, kContainerKeyBytes> key, CFile& out, uint64_t total, size_t room)
        : key_(key),
          out_(out),
          staged_(static_cast<size_t>(std::min<uint64_t>(total, kPiece)) + room + 16),
          cipher_(staged_.size() + 16) {}
    ~CbcWriter() { SecureWipe(chain_.data(), chain_.size()); }
    CbcWriter(const CbcWriter&) = delete;
    CbcWriter& operator=(const CbcWriter&) = delete;

    int32_t Start() {
        if (RandomBytes(static_cast<uint32_t>(chain_.size()), chain_.data()) != 0) return kContainerPayloadEncrypt;
        return out_.WriteAll(chain_.data(), chain_.size()) ? 0 : kContainerWrite;
    }
    // Room for up to `room` bytes after those staged.
    uint8_t* Room() { return staged_.data() + used_; }
    // Stages n bytes put in the room; encrypts and writes once a piece is staged.
    int32_t Commit(size_t n) {
        used_ += n;
        return used_ >= kPiece ? Encrypt(false) : 0;
    }
    int32_t Finish() { return Encrypt(true); }

private:
    int32_t Encrypt(bool last) {
        const size_t whole = last ? used_ : used_ & ~size_t{15};
        uint32_t written = 0;
        if (AESEncryptBuffer(staged_.data(), static_cast<uint32_t>(whole), cipher_.data(), &written, key_.data(),
                             kAESKeyBits, 0, chain_.data(), last ? 1 : 0, kAESModeCBC) != 0)
            return kContainerPayloadEncrypt;
        std::memcpy(chain_.data(), cipher_.data() + written - 16, 16);
        if (!out_.WriteAll(cipher_.data(), written)) return kContainerWrite;
        std::memmove(staged_.data(), staged_.data() + whole, used_ - whole);
        used_ -= whole;
        return 0;
    }

    std::span<const uint8_t, kContainerKeyBytes> key_;
    CFile& out_;
    std::array<uint8_t, 16> chain_{};  // the IV, then the last cipher block
    SecureBytes staged_;               // the plain file's compressed form
    std::vector<uint8_t> cipher_;
    size_t used_ = 0;
};

// Decompressed bytes go out through two buffers: while one is hashed and written on a helper thread,
// the decoder fills the other.
class OverlappedWriter : public HuffmanOutput {
public:
    explicit OverlappedWriter(CFile& out) : out_(out) {}
    ~OverlappedWriter() override { Wait(); }

    void Expect(uint64_t size) override {
        for (SecureBytes& buffer : buffers_) buffer.resize(static_cast<size_t>(std::min<uint64_t>(size, kPiece)));
    }
    std::span<uint8_t> Space() override {
        if (used_ == buffers_[current_].size()) Hand(true);
        return std::span(buffers_[current_]).subspan(used_);
    }
    void Advance(size_t n) override {
        used_ += n;
        produced_ += n;
    }
    uint64_t Produced() const { return produced_; }
    // Writes what is left; false when a write failed. The digest covers every byte produced.
    bool Finish(ContainerDigest& digest) {
        Hand(false);
        Wait();
        sha_.Final(digest.data());
        return ok_;
    }

private:
    // Stores the buffer being filled, on the helper thread when more is to come.
    void Hand(bool moreToCome) {
        Wait();
        if (used_ == 0) return;
        const std::span<const uint8_t> full(buffers_[current_].data(), used_);
        auto store = [this, full] {
            sha_.Update(full.data(), full.size());
            return out_.WriteAll(full.data(), full.size());
        };
        try {
            if (moreToCome) pending_ = std::async(std::launch::async, store);
        } catch (const std::system_error&) {  // no thread to be had: store it here
            moreToCome = false;
        }
        if (!moreToCome) ok_ = store() && ok_;
        current_ ^= 1;
        used_ = 0;
    }
    void Wait() {
        if (pending_.valid()) ok_ = pending_.get() && ok_;
    }

    CFile& out_;
    std::array<SecureBytes, 2> buffers_;
    size_t current_ = 0, used_ = 0;
    uint64_t produced_ = 0;
    SHA256Context sha_;
    std::future<bool> pending_;
    bool ok_ = true;
};

}  // namespace

int32_t WriteContainerPayload(CFile& plain, uint64_t size, const std::string& baseName,
                              std::span<const uint8_t, kContainerKeyBytes> key, CFile& out, PayloadRecord& record) {
    SecureBytes piece(static_cast<size_t>(std::min<uint64_t>(size, kReadPiece)));
    HuffmanFrequencies counted{};
    const int64_t start = ftello(plain.get());
    if (start < 0) return kContainerCompress;
    int32_t rc = ForEachPiece(plain, size, piece, [&](std::span<const uint8_t> p) {
        Add(counted, p);
        return 0;
    });
    if (rc != 0) return rc;
    const HuffmanCodeTable codes = BuildHuffmanCodes(counted);
    const uint64_t bits = HuffmanBitCount(codes, counted);
    const std::vector<uint8_t> header = HuffmanFileHeader(baseName, static_cast<uint32_t>(size), codes, bits);
    // The format always writes one byte after the last whole byte of codes.
    const uint64_t compressed = header.size() + bits / 8 + 1;
    if (compressed > kMaxCompressedBytes || fseeko(plain.get(), start, SEEK_SET) != 0) return kContainerCompress;

    CbcWriter cipher(key, out, compressed, kPackedPerByte * piece.size() + header.size());
    if ((rc = cipher.Start()) != 0) return rc;
    std::copy(header.begin(), header.end(), cipher.Room());
    if ((rc = cipher.Commit(header.size())) != 0) return rc;
    HuffmanPacker packer(codes);
    HuffmanFrequencies coded{};
    SHA256Context sha;
    rc = ForEachPiece(plain, size, piece, [&](std::span<const uint8_t> p) {
        sha.Update(p.data(), p.size());
        Add(coded, p);
        return cipher.Commit(packer.Pack(p.data(), p.size(), cipher.Room()));
    });
    if (rc != 0) return rc;
    uint8_t* tail = cipher.Room();
    size_t tailBytes = packer.Flush(tail);
    if (bits % 8 == 0) tail[tailBytes++] = 0;
    if ((rc = cipher.Commit(tailBytes)) != 0 || (rc = cipher.Finish()) != 0) return rc;
    // Codes made for other bytes than those coded would not decode.
    if (coded != counted) return kContainerCompress;
    sha.Final(record.plainDigest.data());
    record.compressedSize = static_cast<uint32_t>(compressed);
    return 0;
}

int32_t ReadContainerPayload(CFile& container, uint64_t length, std::span<const uint8_t, kContainerKeyBytes> key,
                             const PayloadRecord& expected, CFile& out, LogSink& messages) {
    std::array<uint8_t, 16> chain{};
    WipeOnExit wipeChain(chain);
    if (length < 32 || length % 16 != 0 || container.ReadFull(chain.data(), chain.size()) != chain.size())
        return kContainerPayloadDecrypt;
    THuffman huffman(messages);
    huffman.StartDecompress(expected.compressedSize);
    OverlappedWriter plain(out);
    const auto pieceBytes = static_cast<size_t>(std::min<uint64_t>(length - 16, kPiece));
    std::vector<uint8_t> cipher(pieceBytes);
    SecureBytes hfc(pieceBytes);
    uint64_t decrypted = 0;
    for (uint64_t left = length - 16; left > 0;) {
        const auto n = static_cast<size_t>(std::min<uint64_t>(left, kPiece));
        const bool last = n == left;
        uint32_t produced = 0;
        if (container.ReadFull(cipher.data(), n) != n ||
            AESDecryptBuffer(cipher.data(), static_cast<uint32_t>(n), hfc.data(), &produced, key.data(), kAESKeyBits, 0,
                             chain.data(), last ? 1 : 0, kAESModeCBC) != 0)
            return kContainerPayloadDecrypt;
        std::memcpy(chain.data(), cipher.data() + n - 16, 16);
        decrypted += produced;
        if (decrypted > expected.compressedSize) return kContainerHeaderDigest;
        if (produced > 0 && !huffman.DecompressPiece(std::span(hfc.data(), produced), plain))
            return kContainerDecompress;
        left -= n;
    }
    if (decrypted != expected.compressedSize) return kContainerHeaderDigest;
    ContainerDigest digest;
    if (!plain.Finish(digest)) return kContainerDecompress;
    if (plain.Produced() != huffman.GetOriginalSize()) return kContainerSizeMismatch;
    return ConstantTimeEqual(digest.data(), expected.plainDigest.data(), digest.size()) ? 0 : kContainerHeaderDigest;
}

}  // namespace juv
