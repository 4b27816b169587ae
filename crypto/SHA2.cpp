/*
 * Hashes with SHA-256 or SHA-512 by gathering input into whole blocks for the compression function
 * that Compressor picks from Cpu(), then appending the padding and length in Final. HMAC absorbs
 * the padded key once into two contexts, keeps their chaining states and resumes from them for
 * each message; ChainTags runs PBKDF2 steps directly on those states. The buffer, file and HMAC
 * functions check pointers and sizes and then wrap these contexts. Contexts and scratch buffers
 * that held key or message bytes are wiped.
 */
#include "crypto/SHA2.h"

#include <cstring>

#include "crypto/CpuFeatures.h"
#include "crypto/FileIO.h"
#include "crypto/SHA2Blocks.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

constexpr uint32_t kSHA256Init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr uint64_t kSHA512Init[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                                     0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

// Reads a file in pieces of this size: constant memory for files of any size.
constexpr size_t kFileChunk = 64 * 1024;

template <class Word>
void StoreBigEndian(Word w, uint8_t* p) {
    // Stores the lowest byte last: 0x0A0B0C0D becomes the bytes 0A 0B 0C 0D.
    for (size_t i = sizeof(Word); i-- > 0; w >>= 8) p[i] = static_cast<uint8_t>(w);
}

bool ValidBits(uint32_t bits) { return bits == 256 || bits == 512; }

template <class Word>
Word LoadBigEndian(const uint8_t* p) {
    Word w = 0;
    for (size_t i = 0; i < sizeof(Word); ++i) w = w << 8 | p[i];
    return w;
}

// The block function of this processor, chosen once by a caller that compresses many times.
template <class Word>
using BlockFunction = void (*)(Word state[8], const uint8_t* blocks, size_t n);

template <class Word>
BlockFunction<Word> Compressor() {
    // Decided on each call; a caller that compresses many times fetches the pointer once.
    if constexpr (sizeof(Word) == 4)
        return Cpu().sha ? SHA256BlocksNI : SHA256BlocksPortable;
    else
        return Cpu().avx2 && Cpu().bmi2 ? SHA512BlocksAVX2 : SHA512BlocksPortable;
}

template <class Word>
void Compress(Word state[8], const uint8_t* blocks, size_t n) {
    Compressor<Word>()(state, blocks, n);
}

template <class Variant>
void StoreDigest(const typename Variant::Word* state, uint8_t* out) {
    using Word = typename Variant::Word;
    for (size_t i = 0; i < Variant::kDigestSize / sizeof(Word); ++i) StoreBigEndian(state[i], out + i * sizeof(Word));
}

template <class Variant>
int HashBuffer(const uint8_t* data, uint32_t length, uint8_t* out) {
    if (data == nullptr || out == nullptr) return kSHA2NullPointer;
    SHA2Context<Variant> context;
    context.Update(data, length);
    context.Final(out);
    return 0;
}

template <class Variant>
int HashFile(const char* path, uint8_t* out) {
    if (out == nullptr) return kSHA2NullPointer;
    CFile file(path, "rb");
    if (!file) return kSHA2FileOpen;
    ChunkBuffer chunk(kFileChunk);  // wiped when done: the file may be a plain mail or key text
    if (chunk.p == nullptr) return kSHA2NoMemory;
    SHA2Context<Variant> context;
    const bool read = ReadChunks(file, chunk, [&](const uint8_t* bytes, size_t n) {
        context.Update(bytes, n);
        return true;
    });
    // A read error partway gives -103, the same as an open failure, and the partly fed context is
    // wiped by its destructor.
    if (!read) return kSHA2FileOpen;
    context.Final(out);
    return 0;
}

template <class Variant>
int Hmac(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength, uint8_t* out) {
    HMACContext<Variant> hmac(key, keyLength);
    hmac.Update(message, messageLength);
    hmac.Final(out);
    return 0;
}

}  // namespace

template <class Variant>
SHA2Context<Variant>::~SHA2Context() {
    // Wipes the chaining state, the waiting block and the counters together, so no message byte
    // outlives the object.
    SecureWipe(this, sizeof *this);
}

template <class Variant>
void SHA2Context<Variant>::Init() {
    if constexpr (sizeof(Word) == 4)
        std::memcpy(state_, kSHA256Init, sizeof state_);
    else
        std::memcpy(state_, kSHA512Init, sizeof state_);
    fill_ = 0;
    total_ = 0;
}

