/*
 * Builds and checks the container's two headers as byte vectors, and reads the entry UIDs from a
 * container file's clear header. BuildInnerHeader writes zero for T, patches it once the length is
 * known, then appends the SHA-256 of all but the last 33 bytes. ParseInnerHeader checks that
 * layout starting with the key digest and bounds-checks each read before it happens.
 * InnerHeaderFits and EncryptedInnerBytes give the sizes a writer checks before building.
 */
#include "pki/ContainerHeader.h"

#include <algorithm>

#include "crypto/FileIO.h"
#include "crypto/SHA2.h"
#include "crypto/SecureMemory.h"

namespace juv {

namespace {

// This is the inner header without entries or comment: 60 bytes before the entries, 60 after them,
// and the 32-byte closing digest. For example, N = 1 and C = 3 give T = 152 + 56 + 3 = 211.
constexpr size_t kInnerFixedBytes = 152;
constexpr size_t kInnerEntryBytes = kContainerUidChars + kContainerDigestBytes;
constexpr size_t kInnerEntriesAt = 60;
constexpr size_t kInnerCountAt = 58;
constexpr size_t kInnerLengthAt = 32;
constexpr size_t kMaxInnerBytes = 65503;  // the largest T whose L still fits 16 bits
// From P: reserved (2), labels (3), time (4), reserved (4), then C.
constexpr size_t kCommentLengthAfterEntries = 13;
constexpr size_t kLabelsAfterEntries = 2;
// From P: everything but the comment and the closing digest.
constexpr size_t kTailAfterEntries = 60;

void PutBE16(std::vector<uint8_t>& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutLE32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutText(std::vector<uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void PutZeros(std::vector<uint8_t>& out, size_t n) { out.insert(out.end(), n, 0); }

uint16_t BE16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

uint32_t LE32(std::span<const uint8_t> b, size_t at) {
    uint32_t value = 0;
    // The bytes are read from the last one down, so b[at] ends up as the lowest byte, mirroring
    // PutLE32.
    for (int i = 3; i >= 0; --i) value = value << 8 | b[at + static_cast<size_t>(i)];
    return value;
}

bool SameDigest(std::span<const uint8_t> stored, const ContainerDigest& expected) {
    return ConstantTimeEqual(stored.data(), expected.data(), kContainerDigestBytes);
}

// The digest of the reader's slot at the first entry with the reader's UID, every entry inside the header.
int32_t CheckReaderEntry(std::span<const uint8_t> inner, size_t entries, std::string_view readerUid,
                         const ContainerDigest& readerSlotDigest) {
    for (size_t i = 0; i < entries; ++i) {
        const size_t at = kInnerEntriesAt + kInnerEntryBytes * i;
        // Each entry is bounds-checked before it is read, because the entry count comes from the
        // header itself and may point past its end.
        if (at + kInnerEntryBytes > inner.size()) return kContainerInnerLayout;
        const auto uid = inner.subspan(at, kContainerUidChars);
        if (!std::equal(uid.begin(), uid.end(), readerUid.begin(), readerUid.end())) continue;
        const auto digest = inner.subspan(at + kContainerUidChars, kContainerDigestBytes);
        return SameDigest(digest, readerSlotDigest) ? 0 : kContainerKeyDigest;
    }
    return 0;
}

}  // namespace

size_t InnerHeaderBytes(size_t entries, size_t commentLength) {
    return kInnerFixedBytes + kInnerEntryBytes * entries + commentLength;
}

// PKCS#7 always adds 1 to 16 bytes, so T rounds up past a whole block, and the IV adds 16 more.
// For example, T = 100 gives 16 * 6 + 32 = 128: a 16-byte IV plus 112 padded bytes.
size_t EncryptedInnerBytes(size_t innerBytes) { return 16 * (innerBytes / 16) + 32; }

bool InnerHeaderFits(size_t entries, size_t commentLength) {
    // Bounding each input first keeps 56 * entries + commentLength from overflowing. For example,
    // 1166 entries give T = 65448 (L = 65472), while 1167 give 65504 (L = 65536).
    return entries <= kMaxInnerBytes && commentLength <= kMaxInnerBytes &&
           InnerHeaderBytes(entries, commentLength) <= kMaxInnerBytes;
}

bool IsAcceptedVersion(std::span<const uint8_t, 4> version) {
    return static_cast<int8_t>(version[0]) >= '2' || static_cast<int8_t>(version[1]) >= '1';
}

std::vector<std::string> ReadEntryUids(const std::string& containerPath) {
    CFile container(containerPath.c_str(), "rb");
    // Magic, version, a byte not read, N: the clear header up to its entries.
    std::array<uint8_t, kClearHeaderFixedBytes - 2> start{};
    if (!container || container.ReadFull(start.data(), start.size()) != start.size() ||
        !std::equal(kContainerMagicText.begin(), kContainerMagicText.end(), start.begin()) ||
        !IsAcceptedVersion(std::span(start).subspan<4, 4>()))
        return {};
    // N is bytes 9 and 10 of the 11 bytes read, most significant byte first.
    const size_t count = size_t{start[9]} << 8 | start[10];
    std::vector<std::string> uids;
    std::array<char, kClearEntryBytes> entry{};
    for (size_t i = 0; i < count; ++i) {
        // A short read anywhere in the list returns no UIDs at all rather than the ones read so
        // far. Of each 280-byte entry, only the first 24 bytes are kept.
        if (container.ReadFull(entry.data(), entry.size()) != entry.size()) return {};
        uids.emplace_back(entry.data(), kContainerUidChars);
    }
    return uids;
}

ContainerDigest Sha256(std::span<const uint8_t> data) {
    SHA256Context context;
    context.Update(data.data(), data.size());
    ContainerDigest digest;
    context.Final(digest.data());
    return digest;
}

std::vector<uint8_t> BuildClearHeader(std::span<const ContainerEntry> entries, uint16_t encryptedInnerLength) {
    std::vector<uint8_t> out;
    out.reserve(kClearHeaderFixedBytes + kClearEntryBytes * entries.size());
    PutText(out, kContainerMagicText);
    PutText(out, kContainerVersionText);
    out.push_back(0);
    PutBE16(out, entries.size());
    for (const ContainerEntry& entry : entries) {
        PutText(out, entry.uid);
        PutBytes(out, entry.slot);
    }
    PutBE16(out, encryptedInnerLength);
    return out;
}

std::vector<uint8_t> BuildInnerHeader(const InnerHeaderContent& content, std::span<const ContainerEntry> entries) {
    std::vector<uint8_t> out;
    out.reserve(InnerHeaderBytes(entries.size(), content.comment.size()));
    PutBytes(out, content.keyDigest);
    // Bytes 32 and 33 stay zero until total is known below. The digest is taken after they are
    // patched, so it covers the real T.
    PutBE16(out, 0);  // T, known at the end
    PutText(out, content.senderUid);
    PutBE16(out, entries.size());
    for (const ContainerEntry& entry : entries) {
        PutText(out, entry.uid);
        PutBytes(out, Sha256(entry.slot));
    }
    PutZeros(out, 2);
    for (const int32_t label : {content.labels.domain, content.labels.department, content.labels.classification})
        out.push_back(static_cast<uint8_t>(label));
    PutLE32(out, content.creationTime);
    PutZeros(out, 4);
    PutBE16(out, content.comment.size());
    PutBytes(out, content.comment);
    out.push_back(0);
    PutBytes(out, content.payload.plainDigest);
    PutLE32(out, content.payload.compressedSize);
    PutZeros(out, 4);
    out.push_back(1);
    PutZeros(out, 3);
    // total is T: the bytes written so far plus the digest still to come. For example, N = 1 and C
    // = 0 give 176 + 32 = 208, and the digest covers the first 175 bytes.
    const size_t total = out.size() + kContainerDigestBytes;
    out[kInnerLengthAt] = static_cast<uint8_t>(total >> 8);
    out[kInnerLengthAt + 1] = static_cast<uint8_t>(total);
    // The digest leaves out the last reserved byte before it: the stored format.
    PutBytes(out, Sha256(std::span(out).first(total - 33)));
    return out;
}

int32_t ParseInnerHeader(std::span<const uint8_t> inner, const ContainerDigest& keyDigest, uint16_t clearEntries,
                         std::string_view readerUid, const ContainerDigest& readerSlotDigest, InnerHeaderFields& out) {
    // The key digest is compared first, on the leading 32 bytes alone, so a wrong container key
    // gives -12204 before any layout check.
    if (inner.size() < kContainerDigestBytes) return kContainerInnerLayout;
    if (!SameDigest(inner.first(kContainerDigestBytes), keyDigest)) return kContainerKeyDigest;
    if (inner.size() < kInnerEntriesAt) return kContainerInnerLayout;
    const size_t entries = BE16(inner, kInnerCountAt);
    if (entries != clearEntries) return kContainerEntryCount;
    if (const int32_t rc = CheckReaderEntry(inner, entries, readerUid, readerSlotDigest); rc != 0) return rc;

    const size_t p = kInnerEntriesAt + kInnerEntryBytes * entries;
    // The two-byte C at p + 13 must lie inside the header before it is read.
    if (p + kCommentLengthAfterEntries + 2 > inner.size()) return kContainerInnerLayout;
    const size_t commentLength = BE16(inner, p + kCommentLengthAfterEntries);
    const size_t end = p + kTailAfterEntries + commentLength;
    // The header must end exactly 32 bytes after the fields. For example, N = 1 and C = 3 give p =
    // 116, end = 179, and a required size of 211. Since end lies inside, every later read up to p
    // + 52 + C stays inside too.
    if (end + kContainerDigestBytes != inner.size() || commentLength > kContainerMaxComment)
        return kContainerInnerLayout;
    // This runs only after the layout check, so subspan(end) is exactly the 32 stored digest
    // bytes.
    if (!SameDigest(inner.subspan(end), Sha256(inner.first(inner.size() - 33)))) return kContainerHeaderDigest;

    const size_t labels = p + kLabelsAfterEntries;
    out.labels = {inner[labels], inner[labels + 1], inner[labels + 2]};
    const size_t comment = p + kCommentLengthAfterEntries + 2;
    out.comment = inner.subspan(comment, commentLength);
    std::copy_n(inner.begin() + static_cast<std::ptrdiff_t>(comment + commentLength + 1), kContainerDigestBytes,
                out.payload.plainDigest.begin());
    out.payload.compressedSize = LE32(inner, comment + commentLength + 1 + kContainerDigestBytes);
    return 0;
}

}  // namespace juv
