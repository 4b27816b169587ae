/*
 * Implements AES-GCM authenticated encryption for byte buffers, C strings and files. GCMState
 * carries one operation and must be driven in a fixed order: Start, then all additional data
 * through HashAAD, then the text through Encrypt or Decrypt, then Tag once. The exported functions
 * first run Check on pointers, tag length and IV length. Buffers go through EncryptBytes or
 * DecryptBytes, strings through EncryptText or DecryptText, and files through EncryptFile or
 * DecryptFile, which stream ChunkBuffer chunks. A decrypted buffer is wiped when its tag fails; a
 * decrypted file is written to a TempOutputFile that is committed only after the tag matches.
 */
#include "crypto/GCM.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "crypto/AES.h"
#include "crypto/CMAC.h"
#include "crypto/ConstantTime.h"
#include "crypto/FileIO.h"
#include "crypto/GCMNI.h"
#include "crypto/GHASH.h"
#include "crypto/Random.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

// Without the one-pass engine, encryption and hashing alternate over slices of this size, so the
// data is still in cache when the second pass reaches it.
constexpr size_t kSlice = 16384;

// Writes v big-endian, so 0x0102 puts 0x01 in p[6] and 0x02 in p[7]; this is the byte order of the
// GCM length block.
void Store64(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

// Reads the big-endian 32-bit counter word that inc32 advances.
uint32_t Load32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// One GCM operation: key schedule, GHASH key, pre-counter block J0, running counter and hash, and
// the 64-bit bit counts of the additional data and of the ciphertext. Data comes in pieces, each a
// whole number of blocks but the last. With AES-NI and PCLMULQDQ, whole blocks are encrypted and
// hashed in one pass; otherwise the two passes alternate over slices.
class GCMState {
public:
    GCMState() = default;
    // Wipes the three derived blocks stored inline in the object.
    ~GCMState() {
        SecureWipe(j0_, sizeof j0_);
        SecureWipe(counter_, sizeof counter_);
        SecureWipe(y_, sizeof y_);
    }
    GCMState(const GCMState&) = delete;
    GCMState& operator=(const GCMState&) = delete;

    // 0 or -206.
    int Start(const uint8_t* key, uint32_t keyBits, const uint8_t* iv, uint64_t ivBits) {
        // A failed key expansion returns its code before any hash or counter state is set.
        if (const int rc = ks_.Expand(key, keyBits); rc != 0) return rc;
        // H = E_K(0^128), the GHASH key; it is secret, so it is wiped on every exit.
        uint8_t h[16] = {};
        WipeOnExit wipeH(h);
        AESEncryptBlock(h, h, ks_.words(), ks_.nk());
        ghash_.Init(h);
        // The fused engine is used only when GHASH has precomputed powers to hand it; otherwise
        // fused_ stays null and the slice path runs.
        fused_ = ghash_.powers() != nullptr ? GCMNIEngineIfAvailable() : nullptr;
        // The counter starts at inc32(J0) because J0 itself is reserved for masking the tag in
        // Tag.
        DeriveJ0(iv, ivBits);
        std::memcpy(counter_, j0_, 16);
        Inc32(counter_);
        return 0;
    }

    // Each call pads its own partial tail to a block, so additional data must arrive in whole
    // blocks except the last piece, and all of it before any text.
    void HashAAD(const uint8_t* data, uint64_t bits) {
        Hash(y_, data, bits);
        aadBits_ += bits;
    }

    // The count is kept in bits, so n = 5 adds 40.
    void HashText(const uint8_t* data, size_t n) {
        Hash(y_, data, 8 * uint64_t{n});
        textBits_ += 8 * uint64_t{n};
    }

    // CTR with inc32; a last partial block takes the first bytes of one more key-stream block.
    void Crypt(const uint8_t* in, size_t n, uint8_t* out) {
        // Rounds n down to whole blocks: n = 37 gives 32, leaving a 5-byte tail.
        const size_t whole = n & ~size_t{15};
        if (fused_ != nullptr) {
            fused_->crypt(in, whole / 16, out, ks_.words(), ks_.nk(), counter_);
        } else {
            CryptBlocks(in, whole, out);
        }
        if (n == whole) return;
        // The tail uses only the first bytes of pad and then moves the counter on, so the unused
        // key stream is discarded; a later piece starts on a fresh block, which is why only the
        // last piece may be partial.
        uint8_t pad[16];
        WipeOnExit wipePad(pad);
        AESEncryptBlock(counter_, pad, ks_.words(), ks_.nk());
        for (size_t i = whole; i < n; ++i) out[i] = in[i] ^ pad[i - whole];
        Inc32(counter_);
    }

    void Encrypt(const uint8_t* in, size_t n, uint8_t* out) {
        // Fused returns the bytes it handled, which are whole blocks only; the tail, or all of n
        // when there is no engine, goes through slices. For example n = 40000 without the engine
        // runs slices of 16384, 16384 and 7232.
        const size_t fused = fused_ != nullptr ? Fused(fused_->encrypt, in, n, out) : 0;
        for (size_t done = fused; done < n; done += kSlice) {
            const size_t m = std::min(kSlice, n - done);
            Crypt(in + done, m, out + done);
            // GCM hashes the ciphertext, so it is hashed after it is produced.
            HashText(out + done, m);
        }
    }

    // The ciphertext is hashed before it is decrypted, so in may be out.
    void Decrypt(const uint8_t* in, size_t n, uint8_t* out) {
        const size_t fused = fused_ != nullptr ? Fused(fused_->decrypt, in, n, out) : 0;
        for (size_t done = fused; done < n; done += kSlice) {
            const size_t m = std::min(kSlice, n - done);
            // Hashing before Crypt reads the ciphertext before an in-place decryption overwrites
            // it.
            HashText(in + done, m);
            Crypt(in + done, m, out + done);
        }
    }

    // The full 128-bit tag: GHASH closed by the length block, XOR E(J0).
    void Tag(uint8_t full[16]) {
        // The length block holds the AAD bit count and then the text bit count, each 64-bit
        // big-endian. Folding it into y_ changes y_, so each state gives its tag only once.
        uint8_t lengths[16];
        Store64(lengths, aadBits_);
        Store64(lengths + 8, textBits_);
        ghash_.Blocks(y_, lengths, 1);
        AESEncryptBlock(j0_, full, ks_.words(), ks_.nk());
        XorBlock(full, y_, full);
    }

private:
    using FusedPass = decltype(GCMNIEngine::encrypt);

    // The whole blocks of in through counter mode and GHASH in one pass: the bytes done.
    size_t Fused(FusedPass pass, const uint8_t* in, size_t n, uint8_t* out) {
        // blocks = n / 16 adds 128 bits per block to the text count; the returned 16 * blocks
        // leaves the partial tail to the caller.
        const size_t blocks = n / 16;
        pass(in, blocks, out, ks_.words(), ks_.nk(), *ghash_.powers(), counter_, y_);
        textBits_ += 128 * uint64_t{blocks};
        return 16 * blocks;
    }

    // Whole blocks on the AES engine's 128-bit counter: a run never crosses a wrap of the 32-bit
    // counter, and the carry the run makes at a wrap is undone from J0.
    void CryptBlocks(const uint8_t* in, size_t whole, uint8_t* out) {
        for (size_t done = 0; done < whole;) {
            // Blocks left before the low counter word wraps: a word of 0xFFFFFFFE leaves 2.
            const uint64_t untilWrap = (uint64_t{1} << 32) - Load32(counter_ + 12);
            // Each run is capped by the blocks remaining, the wrap and kSlice / 16 = 1024 blocks.
            const size_t blocks = static_cast<size_t>(
                std::min<uint64_t>({(whole - done) / 16, untilWrap, kSlice / 16}));
            AESEncryptBlocks(in + done, static_cast<uint32_t>(16 * blocks), out + done, ks_.words(), ks_.nk(), counter_,
                             kAESModeCTR);
            // inc32 never changes the first 12 bytes, so they always equal J0's. Restoring them
            // cancels any carry the 128-bit engine pushed out of the low word at a wrap.
            std::memcpy(counter_, j0_, 12);
            done += 16 * blocks;
        }
    }

    // y over the first `bits` bits of data: whole blocks, then the rest zero-padded to a block with a
    // partial last byte cut to its leading bits.
    void Hash(uint8_t y[16], const uint8_t* data, uint64_t bits) {
        // bits = 13 gives 2 bytes and rest = 2. The last byte is masked with 0xFF << 3 = 0xF8,
        // which keeps its 5 leading bits.
        const uint64_t bytes = (bits + 7) / 8;
        const size_t whole = static_cast<size_t>(bytes / 16);
        ghash_.Blocks(y, data, whole);
        const size_t rest = static_cast<size_t>(bytes % 16);
        if (rest == 0) return;
        uint8_t tail[16] = {};
        WipeOnExit wipeTail(tail);
        std::memcpy(tail, data + 16 * whole, rest);
        if (bits % 8 != 0) tail[rest - 1] &= static_cast<uint8_t>(0xFF << (8 - bits % 8));
        ghash_.Blocks(y, tail, 1);
    }

    // A 96-bit IV followed by 0^31 || 1; any other length through GHASH with its bit length.
    void DeriveJ0(const uint8_t* iv, uint64_t ivBits) {
        // For a 96-bit IV, J0 = IV || 0^31 || 1.
        std::memset(j0_, 0, 16);
        if (ivBits == 96) {
            std::memcpy(j0_, iv, 12);
            j0_[15] = 1;
            return;
        }
        // For any other IV length, J0 = GHASH(IV zero-padded, then a block of 64 zero bits and the
        // 64-bit IV bit length).
        Hash(j0_, iv, ivBits);
        uint8_t lengths[16] = {};
        Store64(lengths + 8, ivBits);
        ghash_.Blocks(j0_, lengths, 1);
    }

    AESKeySchedule ks_;
    GHASHKey ghash_;
    const GCMNIEngine* fused_ = nullptr;
    // j0_ supplies both the tag mask and the counter's upper 12 bytes; y_ is the running GHASH.
    uint8_t j0_[16] = {}, counter_[16] = {}, y_[16] = {};
    uint64_t aadBits_ = 0, textBits_ = 0;
};

// ---- Checks and the tag ----

int Check(std::initializer_list<const void*> pointers, uint32_t tagBits, uint64_t ivBits) {
    // Checks are made in order, so a null pointer is reported ahead of a bad tag or IV length.
    for (const void* p : pointers)
        if (p == nullptr) return kAESNullPointer;
    if (tagBits > kAESMaxTagBits) return kAESTagLength;
    return ivBits == 0 ? kAESTooShort : 0;  // a zero-length IV gives away the hash key
}

void WriteTag(GCMState& state, uint8_t* tag, uint32_t tagBits) {
    // The tag length is rounded down to whole bytes (100 becomes 96), matching the tagBits / 8
    // that TagMatches compares.
    uint8_t full[16];
    WipeOnExit wipeFull(full);
    state.Tag(full);
    TruncateBits(tagBits & ~7u, full, tag);
}

// Whether the tag matches is the one fact about the secrets that decryption acts on openly.
bool TagMatches(GCMState& state, const uint8_t* expected, size_t expectedLength, uint32_t tagBits) {
    uint8_t full[16];
    WipeOnExit wipeFull(full);
    state.Tag(full);
    // The caller's tag must supply at least tagBits / 8 bytes, and only that many are compared, in
    // constant time. The buffer paths pass 16 as the length.
    return expectedLength >= tagBits / 8 && Declassify(ConstantTimeEqual(full, expected, tagBits / 8));
}

const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// ---- Buffers and texts ----

int EncryptBytes(const uint8_t* plain, size_t length, const uint8_t* aad, uint64_t aadBits, uint8_t* cipher,
                 const uint8_t* key, uint32_t keyBits, const uint8_t* iv, uint64_t ivBits, uint8_t* tag,
                 uint32_t tagBits) {
    // Additional data must be hashed before the text, as GCMState requires.
    GCMState state;
    if (const int rc = state.Start(key, keyBits, iv, ivBits); rc != 0) return rc;
    state.HashAAD(aad, aadBits);
    state.Encrypt(plain, length, cipher);
    WriteTag(state, tag, tagBits);
    return 0;
}

// Decrypted and hashed in one pass, as the peers do; a plaintext whose tag does not check is wiped
// before the caller can see it.
int DecryptBytes(const uint8_t* cipher, size_t length, const uint8_t* aad, uint64_t aadBits, uint8_t* plain,
                 const uint8_t* key, uint32_t keyBits, const uint8_t* iv, uint64_t ivBits, const uint8_t* expectedTag,
                 uint32_t tagBits) {
    GCMState state;
    if (const int rc = state.Start(key, keyBits, iv, ivBits); rc != 0) return rc;
    state.HashAAD(aad, aadBits);
    state.Decrypt(cipher, length, plain);
    if (TagMatches(state, expectedTag, 16, tagBits)) return 0;
    // On a mismatch the written plaintext is wiped, so the caller gets only kGCMBadTag.
    SecureWipe(plain, length);
    return kGCMBadTag;
}

// The ciphertext completed with zero bytes to a multiple of 16.
int EncryptText(const char* plain, const char* aad, uint8_t* cipher, const uint8_t* key, uint32_t keyBits,
                const uint8_t* iv, uint64_t ivBits, uint8_t* tag, uint32_t tagBits) {
    // cipher must hold n rounded up to 16 bytes: n = 20 gets 12 trailing zero bytes, and n = 32
    // gets none.
    const size_t n = std::strlen(plain);
    const int rc = EncryptBytes(Bytes(plain), n, Bytes(aad), 8 * uint64_t{std::strlen(aad)}, cipher, key, keyBits, iv,
                                ivBits, tag, tagBits);
    if (rc == 0) std::memset(cipher + n, 0, (16 - n % 16) % 16);
    return rc;
}

int DecryptText(const uint8_t* cipher, size_t length, const char* aad, char* plain, const uint8_t* key,
                uint32_t keyBits, const uint8_t* iv, uint64_t ivBits, const uint8_t* expectedTag, uint32_t tagBits) {
    const int rc = DecryptBytes(cipher, length, Bytes(aad), 8 * uint64_t{std::strlen(aad)},
                                reinterpret_cast<uint8_t*>(plain), key, keyBits, iv, ivBits, expectedTag, tagBits);
    // plain must hold length + 1 bytes. When the tag fails, the buffer is wiped and no terminator
    // is written.
    if (rc == 0) plain[length] = 0;
    return rc;
}

// ---- Files ----

int HashAADFile(GCMState& state, CFile& aad, ChunkBuffer& chunk) {
    // An empty path leaves aad unopened, which counts as no additional data.
    if (!aad) return 0;
    // Each chunk is hashed as its own piece of additional data; ReadChunks may hand over an empty
    // last chunk, which adds nothing.
    const bool read = ReadChunks(aad, chunk, [&](const uint8_t* bytes, size_t n) {
        state.HashAAD(bytes, 8 * uint64_t{n});
        return true;
    });
    return read ? 0 : kAESFileFailed;
}

// Every chunk of in through `step` in place, then written to out.
template <class Step>
int StreamChunks(CFile& in, CFile& out, ChunkBuffer& chunk, Step step) {
    // Each chunk is transformed in place and then written; a failed write stops the loop and
    // counts as a file failure.
    const bool streamed = ReadChunks(in, chunk, [&](uint8_t* bytes, size_t n) {
        step(bytes, n);
        return out.WriteAll(bytes, n);
    });
    return streamed ? 0 : kAESFileFailed;
}

// An additional-data file, or none for an empty path.
CFile OpenAAD(const char* aadPath) { return CFile(*aadPath != 0 ? aadPath : nullptr, "rb"); }

// ivInFront: the IV (96 bits) is written as the first bytes of the ciphertext file.
int EncryptFile(const char* plainPath, const char* aadPath, const char* cipherPath, const uint8_t* key,
                uint32_t keyBits, const uint8_t* iv, uint64_t ivBits, bool ivInFront, const char* tagPath,
                uint32_t tagBits) {
    // Every file is opened before the key is expanded, so a bad path fails before any secret work
    // is done.
    CFile in(plainPath, "rb");
    if (!in) return kAESFileFailed;
    CFile aad = OpenAAD(aadPath);
    if (*aadPath != 0 && !aad) return kAESFileFailed;
    CFile out(cipherPath, "wb+");
    if (!out) return kAESFileFailed;
    CFile tagFile(tagPath, "wb+");
    if (!tagFile) return kAESFileFailed;
    GCMState state;
    if (const int rc = state.Start(key, keyBits, iv, ivBits); rc != 0) return rc;
    ChunkBuffer chunk(kAESFileChunk);
    if (chunk.p == nullptr) return kAESNoMemory;
    // The IV goes ahead of the ciphertext; callers set ivInFront only with a 96-bit IV of
    // kGCMRandomIVBytes.
    if (ivInFront && !out.WriteAll(iv, kGCMRandomIVBytes)) return kAESFileFailed;
    if (const int rc = HashAADFile(state, aad, chunk); rc != 0) return rc;
    const int rc = StreamChunks(in, out, chunk, [&](uint8_t* p, size_t n) { state.Encrypt(p, n, p); });
    if (rc != 0) return rc;
    uint8_t tag[16];
    WriteTag(state, tag, tagBits);
    // The && chain stops at the first failure. Each Close reports the last buffered write, so a
    // full disk shows up here.
    const bool written = tagFile.WriteAll(tag, tagBits / 8) && tagFile.Close() && out.Close();
    return written ? 0 : kAESFileFailed;
}

// iv null: the first 12 bytes of the ciphertext file are the IV.
int DecryptFile(const char* cipherPath, const char* aadPath, const char* plainPath, const uint8_t* key,
                uint32_t keyBits, const uint8_t* iv, uint64_t ivBits, const char* tagPath, uint32_t tagBits) {
    CFile in(cipherPath, "rb");
    if (!in) return kAESFileFailed;
    CFile aad = OpenAAD(aadPath);
    if (*aadPath != 0 && !aad) return kAESFileFailed;
    CFile tagFile(tagPath, "rb");
    if (!tagFile) return kAESFileFailed;
    // The plaintext goes to a fresh file beside plainPath, without syncing, and the fresh file is
    // removed on every return before Commit. A bad tag therefore never leaves plaintext under the
    // name.
    TempOutputFile out(plainPath, kCopyOutput);
    if (!out) return kAESFileFailed;
    const int64_t size = in.Size();
    if (size < 0) return kAESFileFailed;
    uint8_t front[kGCMRandomIVBytes];
    if (iv == nullptr) {
        // A file shorter than the 12-byte IV cannot hold one; otherwise the IV is read from the
        // front and used as 96 bits.
        if (size < kGCMRandomIVBytes) return kAESTooShort;
        if (in.ReadFull(front, sizeof front) != sizeof front) return kAESFileFailed;
        iv = front;
    }
    GCMState state;
    if (const int rc = state.Start(key, keyBits, iv, ivBits); rc != 0) return rc;
    ChunkBuffer chunk(kAESFileChunk);
    if (chunk.p == nullptr) return kAESNoMemory;
    if (const int rc = HashAADFile(state, aad, chunk); rc != 0) return rc;
    const int rc = StreamChunks(in, out.file(), chunk, [&](uint8_t* p, size_t n) { state.Decrypt(p, n, p); });
    if (rc != 0) return rc;
    uint8_t expected[16] = {};
    // Up to 16 tag bytes are read; a short tag file passes its shorter count on, and TagMatches
    // rejects it.
    const size_t got = tagFile.ReadFull(expected, sizeof expected);
    if (std::ferror(tagFile.get()) != 0) return kAESFileFailed;
    if (!TagMatches(state, expected, got, tagBits)) return kGCMBadTag;
    // The output takes its name only after the tag has matched.
    return out.Commit() ? 0 : kAESFileFailed;
}

}  // namespace

