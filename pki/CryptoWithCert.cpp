/*
 * Writes and reads the ".jvf" container. The writer checks the request, keeps the caller's key and
 * builds the container in a temporary output. That output gets the clear header, then zero bytes
 * where the inner header will go, then the streamed payload, and last the inner header, once the
 * payload has given its digest. The reader wipes the key and unwraps its own slot into key_. It
 * then decrypts and parses the inner header and streams the payload into an output chosen by a
 * PlainOutput callback. error_ records the last failure for GetError and GetErrorMessage, and the
 * buffer and file AES helpers reuse whatever key_ then holds.
 */
#include "pki/CryptoWithCert.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <limits>
#include <new>

#include "crypto/AES.h"
#include "crypto/AESClass.h"
#include "crypto/FileIO.h"
#include "crypto/SecureMemory.h"
#include "pki/ContainerPayload.h"
#include "pki/KeyAlgorithm.h"
#include "services/ErrorManagement.h"
#include "services/OperationTrace.h"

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
// The largest input of the AES buffer form, whose output length, (n & ~15) + 32, is 32-bit.
constexpr uint64_t kMaxAesBufferInput = 0xFFFFFFDF;

// "Start" on entry; "End" only when the operation succeeded.
template <class Operation>
int32_t Traced(LogSink& log, int number, Operation operation) {
    OperationTrace trace(log, number);
    const int32_t rc = operation();
    if (rc == 0) trace.End();
    return rc;
}

// An empty file under the path, through an exclusive 0600 file renamed over it.
bool WriteEmpty(const std::string& path) {
    // Used for an empty plain file and an empty container: the result exists under its name only
    // if Commit succeeds.
    TempOutputFile out(path.c_str(), kCopyOutput);
    return out && out.Commit();
}

// Only the length is checked, not the characters; the slot loop in UnwrapReaderSlot compares
// exactly kContainerUidChars bytes against the reader's ID.
bool ValidUid(const std::string& uid) { return uid.size() == kContainerUidChars; }

bool CanRecord(std::span<const ContainerEntry> entries, const std::string& senderUid,
               std::span<const uint8_t> comment) {
    // Each check must pass before anything is written: at least one entry, a comment within its
    // maximum, an inner header that fits its length field, and a UID of the right length for the
    // sender and for every entry.
    return !entries.empty() && comment.size() <= kContainerMaxComment &&
           InnerHeaderFits(entries.size(), comment.size()) && ValidUid(senderUid) &&
           std::all_of(entries.begin(), entries.end(), [](const ContainerEntry& e) { return ValidUid(e.uid); });
}

// Reads exactly n bytes of the clear header.
bool ReadField(CFile& file, void* out, size_t n) { return file.ReadFull(out, n) == n; }

}  // namespace

// key_ outlives each call and is reused by the AES helpers, so it is wiped only here or at the
// start of a decryption.
MCryptoWithCert::~MCryptoWithCert() { SecureWipe(key_.data(), key_.size()); }

std::string MCryptoWithCert::GetErrorMessage() const { return GetErrorText(error_); }

// ---- Writer ----

int32_t MCryptoWithCert::EncryptForRecipients(const std::string& plainPath,
                                              std::span<const uint8_t, kContainerKeyBytes> key,
                                              std::span<const ContainerEntry> entries, const std::string& senderUid,
                                              const ContainerLabels& labels, std::span<const uint8_t> comment) {
    // The plain path is both the file read and the base of the container's name.
    return EncryptForRecipients(plainPath, plainPath, key, entries, senderUid, labels, comment);
}

int32_t MCryptoWithCert::EncryptForRecipients(const std::string& sourcePath, const std::string& plainPath,
                                              std::span<const uint8_t, kContainerKeyBytes> key,
                                              std::span<const ContainerEntry> entries, const std::string& senderUid,
                                              const ContainerLabels& labels, std::span<const uint8_t> comment) {
    CFile plain(sourcePath.c_str(), "rb");
    // A file that fails to open is not rejected here; the stream overload reports it as
    // kContainerPlainOpen.
    return EncryptForRecipients(plain, plainPath, key, entries, senderUid, labels, comment);
}

