/*
 * Implements SHA-3, SHAKE, their file forms and HMAC over both families on a Keccak sponge. The
 * fixed-size entries make one KeccakSponge call. HashFile and SpongeHmac drive a KeccakState
 * through Absorb, then Finish with the domain suffix, then Squeeze, in that order. The public int
 * entries check sizes and versions before handing off, and the Verify entries recompute the tag
 * through VerifyTag for a constant-time comparison.
 */
#include "crypto/SHA3.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "crypto/FileIO.h"
#include "crypto/Keccak.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

// HMAC over SHAKE uses this block for both versions, so SHAKE256, whose rate is 136 bytes, still
// absorbs 168-byte pads.
constexpr uint32_t kHmacShakeBlock = 168;
constexpr uint32_t kMaxBlock = 168;  // the largest HMAC block of either family
// A file chunk holds this many rate blocks: 1,360,000 bytes at SHA3-256's 136-byte rate.
constexpr size_t kFileChunkBlocks = 10000;

// Rate in bytes when the capacity is twice the digest: 256 bits gives 200 - 64 = 136.
uint32_t SHA3RateBytes(uint32_t bits) { return 200 - bits / 4; }

// Rate and capacity in bits, then bits / 8 output bytes: SHA3-256 runs with rate 1088, capacity
// 512 and 32 bytes out.
void FixedSHA3(uint32_t bits, const uint8_t* data, uint32_t length, uint8_t* out) {
    KeccakSponge(1600 - 2 * bits, 2 * bits, data, length, kSHA3Suffix, out, bits / 8);
}

// version is the capacity in bits: 256 leaves a rate of 1344 bits.
void Shake(uint32_t version, const uint8_t* data, uint32_t length, uint8_t* out, uint64_t outLength) {
    KeccakSponge(1600 - version, version, data, length, kSHAKESuffix, out, outLength);
}

// Streams a file to its end in large chunks, so no file size is ever held, let alone in 32 bits.
int HashFile(const char* path, uint32_t rateBytes, uint8_t suffix, uint8_t* out, uint64_t outLength) {
    CFile file(path, "rb");
    if (!file) return kSHA3FileError;
    ChunkBuffer chunk(size_t{rateBytes} * kFileChunkBlocks);
    if (chunk.p == nullptr) return kSHA3OutOfMemory;
    KeccakState sponge(rateBytes);
    // The callback never refuses a chunk, so a false from ReadChunks comes from the reading
    // itself.
    const bool read = ReadChunks(file, chunk, [&](const uint8_t* bytes, size_t n) {
        sponge.Absorb(bytes, n);
        return true;
    });
    if (!read) return kSHA3FileError;
    // The suffix goes in only once every chunk is absorbed, and the output is squeezed after it.
    sponge.Finish(suffix);
    sponge.Squeeze(out, outLength);
    return 0;
}

// HMAC (RFC 2104) with a sponge as the hash. A key longer than the block becomes outLength bytes of the
// same hash, which the callers guarantee fit in the block. The inner digest streams into the outer sponge.
void SpongeHmac(uint32_t rateBytes, uint8_t suffix, uint32_t blockBytes, const uint8_t* key, uint32_t keyLength,
                const uint8_t* message, uint32_t messageLength, uint8_t* out, uint64_t outLength) {
    // Zero-filled so that a short key, or an empty one, reads as padded with zeros to the block.
    uint8_t block[kMaxBlock] = {};
    uint8_t pad[kMaxBlock];
    // Up to 200 bytes of the inner digest pass to the outer sponge per step.
    uint8_t piece[200];
    WipeOnExit wipeBlock(block);
    WipeOnExit wipePad(pad);
    WipeOnExit wipePiece(piece);
    // A key of exactly blockBytes is used as it is; only a longer one is hashed, to outLength
    // bytes, into the front of block.
    if (keyLength > blockBytes) {
        KeccakState reduce(rateBytes);
        reduce.Absorb(key, keyLength);
        reduce.Finish(suffix);
        reduce.Squeeze(block, outLength);
    } else if (keyLength > 0) {
        // A keyLength of 0 never reaches this copy, so a null key is then not read.
        std::memcpy(block, key, keyLength);
    }

    KeccakState inner(rateBytes);
    for (uint32_t i = 0; i < blockBytes; ++i) pad[i] = block[i] ^ 0x36;
    inner.Absorb(pad, blockBytes);
    inner.Absorb(message, messageLength);
    inner.Finish(suffix);

    KeccakState outer(rateBytes);
    for (uint32_t i = 0; i < blockBytes; ++i) pad[i] = block[i] ^ 0x5C;
    outer.Absorb(pad, blockBytes);
    // The inner digest has outLength bytes, like the outer one: for 500 bytes the loop moves 200,
    // 200, then 100.
    for (uint64_t left = outLength; left > 0;) {
        const uint64_t take = std::min<uint64_t>(left, sizeof piece);
        inner.Squeeze(piece, take);
        outer.Absorb(piece, take);
        left -= take;
    }
    outer.Finish(suffix);
    outer.Squeeze(out, outLength);
}

