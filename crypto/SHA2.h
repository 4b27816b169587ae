// SHA-256 and SHA-512 (FIPS 180-4) of buffers and files, and HMAC over them (RFC 2104).
// The plain functions return 0 or a negative code; the contexts below serve callers that hash in pieces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace juv {

constexpr int kSHA2NullPointer = -101;
constexpr int kSHA2NoMemory = -102;
constexpr int kSHA2FileOpen = -103;  // also a read failure after the file opened
constexpr int kSHA2BadSize = -104;
constexpr int kHMACMismatch = -106;

// bits is 256 or 512; out receives bits / 8 bytes. A null pointer gives -101 whatever the length.
int SHA2Hash(const uint8_t* data, uint32_t length, uint32_t bits, uint8_t* out);
int SHA256Hash(const uint8_t* data, uint32_t length, uint8_t* out);
int SHA512Hash(const uint8_t* data, uint32_t length, uint8_t* out);

// The digest of a whole file of any size, read in constant memory: -103 when it cannot be opened or read.
int SHA2HashFile(const char* path, uint32_t bits, uint8_t* out);
int SHA256HashFile(const char* path, uint8_t* out);
int SHA512HashFile(const char* path, uint8_t* out);

// The full-length tag (bits / 8 bytes). Key and message pointers must not be null, even for length 0.
int HMACSHA2(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength, uint32_t bits,
             uint8_t* out);
// 0 when the recomputed tag equals expected over bits / 8 bytes, else -106; compared in constant time.
int HMACSHA2Verify(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength,
                   uint32_t bits, const uint8_t* expected);

struct SHA256Variant {
    using Word = uint32_t;
    static constexpr uint32_t kBlockSize = 64;
    static constexpr uint32_t kDigestSize = 32;
};

struct SHA512Variant {
    using Word = uint64_t;
    static constexpr uint32_t kBlockSize = 128;
    static constexpr uint32_t kDigestSize = 64;
};

// Incremental hash: Update any number of times, then Final, which leaves the context ready for a new
// message. The context wipes itself when destroyed, since it holds message (or key) bytes, and cannot
// be copied: the one object is the one place those bytes live.
template <class Variant>
class SHA2Context {
public:
    using Word = typename Variant::Word;
    static constexpr uint32_t kBlockSize = Variant::kBlockSize;
    static constexpr uint32_t kDigestSize = Variant::kDigestSize;

    SHA2Context() { Init(); }
    ~SHA2Context();
    SHA2Context(const SHA2Context&) = delete;
    SHA2Context& operator=(const SHA2Context&) = delete;

    void Init();
    void Update(const uint8_t* data, size_t n);
    // Writes kDigestSize bytes.
    void Final(uint8_t* out);

private:
    template <class>
    friend class HMACContext;  // starts its digest-sized tags from the keyed chaining states

    // Continues from the chaining state of a context that has absorbed whole blocks only (HMAC's keyed
    // states), as if it had absorbed them itself.
    void ResumeFrom(const SHA2Context& keyed);

    Word state_[8];
    uint8_t block_[kBlockSize];
    size_t fill_;     // bytes waiting in block_
    uint64_t total_;  // bytes hashed so far: the length field is 64-bit (128-bit for SHA-512)
};

using SHA256Context = SHA2Context<SHA256Variant>;
using SHA512Context = SHA2Context<SHA512Variant>;

// HMAC with the key absorbed once: the keyed inner and outer states are kept, the padded key is wiped,
// and after each Final the context starts the next message under the same key (as PBKDF2 needs).
template <class Variant>
class HMACContext {
public:
    static constexpr uint32_t kTagSize = Variant::kDigestSize;

    HMACContext(const uint8_t* key, size_t keyLength);

    void Update(const uint8_t* data, size_t n) { inner_.Update(data, n); }
    // Writes kTagSize bytes.
    void Final(uint8_t* tag);

    // PBKDF2's chain of digest-sized tags, count times: u = the tag of u, then t ^= u (both kTagSize
    // bytes). The padded block is laid out once and only the two compressions run per step. Leaves a
    // message in progress alone.
    void ChainTags(uint8_t* u, uint8_t* t, uint32_t count) const;

private:
    SHA2Context<Variant> innerStart_;
    SHA2Context<Variant> outerStart_;
    SHA2Context<Variant> inner_;
};

using HMACSHA256Context = HMACContext<SHA256Variant>;
using HMACSHA512Context = HMACContext<SHA512Variant>;

}  // namespace juv
