#include "pki/CryptoWithCert.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <new>

#include "crypto/AES.h"
#include "crypto/AESClass.h"
#include "crypto/FileIO.h"
#include "crypto/SecureMemory.h"
#include "pki/Huffman.h"
#include "pki/KeyAlgorithm.h"
#include "services/ErrorManagement.h"
#include "services/Parameters.h"

namespace juv {

namespace {

constexpr int kTraceEncryptFileAes = 125;
constexpr int kTraceDecryptFileAes = 126;
constexpr int kTraceEncryptBufferAes = 127;
constexpr int kTraceDecryptBufferAes = 128;
constexpr int kTraceEncryptForRecipients = 129;
constexpr int kTraceDecryptForRecipient = 130;
constexpr int kTraceAppendFile = 135;

constexpr uint32_t kAES256 = 2;
constexpr size_t kAppendBlock = 60000;
// The compressed format records the plain size in 32 bits.
constexpr uint64_t kMaxPlainBytes = std::numeric_limits<uint32_t>::max();
// The largest input of the AES buffer form, whose output length, (n & ~15) + 32, is 32-bit; the
// container records the compressed size in 32 bits too.
constexpr uint64_t kMaxAesBufferInput = 0xFFFFFFDF;

void Trace(const char* word, int number) {
    if (AppParameters != nullptr) AppParameters->Log(word + std::to_string(number));
}

// "Start" on entry; "End" only when the operation succeeded.
template <class Operation>
int32_t Traced(int number, Operation operation) {
    Trace("Start ", number);
    const int32_t rc = operation();
    if (rc == 0) Trace("End ", number);
    return rc;
}

// Writes the pieces through an exclusive 0600 file beside the path, renamed over it once all is
// written; on failure the fresh file is removed and whatever had the name stays.
int32_t WriteWhole(const std::string& path, std::initializer_list<std::span<const uint8_t>> pieces,
                   int32_t createFailed, int32_t writeFailed) {
    TempOutputFile out(path.c_str());
    if (!out) return createFailed;
    for (const std::span<const uint8_t> piece : pieces)
        if (!out.file().WriteAll(piece.data(), piece.size())) return writeFailed;
    return out.Commit() ? 0 : writeFailed;
}

bool ReadAll(CFile& file, uint64_t size, std::vector<uint8_t>& out) {
    out.resize(size);
    return file.ReadFull(out.data(), out.size()) == out.size();
}

void Release(std::vector<uint8_t>& buffer) { std::vector<uint8_t>().swap(buffer); }

bool ValidUid(const std::string& uid) { return uid.size() == kContainerUidChars; }

bool CanRecord(std::span<const ContainerEntry> entries, const std::string& senderUid,
               std::span<const uint8_t> comment) {
    return !entries.empty() && comment.size() <= kContainerMaxComment &&
           InnerHeaderFits(entries.size(), comment.size()) && ValidUid(senderUid) &&
           std::all_of(entries.begin(), entries.end(), [](const ContainerEntry& e) { return ValidUid(e.uid); });
}

// Reads exactly n bytes of the clear header.
bool ReadField(CFile& file, void* out, size_t n) { return file.ReadFull(out, n) == n; }

}  // namespace

MCryptoWithCert::~MCryptoWithCert() { SecureWipe(key_.data(), key_.size()); }

std::string MCryptoWithCert::GetErrorMessage() const { return GetErrorText(error_); }

// ---- Writer ----

int32_t MCryptoWithCert::EncryptForRecipients(const std::string& plainPath,
                                              std::span<const uint8_t, kContainerKeyBytes> key,
                                              std::span<const ContainerEntry> entries, const std::string& senderUid,
                                              const ContainerLabels& labels, std::span<const uint8_t> comment) {
    error_ = 0;
    Trace("Start ", kTraceEncryptForRecipients);
    CFile plainFile(plainPath.c_str(), "rb");
    const int64_t size = plainFile.Size();
    if (!plainFile || size < 0) return Fail(kContainerPlainOpen);
    if (size == 0) return error_ = WriteWhole(plainPath + ".jvf", {}, kContainerCreate, kContainerWrite);
    if (!CanRecord(entries, senderUid, comment)) return Fail(kContainerHeaderRefused);
    if (static_cast<uint64_t>(size) > kMaxPlainBytes) return Fail(kContainerCompress);
    std::copy(key.begin(), key.end(), key_.begin());
    try {
        std::vector<uint8_t> plain;
        if (!ReadAll(plainFile, static_cast<uint64_t>(size), plain)) return Fail(kContainerCompress);
        plainFile.Close();
        if (WritePayload(plainPath, plain, entries, senderUid, labels, comment) != 0) return error_;
    } catch (const std::bad_alloc&) {
        return Fail(kContainerNoMemory);
    }
    Trace("End ", kTraceEncryptForRecipients);
    return 0;
}

int32_t MCryptoWithCert::WritePayload(const std::string& plainPath, std::vector<uint8_t>& plain,
                                      std::span<const ContainerEntry> entries, const std::string& senderUid,
                                      const ContainerLabels& labels, std::span<const uint8_t> comment) {
    InnerHeaderContent content{.keyDigest = Sha256(key_),
                               .senderUid = senderUid,
                               .labels = labels,
                               .creationTime = static_cast<uint32_t>(std::time(nullptr)),
                               .comment = comment,
                               .fileDigest = Sha256(plain)};
    std::vector<uint8_t> hfc;
    THuffman huffman;
    // The compressed file's header names the plain file, as compressing it under its own path does.
    const std::string baseName = std::filesystem::path(plainPath).filename().string();
    if (!huffman.CompressBuffer(plain, baseName, hfc) || hfc.size() > kMaxAesBufferInput)
        return Fail(kContainerCompress);
    Release(plain);
    content.compressedSize = static_cast<uint32_t>(hfc.size());

    std::vector<uint8_t> encryptedInner, payload;
    if (EncryptBufferAes(BuildInnerHeader(content, entries), encryptedInner) != 0)
        return Fail(kContainerHeaderRefused);
    if (EncryptBufferAes(hfc, payload) != 0) return Fail(kContainerPayloadEncrypt);
    Release(hfc);
    const std::vector<uint8_t> clear = BuildClearHeader(entries, static_cast<uint16_t>(encryptedInner.size()));
    return error_ = WriteWhole(plainPath + ".jvf", {clear, encryptedInner, payload}, kContainerCreate,
                               kContainerWrite);
}

// ---- Reader ----

int32_t MCryptoWithCert::DecryptForRecipient(const std::string& containerPath, TKeyPairCert& keyPair,
                                             ContainerLabels& labels, ContainerComment& comment,
                                             uint32_t& commentLength) {
    error_ = 0;
    SecureWipe(key_.data(), key_.size());
    Trace("Start ", kTraceDecryptForRecipient);
    CFile container(containerPath.c_str(), "rb");
    if (!container) return Fail(kContainerOpen);
    if (containerPath.size() <= 4) return Fail(kContainerShortPath);
    const std::string outputPath = containerPath.substr(0, containerPath.size() - 4);
    const int64_t size = container.Size();
    if (size < 0) return Fail(kContainerOpen);
    if (size == 0) return error_ = WriteWhole(outputPath, {}, kContainerDecompress, kContainerDecompress);
    try {
        if (ReadContainer(container, static_cast<uint64_t>(size), outputPath, keyPair, labels, comment,
                          commentLength) != 0)
            return error_;
    } catch (const std::bad_alloc&) {
        return Fail(kContainerNoMemory);
    }
    Trace("End ", kTraceDecryptForRecipient);
    return 0;
}

int32_t MCryptoWithCert::ReadContainer(CFile& container, uint64_t size, const std::string& outputPath,
                                       TKeyPairCert& keyPair, ContainerLabels& labels, ContainerComment& comment,
                                       uint32_t& commentLength) {
    uint16_t entries = 0;
    ContainerDigest slotDigest{};
    if (UnwrapReaderSlot(container, keyPair, entries, slotDigest) != 0) return error_;
    uint8_t lengthField[2];
    if (!ReadField(container, lengthField, sizeof lengthField)) return Fail(kContainerClearShort);
    std::vector<uint8_t> encryptedInner(static_cast<size_t>(lengthField[0] << 8 | lengthField[1]));
    if (!ReadField(container, encryptedInner.data(), encryptedInner.size())) return Fail(kContainerInnerShort);
    std::vector<uint8_t> inner;
    if (DecryptBufferAes(encryptedInner, inner) != 0) return error_;
    InnerHeaderFields fields;
    if (Fail(ParseInnerHeader(inner, Sha256(key_), entries, keyPair.GetInfo().GetId(), slotDigest, fields)) != 0)
        return error_;
    labels = fields.labels;
    std::copy(fields.comment.begin(), fields.comment.end(), comment.begin());
    comment[fields.comment.size()] = 0;
    commentLength = static_cast<uint32_t>(fields.comment.size());

    const uint64_t headerBytes =
        kClearHeaderFixedBytes + kClearEntryBytes * uint64_t{entries} + encryptedInner.size();
    if (headerBytes > size || size - headerBytes > std::numeric_limits<uint32_t>::max())
        return Fail(kContainerPayloadDecrypt);
    std::vector<uint8_t> payload;
    if (!ReadAll(container, size - headerBytes, payload)) return Fail(kContainerPayloadDecrypt);
    container.Close();
    return RestorePlain(payload, fields, outputPath);
}

int32_t MCryptoWithCert::UnwrapReaderSlot(CFile& container, TKeyPairCert& keyPair, uint16_t& entries,
                                          ContainerDigest& slotDigest) {
    uint8_t magic[4], version[4], count[3];
    if (!ReadField(container, magic, sizeof magic)) return Fail(kContainerClearShort);
    if (!std::equal(kContainerMagicText.begin(), kContainerMagicText.end(), magic)) return Fail(kContainerMagic);
    if (!ReadField(container, version, sizeof version)) return Fail(kContainerClearShort);
    if (!IsAcceptedVersion(version)) return Fail(kContainerVersion);
    // The byte after the version is not read for anything.
    if (!ReadField(container, count, sizeof count)) return Fail(kContainerClearShort);
    entries = static_cast<uint16_t>(count[1] << 8 | count[2]);

    const std::string& readerUid = keyPair.GetInfo().GetId();
    bool found = false;
    for (size_t i = 0; i < entries; ++i) {
        char uid[kContainerUidChars];
        ContainerSlot slot;
        if (!ReadField(container, uid, sizeof uid) || !ReadField(container, slot.data(), slot.size()))
            return Fail(kContainerClearShort);
        // Only the first entry with the reader's UID is unwrapped.
        if (found || !std::equal(uid, uid + kContainerUidChars, readerUid.begin(), readerUid.end())) continue;
        found = true;
        slotDigest = Sha256(slot);
        const auto wrapped = std::min<uint64_t>(
            WrappedKeyBytes(keyPair.GetInfo().GetAlgorithm(), kContainerKeyBytes), kContainerSlotBytes);
        uint32_t length = 0;
        if (keyPair.DecryptKey(std::span(slot).first(wrapped), "", key_, &length) != 0)
            return Fail(keyPair.GetError());
        if (length != kContainerKeyBytes) return Fail(kContainerKeyDigest);
    }
    return found ? 0 : Fail(kContainerNotRecipient);
}

int32_t MCryptoWithCert::RestorePlain(std::vector<uint8_t>& payload, const InnerHeaderFields& fields,
                                      const std::string& outputPath) {
    std::vector<uint8_t> hfc;
    if (DecryptBufferAes(payload, hfc) != 0) return Fail(kContainerPayloadDecrypt);
    Release(payload);
    // Every correct writer records these; a mismatch is a damaged or altered file.
    if (hfc.size() != fields.compressedSize) return Fail(kContainerHeaderDigest);
    THuffman huffman;
    std::vector<uint8_t> plain;
    if (!huffman.DecompressBuffer(hfc, plain)) return Fail(kContainerDecompress);
    Release(hfc);
    if (plain.size() != huffman.GetOriginalSize()) return Fail(kContainerSizeMismatch);
    const ContainerDigest digest = Sha256(plain);
    if (!ConstantTimeEqual(digest.data(), fields.fileDigest.data(), digest.size()))
        return Fail(kContainerHeaderDigest);
    return error_ = WriteWhole(outputPath, {plain}, kContainerDecompress, kContainerDecompress);
}

// ---- AES under the container key, and the append step ----

int32_t MCryptoWithCert::EncryptFileAes(const std::string& inputPath, const std::string& outputPath) {
    return Traced(kTraceEncryptFileAes, [&] {
        TAESEncryption aes(key_.data(), kAES256, kAESModeCBC);
        aes.EncryptFile(inputPath.c_str(), outputPath.c_str());
        return error_ = aes.GetLastError();
    });
}

int32_t MCryptoWithCert::DecryptFileAes(const std::string& inputPath, const std::string& outputPath) {
    return Traced(kTraceDecryptFileAes, [&] {
        TAESEncryption aes(key_.data(), kAES256, kAESModeCBC);
        aes.DecryptFile(inputPath.c_str(), outputPath.c_str());
        return error_ = aes.GetLastError();
    });
}

int32_t MCryptoWithCert::EncryptBufferAes(std::span<const uint8_t> input, std::vector<uint8_t>& out) {
    return Traced(kTraceEncryptBufferAes, [&] {
        if (input.size() > kMaxAesBufferInput) return error_ = kAESNoMemory;
        out.resize((input.size() & ~size_t{15}) + 32);
        TAESEncryption aes(key_.data(), kAES256, kAESModeCBC);
        uint32_t length = 0;
        aes.EncryptBuffer(NonNullData(input), static_cast<uint32_t>(input.size()), out.data(), length);
        out.resize(length);
        return error_ = aes.GetLastError();
    });
}

int32_t MCryptoWithCert::DecryptBufferAes(std::span<const uint8_t> input, std::vector<uint8_t>& out) {
    return Traced(kTraceDecryptBufferAes, [&] {
        if (input.size() > std::numeric_limits<uint32_t>::max()) return error_ = kAESNoMemory;
        out.resize(std::max<size_t>(input.size(), 1));  // never a null pointer, which the library refuses first
        TAESEncryption aes(key_.data(), kAES256, kAESModeCBC);
        uint32_t length = 0;
        aes.DecryptBuffer(NonNullData(input), static_cast<uint32_t>(input.size()), out.data(), length);
        out.resize(length);
        return error_ = aes.GetLastError();
    });
}

int32_t MCryptoWithCert::AppendFile(const std::string& sourcePath, const std::string& targetPath) {
    return Traced(kTraceAppendFile, [&]() -> int32_t {
        CFile source(sourcePath.c_str(), "rb");
        CFile target(source ? targetPath.c_str() : nullptr, "ab");
        if (!source || !target) return Fail(kContainerAppendFile);
        std::vector<uint8_t> block(kAppendBlock);
        for (;;) {
            const size_t n = source.ReadFull(block.data(), block.size());
            if (!target.WriteAll(block.data(), n)) return Fail(kContainerAppendFile);
            if (n < block.size()) break;
        }
        // A read error or a failed flush is a failed append, not a shorter target.
        if (std::ferror(source.get()) != 0 || !target.Close()) return Fail(kContainerAppendFile);
        return 0;
    });
}

}  // namespace juv