// Increments only the last four bytes, big-endian and modulo 2^32: ...00 00 FF FF becomes ...00 01
// 00 00, and FF FF FF FF becomes 00 00 00 00 with no carry into byte 11.
void Inc32(uint8_t block[16]) {
    for (int i = 15; i >= 12; --i)
        if (++block[i] != 0) return;
}

// ---- Buffers ----

int AESGCMEncryptBuffer(const uint8_t* plain, uint32_t length, const uint8_t* aad, uint32_t aadBits, uint8_t* cipher,
                        const uint8_t* key, uint32_t keyBits, const uint8_t* iv, uint32_t ivBits, uint8_t* tag,
                        uint32_t tagBits) {
    // The exported buffer calls take 32-bit lengths, which widen into the size_t and 64-bit paths
    // below.
    if (const int rc = Check({plain, aad, cipher, key, iv, tag}, tagBits, ivBits); rc != 0) return rc;
    return EncryptBytes(plain, length, aad, aadBits, cipher, key, keyBits, iv, ivBits, tag, tagBits);
}

// out holds the 12 random IV bytes followed by the ciphertext, so it needs 12 + length bytes.
int AESGCMEncryptBufferRandomIV(const uint8_t* plain, uint32_t length, const uint8_t* aad, uint32_t aadBits,
                                uint8_t* out, const uint8_t* key, uint32_t keyBits, uint8_t* tag, uint32_t tagBits) {
    if (const int rc = Check({plain, aad, out, key, tag}, tagBits, 96); rc != 0) return rc;
    if (const int rc = RandomBytes(kGCMRandomIVBytes, out); rc != 0) return rc;
    return EncryptBytes(plain, length, aad, aadBits, out + kGCMRandomIVBytes, key, keyBits, out, 96, tag, tagBits);
}

