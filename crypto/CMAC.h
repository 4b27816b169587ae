// AES-CMAC (NIST SP 800-38B) over a buffer, a zero-terminated text or a whole file, with the tag cut
// to a number of bits, and the matching verifications. ECIES tags its ciphertext with the buffer form.
#pragma once

#include <cstdint>

namespace juv {

constexpr uint32_t kAESMaxTagBits = 128;

constexpr int kAESTagLength = -204;    // a tag length above 128 bits
constexpr int kAESMacMismatch = -205;  // the recomputed CMAC tag differs from the expected one

// Tags of t bits (0 to 128): t / 8 whole bytes and, when t is not a multiple of 8, one more byte
// holding the next t mod 8 bits at its top and zeros below. The tag area holds (t + 7) / 8 bytes.
// Codes: 0; -201 a null pointer; -204 t above 128; -203 the file does not open or fails to read;
// -206 key bits not 128, 192 or 256; -202 the file chunk buffer not obtained.
int AESCMAC(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyBits, uint8_t* tag, uint32_t tagBits);
// The text's bytes without its terminating zero.
int AESCMACString(const char* text, const uint8_t* key, uint32_t keyBits, uint8_t* tag, uint32_t tagBits);
int AESCMACFile(const char* path, const uint8_t* key, uint32_t keyBits, uint8_t* tag, uint32_t tagBits);

// 0 when the leading tagBits bits of the recomputed tag equal those of the expected one (a partial
// last byte compared on its leading bits only), -205 when they differ, else the codes above. The
// comparison takes the same time wherever the tags differ.
int AESCMACVerify(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyBits,
                  const uint8_t* expectedTag, uint32_t tagBits);
int AESCMACVerifyString(const char* text, const uint8_t* key, uint32_t keyBits, const uint8_t* expectedTag,
                        uint32_t tagBits);
int AESCMACVerifyFile(const char* path, const uint8_t* key, uint32_t keyBits, const uint8_t* expectedTag,
                      uint32_t tagBits);

// The subkeys K1 and K2 of a key of nk words (4, 6, 8): 0, -201, or -206 for another nk.
int CMACSubkeys(const uint8_t* key, uint32_t nk, uint8_t k1[16], uint8_t k2[16]);

// The leftmost t bits of a 16-byte block into (t + 7) / 8 bytes, as tags are written: 0, -201, or
// -204 for t above 128.
int TruncateBits(uint32_t t, const uint8_t source[16], uint8_t* destination);

}  // namespace juv