int32_t MCryptoWithCert::EncryptForRecipients(CFile& plain, const std::string& plainPath,
                                              std::span<const uint8_t, kContainerKeyBytes> key,
                                              std::span<const ContainerEntry> entries, const std::string& senderUid,
                                              const ContainerLabels& labels, std::span<const uint8_t> comment) {
    // Cleared so that the result reflects only this call; every failure below goes through Fail
    // and leaves its code in error_.
    error_ = 0;
    OperationTrace trace(log_, kTraceEncryptForRecipients);
    const int64_t size = plain.Size();
    if (!plain || size < 0) return Fail(kContainerPlainOpen);
    const std::string containerPath = plainPath + ".jvf";
    // An empty file becomes an empty container before the entries are checked, so even an empty
    // entry list succeeds here and key_ stays unchanged.
    if (size == 0) return WriteEmpty(containerPath) ? 0 : Fail(kContainerCreate);
    if (!CanRecord(entries, senderUid, comment)) return Fail(kContainerHeaderRefused);
    // Up to 0xFFFFFFFF bytes are accepted; one byte more and the file is refused before the key is
    // copied.
    if (static_cast<uint64_t>(size) > kMaxPlainBytes) return Fail(kContainerCompress);
    // The key is kept only after every refusal has passed, and later file and buffer AES calls use
    // it.
    std::copy(key.begin(), key.end(), key_.begin());
    try {
        TempOutputFile container(containerPath.c_str(), kCopyOutput);
        if (!container) return Fail(kContainerCreate);
        // WriteContainer has already stored its code in error_, so that code is returned
        // unchanged.
        if (WriteContainer(plain, static_cast<uint64_t>(size), plainPath, entries, senderUid, labels, comment,
                           container.file()) != 0)
            return error_;
        // Commit puts the complete container under its name; if it fails, no container is left.
        if (!container.Commit()) return Fail(kContainerWrite);
    } catch (const std::bad_alloc&) {
        // Vectors in WriteContainer and the payload writer can throw; the temporary output is
        // dropped with no container made.
        return Fail(kContainerNoMemory);
    }
    trace.End();
    return 0;
}

int32_t MCryptoWithCert::WriteContainer(CFile& plain, uint64_t size, const std::string& plainPath,
                                        std::span<const ContainerEntry> entries, const std::string& senderUid,
                                        const ContainerLabels& labels, std::span<const uint8_t> comment,
                                        CFile& container) {
    // The inner header's length depends on the entries and the comment only: room is kept for it, and
    // it is written once the payload has given the plain file's digest.
    const size_t encryptedInnerBytes = EncryptedInnerBytes(InnerHeaderBytes(entries.size(), comment.size()));
    // The clear header carries the encrypted inner length in 16 bits, which CanRecord checked
    // through InnerHeaderFits before this point.
    const std::vector<uint8_t> clear = BuildClearHeader(entries, static_cast<uint16_t>(encryptedInnerBytes));
    // Zero bytes reserve exactly the room that the encrypted inner header fills later.
    const std::vector<uint8_t> room(encryptedInnerBytes);
    if (!container.WriteAll(clear.data(), clear.size()) || !container.WriteAll(room.data(), room.size()))
        return Fail(kContainerWrite);
    // The reader compares this with the digest of the key it unwraps. The creation time is
    // truncated to 32 bits.
    InnerHeaderContent content{.keyDigest = Sha256(key_),
                               .senderUid = senderUid,
                               .labels = labels,
                               .creationTime = static_cast<uint32_t>(std::time(nullptr)),
                               .comment = comment,
                               .payload = {}};
    // The compressed file's header names the plain file, as compressing it under its own path does.
    const std::string baseName = std::filesystem::path(plainPath).filename().string();
    // Fail on a zero return sets error_ back to 0, so success leaves no stale code. The payload
    // writer fills content.payload with the digest and compressed size that the inner header
    // records.
    if (Fail(WriteContainerPayload(plain, size, baseName, key_, container, content.payload)) != 0) return error_;
    std::vector<uint8_t> encryptedInner;
    // The AES output must exactly fill the reserved room; a size mismatch refuses the container
    // rather than overwrite the payload.
    if (EncryptBufferAes(BuildInnerHeader(content, entries), encryptedInner) != 0 ||
        encryptedInner.size() != encryptedInnerBytes)
        return Fail(kContainerHeaderRefused);
    // Seeks back to just past the clear header and overwrites the zero placeholder; the payload
    // after it stays as written.
    if (fseeko(container.get(), static_cast<off_t>(clear.size()), SEEK_SET) != 0 ||
        !container.WriteAll(encryptedInner.data(), encryptedInner.size()))
        return Fail(kContainerWrite);
    return 0;
}

// ---- Reader ----

int32_t MCryptoWithCert::DecryptForRecipient(const std::string& containerPath, TKeyPairCert& keyPair,
                                             ContainerLabels& labels, ContainerComment& comment,
                                             uint32_t& commentLength) {
    // Strips the last four characters, which stand for the ".jvf" suffix. Decrypt refuses any path
    // of four or fewer characters before this name is used.
    const std::string outputPath = containerPath.substr(0, containerPath.size() - std::min<size_t>(4, containerPath.size()));
    // The plain file appears under its name only once every check has passed.
    const auto toFile = [&](const PlainWriter& write) {
        TempOutputFile plain(outputPath.c_str(), kCopyOutput);
        if (!plain) return kContainerDecompress;
        if (const int32_t rc = write(plain.file()); rc != 0) return rc;
        return plain.Commit() ? 0 : kContainerDecompress;
    };
    return Decrypt(containerPath, keyPair, labels, comment, commentLength, toFile);
}