// Recomputes a tag and compares it with the expected one in constant time.
template <class ComputeTag>
int VerifyTag(uint64_t tagLength, const uint8_t* expected, ComputeTag compute) {
    // With nothrow, a tag length too large to allocate becomes -1002 instead of an exception.
    std::unique_ptr<uint8_t[]> tag(new (std::nothrow) uint8_t[tagLength]);
    if (!tag) return kSHA3OutOfMemory;
    int result = compute(tag.get());
    // A failed computation keeps its own code and skips the comparison.
    if (result == 0 && !ConstantTimeEqual(tag.get(), expected, tagLength)) result = kSHA3TagMismatch;
    SecureWipe(tag.get(), tagLength);
    return result;
}

}  // namespace

void SHA3_224(const uint8_t* data, uint32_t length, uint8_t* out) { FixedSHA3(224, data, length, out); }
void SHA3_256(const uint8_t* data, uint32_t length, uint8_t* out) { FixedSHA3(256, data, length, out); }
void SHA3_384(const uint8_t* data, uint32_t length, uint8_t* out) { FixedSHA3(384, data, length, out); }
void SHA3_512(const uint8_t* data, uint32_t length, uint8_t* out) { FixedSHA3(512, data, length, out); }

void SHAKE128(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outLength) {
    Shake(256, data, length, out, outLength);
}

void SHAKE256(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outLength) {
    Shake(512, data, length, out, outLength);
}

int SHA3Hash(const uint8_t* data, uint32_t length, uint32_t bits, uint8_t* out) {
    if (!IsSHA3Size(bits)) return kSHA3BadOutputSize;
    FixedSHA3(bits, data, length, out);
    return 0;
}

int SHA3XOF(const uint8_t* data, uint32_t length, uint32_t outBits, uint32_t version, uint8_t* out) {
    if (!IsXofVersion(version)) return kSHA3BadVersion;
    // outBits / 8 rounds down: 100 bits yield 12 bytes.
    Shake(version, data, length, out, outBits / 8);
    return 0;
}

int SHA3HashFile(const char* path, uint32_t bits, uint8_t* out) {
    if (path == nullptr || out == nullptr) return kSHA3NullPointer;
    if (!IsSHA3Size(bits)) return kSHA3BadOutputSize;
    return HashFile(path, SHA3RateBytes(bits), kSHA3Suffix, out, bits / 8);
}

int SHAKEHashFile(const char* path, uint32_t outBits, uint32_t capacity, uint8_t* out) {
    if (path == nullptr || out == nullptr) return kSHA3NullPointer;
    // Capacity 0 is accepted and gives the 200-byte rate; 256 gives 168.
    if (capacity >= 1600 || capacity % 8 != 0) return kSHA3BadRate;
    return HashFile(path, (1600 - capacity) / 8, kSHAKESuffix, out, outBits / 8);
}

int HMACSHA3(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength, uint32_t bits,
             uint8_t* out) {
    if (!IsSHA3Size(bits)) return kSHA3BadOutputSize;
    // The block equals the rate, and a reduced key of bits / 8 bytes fits in it: 64 bytes in
    // SHA3-512's 72.
    const uint32_t rate = SHA3RateBytes(bits);
    SpongeHmac(rate, kSHA3Suffix, rate, key, keyLength, message, messageLength, out, bits / 8);
    return 0;
}

int HMACSHA3Verify(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength,
                   uint32_t bits, const uint8_t* expected) {
    // bits / 8 is taken before HMACSHA3 checks bits, so a bad size still allocates its tag and
    // then returns -1004.
    return VerifyTag(bits / 8, expected,
                     [&](uint8_t* tag) { return HMACSHA3(message, messageLength, key, keyLength, bits, tag); });
}

int HMACSHAKE(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength, uint32_t outBits,
              uint32_t version, uint8_t* out) {
    if (!IsXofVersion(version)) return kSHA3BadVersion;
    const uint32_t outLength = outBits / 8;
    // The reduced key must fit in the block.
    if (keyLength > kHmacShakeBlock && outLength > kHmacShakeBlock) return kSHA3BadOutputSize;
    // Only a long key is reduced, so a short key allows any output size: outBits 1352 (169 bytes)
    // fails only with a key over 168 bytes.
    SpongeHmac(XofRateBytes(version), kSHAKESuffix, kHmacShakeBlock, key, keyLength, message, messageLength, out,
               outLength);
    return 0;
}

int HMACSHAKEVerify(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength,
                    uint32_t outBits, uint32_t version, const uint8_t* expected) {
    return VerifyTag(outBits / 8, expected, [&](uint8_t* tag) {
        return HMACSHAKE(message, messageLength, key, keyLength, outBits, version, tag);
    });
}

}  // namespace juv
