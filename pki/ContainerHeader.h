// The two headers of the ".jvf" encrypted file container: the clear header that lists the entries
// (recipients, then the sender) with their wrapped keys, and the inner header, encrypted under the
// container key, that carries the key digest, the entries' slot digests, the labels, the comment, the
// plain file's digest and the compressed size, closed by a digest of itself.
//
// Clear header, 13 + 280N bytes: ".jvf", "3000", 0x00, N (16-bit big-endian); per entry its 24 UID
// characters and its 256-byte key slot; L, the encrypted inner header's length (16-bit big-endian).
// Inner header, T = 152 + 56N + C bytes, P = 60 + 56N (mixed byte orders, as stored files have them):
//   0 SHA-256 of the key | 32 T (BE16) | 34 sender UID | 58 N (BE16) | 60 + 56i UID i, SHA-256 of slot i
//   P 0 0 | P+2 domain, department, classification | P+5 time (LE32) | P+9 zero (4) | P+13 C (BE16)
//   P+15 comment (C) | 0x00 | P+16+C SHA-256 of the plain file | P+48+C compressed size (LE32)
//   P+52+C zero (4) | P+56+C 0x01 | zero (3) | P+60+C SHA-256 of the first T - 33 bytes
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace juv {

// Codes of the writer.
constexpr int32_t kContainerPlainOpen = -15004;
constexpr int32_t kContainerCreate = -15006;
constexpr int32_t kContainerWrite = -15007;
// Entries, UIDs or a comment the inner header cannot carry, or its encryption failed.
constexpr int32_t kContainerHeaderRefused = -15008;
constexpr int32_t kContainerCompress = -21004;
constexpr int32_t kContainerPayloadEncrypt = -22004;
constexpr int32_t kContainerNoMemory = -11202;
constexpr int32_t kContainerAppendFile = -11203;
// Codes of the reader.
constexpr int32_t kContainerOpen = -16004;
constexpr int32_t kContainerShortPath = -16005;
constexpr int32_t kContainerClearShort = -16006;
constexpr int32_t kContainerMagic = -16007;
constexpr int32_t kContainerVersion = -16008;
constexpr int32_t kContainerInnerShort = -16010;
constexpr int32_t kContainerInnerLayout = -16018;
constexpr int32_t kContainerNotRecipient = -16020;
constexpr int32_t kContainerKeyDigest = -12204;
constexpr int32_t kContainerHeaderDigest = -12214;
constexpr int32_t kContainerEntryCount = -12224;
constexpr int32_t kContainerSizeMismatch = -12234;
constexpr int32_t kContainerPayloadDecrypt = -22005;
constexpr int32_t kContainerDecompress = -21005;

constexpr size_t kContainerKeyBytes = 32;
constexpr size_t kContainerUidChars = 24;
constexpr size_t kContainerSlotBytes = 256;
constexpr size_t kContainerMaxComment = 255;
constexpr size_t kContainerDigestBytes = 32;
constexpr size_t kClearHeaderFixedBytes = 13;
constexpr size_t kClearEntryBytes = kContainerUidChars + kContainerSlotBytes;

using ContainerSlot = std::array<uint8_t, kContainerSlotBytes>;
using ContainerDigest = std::array<uint8_t, kContainerDigestBytes>;
// The caller's comment buffer: the longest comment and its terminating zero.
using ContainerComment = std::array<uint8_t, kContainerMaxComment + 1>;

// One entry of the clear header: a recipient's (or the sender's) UID and the container key wrapped for
// that certificate, followed by zero bytes up to 256.
struct ContainerEntry {
    std::string uid;
    ContainerSlot slot{};
};

// The three label indexes; one byte of each is stored.
struct ContainerLabels {
    int32_t domain = 0;
    int32_t department = 0;
    int32_t classification = 0;
};

// The magic and the version the writer puts in front.
inline constexpr std::string_view kContainerMagicText = ".jvf";
inline constexpr std::string_view kContainerVersionText = "3000";

// T for N entries and a comment of C bytes.
size_t InnerHeaderBytes(size_t entries, size_t commentLength);
// L = 16 * floor(T / 16) + 32: the IV and the PKCS#7-padded inner header.
size_t EncryptedInnerBytes(size_t innerBytes);
// Whether T and L fit their 16-bit fields (T at most 65503: 1166 entries without a comment).
bool InnerHeaderFits(size_t entries, size_t commentLength);
// Whether the version bytes are accepted: the first at least '2' or the second at least '1', both
// compared as signed bytes ("3000" and "1100" pass, "1000" does not).
bool IsAcceptedVersion(std::span<const uint8_t, 4> version);

// What the inner header records of the payload.
struct PayloadRecord {
    ContainerDigest plainDigest{};  // SHA-256 of the plain file
    uint32_t compressedSize = 0;    // of the ".hfc" form the payload encrypts
};

// Everything the writer records in the inner header besides the entries.
struct InnerHeaderContent {
    ContainerDigest keyDigest{};
    std::string senderUid;
    ContainerLabels labels;
    uint32_t creationTime = 0;
    std::span<const uint8_t> comment;
    PayloadRecord payload;
};

// The clear header; the UIDs are 24 characters.
std::vector<uint8_t> BuildClearHeader(std::span<const ContainerEntry> entries, uint16_t encryptedInnerLength);
// The inner header, ending with its own digest. The caller has checked InnerHeaderFits and the UIDs.
std::vector<uint8_t> BuildInnerHeader(const InnerHeaderContent& content, std::span<const ContainerEntry> entries);

// What the reader takes from a decrypted inner header once it holds together.
struct InnerHeaderFields {
    ContainerLabels labels;
    std::span<const uint8_t> comment;  // inside the parsed header
    PayloadRecord payload;
};

// Checks a decrypted inner header in this order: the key digest (-12204), N against the clear header's
// (-12224), the digest of the reader's slot at the first entry that carries the reader's UID (-12204;
// a list without it is not refused), the fields ending 32 bytes before the end with a comment of at
// most 255 bytes (-16018), the header digest (-12214). Every field is read only inside the header
// (-16018 otherwise).
int32_t ParseInnerHeader(std::span<const uint8_t> inner, const ContainerDigest& keyDigest, uint16_t clearEntries,
                         std::string_view readerUid, const ContainerDigest& readerSlotDigest, InnerHeaderFields& out);

// The UIDs of the entries (recipients, then the sender) in the clear header of the container file;
// none when the file cannot be read that far or its magic or version is not the container's.
std::vector<std::string> ReadEntryUids(const std::string& containerPath);

// SHA-256 of bytes of any length.
ContainerDigest Sha256(std::span<const uint8_t> data);

}  // namespace juv