int AESGCMDecryptBuffer(const uint8_t* cipher, uint32_t length, const uint8_t* aad, uint32_t aadBits, uint8_t* plain,
                        const uint8_t* key, uint32_t keyBits, const uint8_t* iv, uint32_t ivBits,
                        const uint8_t* expectedTag, uint32_t tagBits) {
    if (const int rc = Check({cipher, aad, plain, key, iv, expectedTag}, tagBits, ivBits); rc != 0) return rc;
    return DecryptBytes(cipher, length, aad, aadBits, plain, key, keyBits, iv, ivBits, expectedTag, tagBits);
}

// The first 12 bytes of in are the IV; the ciphertext and its length follow them.
int AESGCMDecryptBufferIVInFront(const uint8_t* in, uint32_t inLength, const uint8_t* aad, uint32_t aadBits,
                                 uint8_t* plain, const uint8_t* key, uint32_t keyBits, const uint8_t* expectedTag,
                                 uint32_t tagBits) {
    if (const int rc = Check({in, aad, plain, key, expectedTag}, tagBits, 96); rc != 0) return rc;
    if (inLength < kGCMRandomIVBytes) return kAESTooShort;
    return DecryptBytes(in + kGCMRandomIVBytes, inLength - kGCMRandomIVBytes, aad, aadBits, plain, key, keyBits, in, 96,
                        expectedTag, tagBits);
}

