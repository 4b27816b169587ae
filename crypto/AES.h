// AES (FIPS-197) with ECB, CBC, OFB and CTR over blocks, buffers and files.
// Buffers and files share one format: [16-byte IV when it travels in front] + the mode over the
// PKCS#7-padded content. It is the outer form of the accounts file, the key files and the container.
#pragma once

#include <cstddef>
#include <cstdint>

namespace juv {

constexpr uint32_t kAESBlockSize = 16;
// Files pass through two heap buffers of this size, whatever their length.
constexpr uint32_t kAESFileChunk = 16000000;
// Room for the largest expanded key: 60 words of 4 bytes (AES-256).
constexpr size_t kAESExpandedKeyBytes = 240;

constexpr uint32_t kAESModeECB = 0;
constexpr uint32_t kAESModeCBC = 1;
constexpr uint32_t kAESModeOFB = 2;
constexpr uint32_t kAESModeCTR = 3;

constexpr int kAESNullPointer = -201;
constexpr int kAESNoMemory = -202;
constexpr int kAESFileFailed = -203;
constexpr int kAESKeySize = -206;
constexpr int kAESCipherLength = -207;  // decryption input not a whole number of blocks
constexpr int kAESBadPadding = -208;
constexpr int kAESBadMode = -209;
constexpr int kAESBlockLength = -210;  // a block run not a whole number of blocks
constexpr int kAESPlainLength = -211;  // no padding and a length not a whole number of blocks
constexpr int kAESTooShort = -212;     // no block after the IV, or no whole IV

// Nk (4, 6, 8) for a key of 128, 192 or 256 bits; -206 for any other count.
int AESKeyBitsToNk(uint32_t keyBits);

// Block level. The expanded key is 16 * (Nk + 7) bytes: round key j at bytes 16j .. 16j + 15,
// in block byte order. It serves both directions.
int AESKeyExpansion(const uint8_t* key, uint8_t* expandedKey, uint32_t nk);
int AESEncryptBlock(const uint8_t in[16], uint8_t out[16], const uint8_t* expandedKey, uint32_t nk);
int AESDecryptBlock(const uint8_t in[16], uint8_t out[16], const uint8_t* expandedKey, uint32_t nk);

// One block in a mode; the chaining register (CBC: last cipher block, OFB: last cipher output,
// CTR: counter) is updated. -209 for a mode outside 0..3.
int AESEncryptBlockInMode(const uint8_t in[16], uint8_t out[16], const uint8_t* expandedKey, uint32_t nk,
                          uint8_t reg[16], uint32_t mode);
int AESDecryptBlockInMode(const uint8_t in[16], uint8_t out[16], const uint8_t* expandedKey, uint32_t nk,
                          uint8_t reg[16], uint32_t mode);

// Every block of in through the mode, the register carrying over; in and out may be the same memory.
// -210 when length is not a multiple of 16, -209 for a bad mode.
int AESEncryptBlocks(const uint8_t* in, uint32_t length, uint8_t* out, const uint8_t* expandedKey, uint32_t nk,
                     uint8_t reg[16], uint32_t mode);
int AESDecryptBlocks(const uint8_t* in, uint32_t length, uint8_t* out, const uint8_t* expandedKey, uint32_t nk,
                     uint8_t reg[16], uint32_t mode);

// out = a XOR b; out may be a or b.
void XorBlock(const uint8_t a[16], const uint8_t b[16], uint8_t out[16]);
// Adds 1 to the block as one 128-bit big-endian number; all 0xFF wraps to all zero.
void IncrementCounter(uint8_t block[16]);
// Bytes r .. 15 become 16 - r; r of 16 or more leaves the block alone.
void PadBlockPKCS7(uint8_t block[16], uint32_t r);

// Buffers. Flags: nonzero means yes. The caller provides the output:
//   encryption: (padding ? (length & ~15) + 16 : length), + 16 when a random IV is written in front
//               (never in ECB);
//   decryption: length, less 16 when the IV is in front.
// Encryption: 0, -211, -201, -12, -206, -209.
int AESEncryptBuffer(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength, const uint8_t* key,
                     uint32_t keyBits, uint8_t randomIV, const uint8_t* iv, uint8_t padding, uint32_t mode);
int AESEncryptString(const char* text, uint8_t* out, uint32_t* outLength, const uint8_t* key, uint32_t keyBits,
                     uint8_t randomIV, const uint8_t* iv, uint8_t padding, uint32_t mode);
// Decryption: 0, -207, -201, -212, -206, -209, -208. Only the last byte of the padding is examined
// (0 keeps the whole last block): that is the format the system's files were written in.
int AESDecryptBuffer(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength, const uint8_t* key,
                     uint32_t keyBits, uint8_t ivInFront, const uint8_t* iv, uint8_t padding, uint32_t mode);
int AESDecryptBufferNoLength(const uint8_t* in, uint32_t length, uint8_t* out, const uint8_t* key, uint32_t keyBits,
                             uint8_t ivInFront, const uint8_t* iv, uint8_t padding, uint32_t mode);

// Files, any size, in chunks of kAESFileChunk. With padding the final block is chained as in CBC
// whatever the mode (the stored format).
// Encryption: the ciphertext replaces the output (mode 0600) only once it is whole; a failure leaves
// whatever had the name. 0, -201, -203, -211, -12, -206, -202, -209.
int AESEncryptFile(const char* inPath, const char* outPath, const uint8_t* key, uint32_t keyBits, uint8_t randomIV,
                   const uint8_t* iv, uint8_t padding, uint32_t mode);
// Decryption: the plaintext replaces the output (mode 0600) only once it is whole and its padding
// checked; a failure leaves whatever had the name. 0, -201, -206, -203, -211, -212, -202, -210, -209,
// -208.
int AESDecryptFile(const char* inPath, const char* outPath, const uint8_t* key, uint32_t keyBits, uint8_t ivInFront,
                   const uint8_t* iv, uint8_t padding, uint32_t mode);

// A key expanded for the length of one call and wiped when it ends; for the modes built on the
// block cipher (CMAC, GCM) as much as for the functions above.
class AESKeySchedule {
public:
    AESKeySchedule() = default;
    ~AESKeySchedule();
    AESKeySchedule(const AESKeySchedule&) = delete;
    AESKeySchedule& operator=(const AESKeySchedule&) = delete;

    // 0, or -206 for a bit count other than 128, 192 or 256.
    int Expand(const uint8_t* key, uint32_t keyBits);
    const uint8_t* words() const { return words_; }
    uint32_t nk() const { return nk_; }

private:
    uint8_t words_[kAESExpandedKeyBytes] = {};
    uint32_t nk_ = 0;
};

}  // namespace juv