int32_t MCryptoWithCert::DecryptForRecipientTo(const std::string& containerPath, CFile& out, TKeyPairCert& keyPair,
                                               ContainerLabels& labels, ContainerComment& comment,
                                               uint32_t& commentLength) {
    // The caller's stream receives the bytes directly, with no temporary file and no rename.
    return Decrypt(containerPath, keyPair, labels, comment, commentLength,
                   [&](const PlainWriter& write) { return write(out); });
}

int32_t MCryptoWithCert::Decrypt(const std::string& containerPath, TKeyPairCert& keyPair, ContainerLabels& labels,
                                 ContainerComment& comment, uint32_t& commentLength, const PlainOutput& output) {
    error_ = 0;
    // Wiped first, so a failed unwrap cannot leave this call working under the key of an earlier
    // operation.
    SecureWipe(key_.data(), key_.size());
    OperationTrace trace(log_, kTraceDecryptForRecipient);
    CFile container(containerPath.c_str(), "rb");
    if (!container) return Fail(kContainerOpen);
    // The open failure is checked before the path length, so a short path that cannot be opened
    // reports kContainerOpen.
    if (containerPath.size() <= 4) return Fail(kContainerShortPath);
    const int64_t size = container.Size();
    if (size < 0) return Fail(kContainerOpen);
    // An empty container gives an empty output before any header is read, so no key pair is
    // needed.
    if (size == 0) return output([](CFile&) { return 0; }) == 0 ? 0 : Fail(kContainerDecompress);
    try {
        if (ReadContainer(container, static_cast<uint64_t>(size), output, keyPair, labels, comment, commentLength) !=
            0)
            return error_;
    } catch (const std::bad_alloc&) {
        return Fail(kContainerNoMemory);
    }
    trace.End();
    return 0;
}

int32_t MCryptoWithCert::ReadContainer(CFile& container, uint64_t size, const PlainOutput& output,
                                       TKeyPairCert& keyPair, ContainerLabels& labels, ContainerComment& comment,
                                       uint32_t& commentLength) {
    uint16_t entries = 0;
    ContainerDigest slotDigest{};
    // Leaves the file position at the 2-byte inner length and key_ holding the unwrapped key.
    if (UnwrapReaderSlot(container, keyPair, entries, slotDigest) != 0) return error_;
    uint8_t lengthField[2];
    if (!ReadField(container, lengthField, sizeof lengthField)) return Fail(kContainerClearShort);
    // Big-endian: the bytes 0x01 0x40 give 320 encrypted bytes to read.
    std::vector<uint8_t> encryptedInner(static_cast<size_t>(lengthField[0] << 8 | lengthField[1]));
    if (!ReadField(container, encryptedInner.data(), encryptedInner.size())) return Fail(kContainerInnerShort);
    std::vector<uint8_t> inner;
    // Decrypts with the key just unwrapped; an error code from the AES library is already in
    // error_.
    if (DecryptBufferAes(encryptedInner, inner) != 0) return error_;
    InnerHeaderFields fields;
    // The parser gets the unwrapped key's digest, the entry count from the clear header, the
    // reader's ID and the slot's digest; labels and comment are handed out only after it returns
    // 0.
    if (Fail(ParseInnerHeader(inner, Sha256(key_), entries, keyPair.GetInfo().GetId(), slotDigest, fields)) != 0)
        return error_;
    labels = fields.labels;
    std::copy(fields.comment.begin(), fields.comment.end(), comment.begin());
    comment[fields.comment.size()] = 0;
    commentLength = static_cast<uint32_t>(fields.comment.size());

    // Computed in 64 bits and checked against the file size, so that the payload length below
    // cannot wrap below zero.
    const uint64_t headerBytes = kClearHeaderFixedBytes + kClearEntryBytes * uint64_t{entries} + encryptedInner.size();
    if (headerBytes > size) return Fail(kContainerPayloadDecrypt);
    // The output's code goes through Fail, so error_ ends as 0 on success or as the payload's or
    // the output's code.
    return Fail(output([&](CFile& plain) {
        return ReadContainerPayload(container, size - headerBytes, key_, fields.payload, plain, log_);
    }));
}