// ---- Texts ----

int AESGCMEncryptString(const char* plain, const char* aad, uint8_t* cipher, const uint8_t* key, uint32_t keyBits,
                        const uint8_t* iv, uint32_t ivBits, uint8_t* tag, uint32_t tagBits) {
    if (const int rc = Check({plain, aad, cipher, key, iv, tag}, tagBits, ivBits); rc != 0) return rc;
    return EncryptText(plain, aad, cipher, key, keyBits, iv, ivBits, tag, tagBits);
}

// out receives the IV and then the zero-completed ciphertext.
int AESGCMEncryptStringRandomIV(const char* plain, const char* aad, uint8_t* out, const uint8_t* key, uint32_t keyBits,
                                uint8_t* tag, uint32_t tagBits) {
    if (const int rc = Check({plain, aad, out, key, tag}, tagBits, 96); rc != 0) return rc;
    if (const int rc = RandomBytes(kGCMRandomIVBytes, out); rc != 0) return rc;
    return EncryptText(plain, aad, out + kGCMRandomIVBytes, key, keyBits, out, 96, tag, tagBits);
}

int AESGCMDecryptString(const uint8_t* cipher, uint32_t length, const char* aad, char* plain, const uint8_t* key,
                        uint32_t keyBits, const uint8_t* iv, uint32_t ivBits, const uint8_t* expectedTag,
                        uint32_t tagBits) {
    if (const int rc = Check({cipher, aad, plain, key, iv, expectedTag}, tagBits, ivBits); rc != 0) return rc;
    return DecryptText(cipher, length, aad, plain, key, keyBits, iv, ivBits, expectedTag, tagBits);
}

