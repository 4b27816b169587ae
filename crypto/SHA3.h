// SHA-3 and SHAKE (FIPS 202) over buffers and files, and HMAC over SHA-3 and over SHAKE.
// Plain functions over caller-owned buffers; they return 0 or a negative code and never throw.
// The "version" of the extendable-output entries is the capacity: 256 selects SHAKE128, 512 SHAKE256.
#pragma once

#include <cstdint>

namespace juv {

constexpr int kSHA3NullPointer = -1001;
constexpr int kSHA3OutOfMemory = -1002;
constexpr int kSHA3FileError = -1003;
constexpr int kSHA3BadOutputSize = -1004;
constexpr int kSHA3BadVersion = -1005;
constexpr int kSHA3BadRate = -1006;
constexpr int kSHA3TagMismatch = -1007;

// Domain suffixes appended before the final padding bit.
constexpr uint8_t kSHA3Suffix = 0x06;
constexpr uint8_t kSHAKESuffix = 0x1F;

// The four SHA-3 digest sizes in bits.
constexpr bool IsSHA3Size(uint32_t bits) { return bits == 224 || bits == 256 || bits == 384 || bits == 512; }

// The extendable-output entries name their function by its capacity in bits.
constexpr bool IsXofVersion(uint32_t version) { return version == 256 || version == 512; }
constexpr uint32_t XofRateBytes(uint32_t version) { return (1600 - version) / 8; }

void SHA3_224(const uint8_t* data, uint32_t length, uint8_t* out);  // 28 bytes
void SHA3_256(const uint8_t* data, uint32_t length, uint8_t* out);  // 32 bytes
void SHA3_384(const uint8_t* data, uint32_t length, uint8_t* out);  // 48 bytes
void SHA3_512(const uint8_t* data, uint32_t length, uint8_t* out);  // 64 bytes
void SHAKE128(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outLength);
void SHAKE256(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outLength);

// SHA-3 of bits 224, 256, 384 or 512: 0, or -1004 for another size.
int SHA3Hash(const uint8_t* data, uint32_t length, uint32_t bits, uint8_t* out);

// outBits / 8 bytes (rounded down) of SHAKE128 (version 256) or SHAKE256 (version 512): 0, or -1005.
int SHA3XOF(const uint8_t* data, uint32_t length, uint32_t outBits, uint32_t version, uint8_t* out);

// SHA-3 of a whole file of any size: 0; -1001 null path or out; -1004 bad size; -1003 the file cannot be
// opened or read; -1002 no memory for the read buffer.
int SHA3HashFile(const char* path, uint32_t bits, uint8_t* out);

// SHAKE of a whole file with the given capacity in bits: 0; -1001; -1006 when 1600 - capacity is not a
// positive multiple of 8; -1003; -1002.
int SHAKEHashFile(const char* path, uint32_t outBits, uint32_t capacity, uint8_t* out);

// HMAC (RFC 2104) over SHA-3 of bits, the block being the rate: bits / 8 bytes. 0, or -1004.
int HMACSHA3(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength, uint32_t bits,
             uint8_t* out);
// 0 when expected holds the bits / 8 bytes of the tag (compared in constant time), else -1007 or the
// code of HMACSHA3.
int HMACSHA3Verify(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength,
                   uint32_t bits, const uint8_t* expected);

// HMAC over SHAKE with a 168-byte block for both versions: outBits / 8 bytes. 0; -1005 for another
// version; -1004 when a key longer than the block would be reduced to more than 168 bytes (outBits > 1344).
int HMACSHAKE(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength, uint32_t outBits,
              uint32_t version, uint8_t* out);
// 0 when expected holds the outBits / 8 bytes of the tag (constant time), else -1007, -1002 or the code
// of HMACSHAKE.
int HMACSHAKEVerify(const uint8_t* message, uint32_t messageLength, const uint8_t* key, uint32_t keyLength,
                    uint32_t outBits, uint32_t version, const uint8_t* expected);

}  // namespace juv