int32_t MCryptoWithCert::UnwrapReaderSlot(CFile& container, TKeyPairCert& keyPair, uint16_t& entries,
                                          ContainerDigest& slotDigest) {
    uint8_t magic[4], version[4], count[3];
    if (!ReadField(container, magic, sizeof magic)) return Fail(kContainerClearShort);
    // The first four bytes must match kContainerMagicText exactly.
    if (!std::equal(kContainerMagicText.begin(), kContainerMagicText.end(), magic)) return Fail(kContainerMagic);
    if (!ReadField(container, version, sizeof version)) return Fail(kContainerClearShort);
    if (!IsAcceptedVersion(version)) return Fail(kContainerVersion);
    // The byte after the version is not read for anything.
    if (!ReadField(container, count, sizeof count)) return Fail(kContainerClearShort);
    // Only the low two bytes of the count field give the entry count, read big-endian.
    entries = static_cast<uint16_t>(count[1] << 8 | count[2]);

    const std::string& readerUid = keyPair.GetInfo().GetId();
    bool found = false;
    // Every entry is read, even after a match, so the position ends just past the entry table, at
    // the inner length.
    for (size_t i = 0; i < entries; ++i) {
        char uid[kContainerUidChars];
        ContainerSlot slot;
        if (!ReadField(container, uid, sizeof uid) || !ReadField(container, slot.data(), slot.size()))
            return Fail(kContainerClearShort);
        // Only the first entry with the reader's UID is unwrapped.
        if (found || !std::equal(uid, uid + kContainerUidChars, readerUid.begin(), readerUid.end())) continue;
        found = true;
        // Keeps the digest of the whole slot, so the inner header can be checked against the slot
        // that was actually used.
        slotDigest = Sha256(slot);
        // Only the first bytes of the slot hold the wrapped key, as many as the reader's algorithm
        // produces, and never more than the slot itself.
        const auto wrapped = std::min<uint64_t>(WrappedKeyBytes(keyPair.GetInfo().GetAlgorithm(), kContainerKeyBytes),
                                                kContainerSlotBytes);
        uint32_t length = 0;
        // The unwrapped key goes straight into key_; a failure reports the key pair's own error
        // code.
        if (keyPair.DecryptKey(std::span(slot).first(wrapped), "", key_, &length) != 0) return Fail(keyPair.GetError());
        // Any unwrapped length other than kContainerKeyBytes is refused, even when unwrapping
        // succeeded.
        if (length != kContainerKeyBytes) return Fail(kContainerKeyDigest);
    }
    // No entry carrying the reader's UID means this reader is not a recipient.
    return found ? 0 : Fail(kContainerNotRecipient);
}

// ---- AES under the container key, and the append step ----

int32_t MCryptoWithCert::EncryptFileAes(const std::string& inputPath, const std::string& outputPath) {
    return Traced(log_, kTraceEncryptFileAes, [&] {
        TAESEncryption aes(key_.data(), kAES256, kAESModeCBC);
        aes.EncryptFile(inputPath.c_str(), outputPath.c_str());
        // error_ takes the library's last error, which is also what Traced tests to decide whether
        // to end the trace.
        return error_ = aes.GetLastError();
    });
}

int32_t MCryptoWithCert::DecryptFileAes(const std::string& inputPath, const std::string& outputPath) {
    return Traced(log_, kTraceDecryptFileAes, [&] {
        TAESEncryption aes(key_.data(), kAES256, kAESModeCBC);
        aes.DecryptFile(inputPath.c_str(), outputPath.c_str());
        return error_ = aes.GetLastError();
    });
}

int32_t MCryptoWithCert::EncryptBufferAes(std::span<const uint8_t> input, std::vector<uint8_t>& out) {
    return Traced(log_, kTraceEncryptBufferAes, [&] {
        if (input.size() > kMaxAesBufferInput) return error_ = kAESNoMemory;
        // Room for the IV and one block of padding. For example, 20 input bytes give 16 + 32 = 48,
        // which is 16 bytes of IV plus 32 padded bytes; the vector is then cut to the length
        // actually written.
        out.resize((input.size() & ~size_t{15}) + 32);
        TAESEncryption aes(key_.data(), kAES256, kAESModeCBC);
        uint32_t length = 0;
        aes.EncryptBuffer(NonNullData(input), static_cast<uint32_t>(input.size()), out.data(), length);
        out.resize(length);
        return error_ = aes.GetLastError();
    });
}

int32_t MCryptoWithCert::DecryptBufferAes(std::span<const uint8_t> input, std::vector<uint8_t>& out) {
    return Traced(log_, kTraceDecryptBufferAes, [&] {
        // The library takes a 32-bit length, so a larger input is refused with kAESNoMemory before
        // any decryption.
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
    return Traced(log_, kTraceAppendFile, [&]() -> int32_t {
        CFile source(sourcePath.c_str(), "rb");
        // The target is given no path when the source failed to open.
        CFile target(source ? targetPath.c_str() : nullptr, "ab");
        if (!source || !target) return Fail(kContainerAppendFile);
        std::vector<uint8_t> block(kAppendBlock);
        for (;;) {
            // A read shorter than the block marks the end of the data or an error; those bytes,
            // possibly none, are still appended before the loop stops.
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