// The string form of the IV-in-front split, terminating plain on success.
int AESGCMDecryptStringIVInFront(const uint8_t* in, uint32_t inLength, const char* aad, char* plain, const uint8_t* key,
                                 uint32_t keyBits, const uint8_t* expectedTag, uint32_t tagBits) {
    if (const int rc = Check({in, aad, plain, key, expectedTag}, tagBits, 96); rc != 0) return rc;
    if (inLength < kGCMRandomIVBytes) return kAESTooShort;
    return DecryptText(in + kGCMRandomIVBytes, inLength - kGCMRandomIVBytes, aad, plain, key, keyBits, in, 96,
                       expectedTag, tagBits);
}

// ---- Files ----

int AESGCMEncryptFile(const char* plainPath, const char* aadPath, const char* cipherPath, const uint8_t* key,
                      uint32_t keyBits, const uint8_t* iv, uint32_t ivBits, const char* tagPath, uint32_t tagBits) {
    if (const int rc = Check({plainPath, aadPath, cipherPath, key, iv, tagPath}, tagBits, ivBits); rc != 0) return rc;
    return EncryptFile(plainPath, aadPath, cipherPath, key, keyBits, iv, ivBits, false, tagPath, tagBits);
}

// The IV is generated here and written at the front of the ciphertext file.
int AESGCMEncryptFileRandomIV(const char* plainPath, const char* aadPath, const char* cipherPath, const uint8_t* key,
                              uint32_t keyBits, const char* tagPath, uint32_t tagBits) {
    if (const int rc = Check({plainPath, aadPath, cipherPath, key, tagPath}, tagBits, 96); rc != 0) return rc;
    uint8_t iv[kGCMRandomIVBytes];
    if (const int rc = RandomBytes(kGCMRandomIVBytes, iv); rc != 0) return rc;
    return EncryptFile(plainPath, aadPath, cipherPath, key, keyBits, iv, 96, true, tagPath, tagBits);
}

int AESGCMDecryptFile(const char* cipherPath, const char* aadPath, const char* plainPath, const uint8_t* key,
                      uint32_t keyBits, const uint8_t* iv, uint32_t ivBits, const char* tagPath, uint32_t tagBits) {
    if (const int rc = Check({cipherPath, aadPath, plainPath, key, iv, tagPath}, tagBits, ivBits); rc != 0) return rc;
    return DecryptFile(cipherPath, aadPath, plainPath, key, keyBits, iv, ivBits, tagPath, tagBits);
}

int AESGCMDecryptFileIVInFront(const char* cipherPath, const char* aadPath, const char* plainPath, const uint8_t* key,
                               uint32_t keyBits, const char* tagPath, uint32_t tagBits) {
    if (const int rc = Check({cipherPath, aadPath, plainPath, key, tagPath}, tagBits, 96); rc != 0) return rc;
    // A null iv tells DecryptFile to read the 96-bit IV from the front of the file.
    return DecryptFile(cipherPath, aadPath, plainPath, key, keyBits, nullptr, 96, tagPath, tagBits);
}

}  // namespace juv