template <class Variant>
void SHA2Context<Variant>::Update(const uint8_t* data, size_t n) {
    if (n == 0) return;
    // total_ counts bytes; Final turns it into the bit length.
    total_ += n;
    // For SHA-256 with fill_ 60 and n 10: take is 4, the full block is compressed, and the 6 bytes
    // left land in block_ with fill_ 6.
    if (fill_ > 0) {
        const size_t take = n < kBlockSize - fill_ ? n : kBlockSize - fill_;
        std::memcpy(block_ + fill_, data, take);
        fill_ += take;
        data += take;
        n -= take;
        // Input that does not complete the block ends here, leaving fill_ below kBlockSize.
        if (fill_ < kBlockSize) return;
        Compress(state_, block_, 1);
        fill_ = 0;
    }
    // Whole blocks are compressed straight from the caller's data without copying.
    const size_t whole = n / kBlockSize;
    if (whole > 0) {
        Compress(state_, data, whole);
        data += whole * kBlockSize;
        n -= whole * kBlockSize;
    }
    if (n > 0) {
        std::memcpy(block_, data, n);
        fill_ = n;
    }
}

template <class Variant>
void SHA2Context<Variant>::Final(uint8_t* out) {
    // The length field takes the last two words of the final block: 64 bits for SHA-256, 128 for SHA-512.
    constexpr size_t kLengthField = 2 * sizeof(Word);
    // fill_ is always below kBlockSize here, since Update compresses any block it fills, so the
    // 0x80 marker always fits.
    block_[fill_++] = 0x80;
    // When the marker leaves no room for the length, the rest is zeroed and compressed and a fresh
    // zero block carries the length: for SHA-256, 55 waiting bytes give fill_ 56 and fit, 56 give
    // 57 and need the extra block.
    if (fill_ > kBlockSize - kLengthField) {
        std::memset(block_ + fill_, 0, kBlockSize - fill_);
        Compress(state_, block_, 1);
        fill_ = 0;
    }
    std::memset(block_ + fill_, 0, kBlockSize - fill_);
    // The bit count is total_ times 8; bitsHigh keeps the three top bits that the shift drops,
    // which only SHA-512's 128-bit field stores.
    const uint64_t bitsHigh = total_ >> 61;
    const uint64_t bitsLow = total_ << 3;
    StoreBigEndian<uint64_t>(bitsLow, block_ + kBlockSize - 8);
    if constexpr (kLengthField == 16) StoreBigEndian<uint64_t>(bitsHigh, block_ + kBlockSize - 16);
    Compress(state_, block_, 1);
    StoreDigest<Variant>(state_, out);
    SecureWipe(block_, sizeof block_);
    // Resets to the plain initial state for the next message; HMACContext then resumes from a
    // keyed state.
    Init();
}

template <class Variant>
void SHA2Context<Variant>::ResumeFrom(const SHA2Context& keyed) {
    // Correct only when keyed has nothing waiting in its block; total_ is copied so the final
    // length counts the keyed block too.
    std::memcpy(state_, keyed.state_, sizeof state_);
    fill_ = 0;
    total_ = keyed.total_;
}

template class SHA2Context<SHA256Variant>;
template class SHA2Context<SHA512Variant>;

template <class Variant>
HMACContext<Variant>::HMACContext(const uint8_t* key, size_t keyLength) {
    constexpr uint32_t kBlockSize = Variant::kBlockSize;
    uint8_t pad[kBlockSize] = {};
    WipeOnExit wipePad(pad);
    // Keys longer than a block are replaced by their digest, shorter ones are zero-padded, and an
    // empty key leaves the pad all zero.
    if (keyLength > kBlockSize) {
        SHA2Context<Variant> keyHash;
        keyHash.Update(key, keyLength);
        keyHash.Final(pad);
    } else if (keyLength > 0) {
        std::memcpy(pad, key, keyLength);
    }
    for (uint8_t& b : pad) b ^= 0x36;
    innerStart_.Update(pad, kBlockSize);
    // XOR with 0x36 ^ 0x5C turns the inner pad into the outer one without a second copy of the
    // key.
    for (uint8_t& b : pad) b ^= 0x36 ^ 0x5C;
    outerStart_.Update(pad, kBlockSize);
    // Each start context has absorbed exactly one block, so inner_ gets the keyed state with
    // nothing waiting.
    inner_.ResumeFrom(innerStart_);
}

template <class Variant>
void HMACContext<Variant>::Final(uint8_t* tag) {
    uint8_t innerDigest[Variant::kDigestSize];
    WipeOnExit wipeDigest(innerDigest);
    inner_.Final(innerDigest);
    SHA2Context<Variant> outer;
    // A fresh context takes a copy of the outer keyed state, leaving outerStart_ unchanged for
    // later tags.
    outer.ResumeFrom(outerStart_);
    outer.Update(innerDigest, sizeof innerDigest);
    outer.Final(tag);
    // inner_.Final left inner_ at the plain initial state; resuming rekeys it for the next
    // message.
    inner_.ResumeFrom(innerStart_);
}

