// AES-GCM (NIST SP 800-38D) over a buffer, a zero-terminated text or a file, with an IV of the
// caller's or a fresh random 96-bit one written in front of the ciphertext. The tag is returned apart.
//
// Common rules:
// - Key bits 128, 192 or 256; IV and additional-data lengths in bits (a partial last byte counts by
//   its leading bits); tags of 0 to 128 bits, written and compared as their first tagBits / 8 bytes.
// - Decryption releases no plaintext unless the tag checks: the buffer and text forms decrypt and
//   hash in one pass and wipe the output (zero bytes over the plaintext's length, so an in-place
//   ciphertext is gone too) before they report a wrong tag; the file forms write to a fresh file
//   beside the output (created exclusively, mode 0600) and rename it over the output only then.
// - Checks in order: null pointers (-201), the tag length (-204), an IV of zero bits or a buffer
//   shorter than its leading IV (-212), the random IV (-12), the files (-203, then -212 for a file
//   shorter than its leading IV), the key bits (-206), the file chunk buffer (-202); decryption
//   ends with -200 when the tag differs (or the tag file holds fewer than tagBits / 8 bytes).
#pragma once

#include <cstdint>

namespace juv {

constexpr uint32_t kGCMRandomIVBytes = 12;

constexpr int kGCMBadTag = -200;

// Buffers: the ciphertext or plaintext has the input's length (12 more in front for the random IV).
int AESGCMEncryptBuffer(const uint8_t* plain, uint32_t length, const uint8_t* aad, uint32_t aadBits, uint8_t* cipher,
                        const uint8_t* key, uint32_t keyBits, const uint8_t* iv, uint32_t ivBits, uint8_t* tag,
                        uint32_t tagBits);
int AESGCMEncryptBufferRandomIV(const uint8_t* plain, uint32_t length, const uint8_t* aad, uint32_t aadBits,
                                uint8_t* out, const uint8_t* key, uint32_t keyBits, uint8_t* tag, uint32_t tagBits);
int AESGCMDecryptBuffer(const uint8_t* cipher, uint32_t length, const uint8_t* aad, uint32_t aadBits, uint8_t* plain,
                        const uint8_t* key, uint32_t keyBits, const uint8_t* iv, uint32_t ivBits,
                        const uint8_t* expectedTag, uint32_t tagBits);
int AESGCMDecryptBufferIVInFront(const uint8_t* in, uint32_t inLength, const uint8_t* aad, uint32_t aadBits,
                                 uint8_t* plain, const uint8_t* key, uint32_t keyBits, const uint8_t* expectedTag,
                                 uint32_t tagBits);

// Texts: the additional data is a text too. Encryption writes the ciphertext completed with zero
// bytes to a multiple of 16 (the area holds the text length rounded up to 16, and 12 more with the
// random IV); decryption takes the ciphertext's true length and writes the plaintext and a zero.
int AESGCMEncryptString(const char* plain, const char* aad, uint8_t* cipher, const uint8_t* key, uint32_t keyBits,
                        const uint8_t* iv, uint32_t ivBits, uint8_t* tag, uint32_t tagBits);
int AESGCMEncryptStringRandomIV(const char* plain, const char* aad, uint8_t* out, const uint8_t* key, uint32_t keyBits,
                                uint8_t* tag, uint32_t tagBits);
int AESGCMDecryptString(const uint8_t* cipher, uint32_t length, const char* aad, char* plain, const uint8_t* key,
                        uint32_t keyBits, const uint8_t* iv, uint32_t ivBits, const uint8_t* expectedTag,
                        uint32_t tagBits);
int AESGCMDecryptStringIVInFront(const uint8_t* in, uint32_t inLength, const char* aad, char* plain, const uint8_t* key,
                                 uint32_t keyBits, const uint8_t* expectedTag, uint32_t tagBits);

// Files of any size: the additional data is the content of aadPath, or none when it is an empty
// text. Encryption creates or truncates the ciphertext and tag files; the tag file holds the
// tagBits / 8 tag bytes. Decryption reads the expected tag from the tag file.
int AESGCMEncryptFile(const char* plainPath, const char* aadPath, const char* cipherPath, const uint8_t* key,
                      uint32_t keyBits, const uint8_t* iv, uint32_t ivBits, const char* tagPath, uint32_t tagBits);
int AESGCMEncryptFileRandomIV(const char* plainPath, const char* aadPath, const char* cipherPath, const uint8_t* key,
                              uint32_t keyBits, const char* tagPath, uint32_t tagBits);
int AESGCMDecryptFile(const char* cipherPath, const char* aadPath, const char* plainPath, const uint8_t* key,
                      uint32_t keyBits, const uint8_t* iv, uint32_t ivBits, const char* tagPath, uint32_t tagBits);
int AESGCMDecryptFileIVInFront(const char* cipherPath, const char* aadPath, const char* plainPath, const uint8_t* key,
                               uint32_t keyBits, const char* tagPath, uint32_t tagBits);

// inc32: the last four bytes as a big-endian counter modulo 2^32; bytes 0 .. 11 untouched.
void Inc32(uint8_t block[16]);

}  // namespace juv
