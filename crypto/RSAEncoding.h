// The system's own OAEP-style and PSS-style encodings over SHA-256. They follow the structure of
// PKCS #1 but are a format of their own, binding byte for byte between installations: octet strings
// are laid out from the least significant end of the number (byte i has weight 256^i), the mask
// generation runs its digests downward from the top, and the PSS hash input is salt then SHA-256(M).
//
// OAEP, k bytes, dbLen = k - 33:  maskedDB (0 .. dbLen-1) | maskedSeed (32 bytes) | 0x00
//   DB = M | 0x01 | zeros | SHA-256(label) (the last 32 bytes)
// PSS, emLen bytes:  0xBC | H (32 bytes) | maskedDB (emLen - 33 bytes, bits from emBits up cleared)
//   DB = salt (32 bytes) | 0x01 | zeros;  H = SHA-256(salt | SHA-256(M))
// Seeds and salts are 256 random bits with the top bit set (byte 31 at least 0x80).
#pragma once

#include <cstdint>

namespace juv {

// mask (L bytes, L >= 32): byte L - 1 is zero; below it the digests SHA-256(c mod 256, c / 256 mod 256,
// s) for c = 0, 1, ... fill 32 bytes each downward, digest c at L - 33 - 32c .. L - 2 - 32c.
void MaskGeneration(const uint8_t* s, uint32_t sLen, uint32_t L, uint8_t* mask);

// em (k bytes) = the OAEP encoding of m. -311 when mLen > k - 66; -302, -12.
int OAEPEncode(const uint8_t* m, uint32_t mLen, const char* label, uint32_t k, uint8_t* em);

// Checks em (k bytes) in constant time; only a valid message of at most capacity bytes is copied to
// m, its length to *mLen. -314 for every fault, a label over 32 characters and a message over
// capacity included.
int OAEPDecode(const uint8_t* em, uint32_t k, const char* label, uint8_t* m, uint32_t capacity, uint32_t* mLen);

// em (ceil(emBits / 8) bytes) = the PSS encoding of m. -311 when mLen exceeds that length; -315 when it
// is below 66; -302, -12.
int PSSEncode(const uint8_t* m, uint32_t mLen, uint32_t emBits, uint8_t* em);

// 0 when em (ceil(emBits / 8) bytes) encodes m; -316 for any fault (a message longer than em included).
int PSSVerify(const uint8_t* m, uint32_t mLen, const uint8_t* em, uint32_t emBits);

}  // namespace juv