template <class Variant>
void HMACContext<Variant>::ChainTags(uint8_t* u, uint8_t* t, uint32_t count) const {
    using Word = typename Variant::Word;
    constexpr size_t kBlockSize = Variant::kBlockSize, kDigestSize = Variant::kDigestSize;
    constexpr size_t kDigestWords = kDigestSize / sizeof(Word);
    // Both hashes end with one block past the keyed one holding kDigestSize bytes, so one padded block
    // serves both: each digest simply replaces the message at its front.
    uint8_t block[kBlockSize];
    Word state[8], sum[kDigestWords];
    WipeOnExit wipeBlock(block);
    WipeOnExit wipeState(state);
    WipeOnExit wipeSum(sum);
    // The block is u, then 0x80, zeros, and the length of one block plus one digest in bits: 768
    // for SHA-256, 1536 for SHA-512, whose upper length half stays zero from the memset.
    std::memcpy(block, u, kDigestSize);
    block[kDigestSize] = 0x80;
    std::memset(block + kDigestSize + 1, 0, kBlockSize - kDigestSize - 1);
    StoreBigEndian<uint64_t>((kBlockSize + kDigestSize) * 8, block + kBlockSize - 8);
    // t is read into words so each step XORs state words directly; XOR of big-endian words equals
    // XOR of their bytes.
    for (size_t i = 0; i < kDigestWords; ++i) sum[i] = LoadBigEndian<Word>(t + i * sizeof(Word));
    const auto compress = Compressor<Word>();
    for (uint32_t step = 0; step < count; ++step) {
        // Each step starts from copies of the keyed states, leaving innerStart_ and outerStart_
        // untouched, which lets the method be const.
        std::memcpy(state, innerStart_.state_, sizeof state);
        compress(state, block, 1);
        // StoreDigest rewrites only the first kDigestSize bytes, so the padding and length stay in
        // place for the next compression.
        StoreDigest<Variant>(state, block);
        std::memcpy(state, outerStart_.state_, sizeof state);
        compress(state, block, 1);
        StoreDigest<Variant>(state, block);
        // state now holds the outer digest, the new u, so this is t ^= u.
        for (size_t i = 0; i < kDigestWords; ++i) sum[i] ^= state[i];
    }
    // With count 0, u and t come back unchanged.
    std::memcpy(u, block, kDigestSize);
    StoreDigest<Variant>(sum, t);
}

template class HMACContext<SHA256Variant>;
template class HMACContext<SHA512Variant>;

int SHA256Hash(const uint8_t* data, uint32_t length, uint8_t* out) {
    return HashBuffer<SHA256Variant>(data, length, out);
}

int SHA512Hash(const uint8_t* data, uint32_t length, uint8_t* out) {
    return HashBuffer<SHA512Variant>(data, length, out);
}

int SHA2Hash(const uint8_t* data, uint32_t length, uint32_t bits, uint8_t* out) {
    if (data == nullptr || out == nullptr) return kSHA2NullPointer;
    if (!ValidBits(bits)) return kSHA2BadSize;
    return bits == 256 ? SHA256Hash(data, length, out) : SHA512Hash(data, length, out);
}

int SHA256HashFile(const char* path, uint8_t* out) { return HashFile<SHA256Variant>(path, out); }

int SHA512HashFile(const char* path, uint8_t* out) { return HashFile<SHA512Variant>(path, out); }

int SHA2HashFile(const char* path, uint32_t bits, uint8_t* out) {
    if (!ValidBits(bits)) return kSHA2BadSize;
    return bits == 256 ? SHA256HashFile(path, out) : SHA512HashFile(path, out);
}

int HMACSHA2(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength, uint32_t bits,
             uint8_t* out) {
    // Pointers are checked before bits; Hmac itself always returns 0.
    if (message == nullptr || key == nullptr || out == nullptr) return kSHA2NullPointer;
    if (!ValidBits(bits)) return kSHA2BadSize;
    return bits == 256 ? Hmac<SHA256Variant>(message, messageLength, key, keyLength, out)
                       : Hmac<SHA512Variant>(message, messageLength, key, keyLength, out);
}

int HMACSHA2Verify(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength,
                   uint32_t bits, const uint8_t* expected) {
    if (expected == nullptr) return kSHA2NullPointer;
    // Sized for SHA-512; HMACSHA2 rejects any bits other than 256 or 512 before the compare, so
    // bits / 8 never exceeds it.
    uint8_t tag[SHA512Variant::kDigestSize];
    WipeOnExit wipeTag(tag);
    const int code = HMACSHA2(message, messageLength, key, keyLength, bits, tag);
    if (code != 0) return code;
    return ConstantTimeEqual(tag, expected, bits / 8) ? 0 : kHMACMismatch;
}

}  // namespace juv
