// ECIES on the library's two Edwards curves: a fresh ephemeral key and the recipient's public key give
// a shared point, whose encoding is hashed into an AES key and a CMAC key; the message is encrypted
// with AES-ECB and PKCS#7 padding and tagged with a 128-bit AES-CMAC.
//   ECIES 255-19  (Ed25519):  K = SHA-256(shared),  AES-128 key K[0..15],  CMAC-128 key K[16..31]
//   ECIES 511-187 (Ed511187): K = SHA3-512(shared), AES-256 key K[0..31],  CMAC-256 key K[32..63]
// Blob: ephemeral public key (32 / 64 bytes) | ciphertext, (m & ~15) + 16 bytes | tag, 16 bytes.
// Keys, seeds and the shared point are in the curves' word order (crypto/Ed25519.h); the private key is
// the random seed of the signature schemes. Every derived key is wiped once used.
// A key or ephemeral key that is not a point of prime order is refused before any secret multiplies
// it, so neither a small-order point nor a torsion part can pin or leak the shared point.
#pragma once

#include <cstdint>

namespace juv {

constexpr int kECIES25519ShortBlob = -700;  // fewer than 64 bytes
constexpr int kECIES25519NullPointer = -701;
constexpr int kECIES25519NoMemory = -702;  // also a blob or file too long for 32-bit lengths
constexpr int kECIES25519OutputTooSmall = -705;
constexpr int kECIES25519BadPoint = -704;  // a key that is not a point of prime order

constexpr int kECIES511187ShortBlob = -800;  // fewer than 96 bytes
constexpr int kECIES511187NullPointer = -801;
constexpr int kECIES511187NoMemory = -802;
constexpr int kECIES511187OutputTooSmall = -805;
constexpr int kECIES511187BadPoint = -804;

// Blob length less plaintext length ranges over overhead + 1 .. overhead + 16.
constexpr uint32_t kECIES25519Overhead = 48;
constexpr uint32_t kECIES511187Overhead = 80;

// The blob length for a plaintext of m bytes.
constexpr uint32_t ECIES25519BlobLength(uint32_t m) { return (m & ~15u) + 16 + kECIES25519Overhead; }
constexpr uint32_t ECIES511187BlobLength(uint32_t m) { return (m & ~15u) + 16 + kECIES511187Overhead; }

// A random seed and its public key, as the signature schemes make them.
int ECIES25519_GenerateEphemeralKey(uint8_t* publicKey, uint8_t* privateKey);
int ECIES511187_GenerateEphemeralKey(uint8_t* publicKey, uint8_t* privateKey);

// out receives the blob (ECIES...BlobLength(length) bytes) and *outLength its length.
// 0; -701 / -801 a null pointer; -702 / -802 a plaintext too long for a 32-bit blob length;
// -704 / -804 a recipient key of small or mixed order; -12; the decoding codes of the curve.
int ECIES25519_Encrypt(const uint8_t* plaintext, uint32_t length, const uint8_t* publicKey, uint8_t* out,
                       uint32_t* outLength);
int ECIES511187_Encrypt(const uint8_t* plaintext, uint32_t length, const uint8_t* publicKey, uint8_t* out,
                        uint32_t* outLength);
// The bytes of a zero-terminated text, without the zero.
int ECIES25519_EncryptAlt(const char* text, const uint8_t* publicKey, uint8_t* out, uint32_t* outLength);
int ECIES511187_EncryptAlt(const char* text, const uint8_t* publicKey, uint8_t* out, uint32_t* outLength);

// The tag is checked before anything is decrypted; only a plaintext of at most capacity bytes is
// written to out, and its length to *outLength.
// 0; -701 / -801; -700 / -800 a blob shorter than the overhead and one block; -207 a ciphertext that
// is not whole blocks; -704 / -804 an ephemeral key of small or mixed order; the curve's decoding
// codes; -205 a wrong tag; -208 a pad count above 16; -705 / -805 a plaintext longer than capacity;
// -702 / -802 no memory for the plaintext.
int ECIES25519_Decrypt(const uint8_t* blob, uint32_t length, const uint8_t* privateKey, uint8_t* out, uint32_t capacity,
                       uint32_t* outLength);
int ECIES511187_Decrypt(const uint8_t* blob, uint32_t length, const uint8_t* privateKey, uint8_t* out,
                        uint32_t capacity, uint32_t* outLength);
// The same without the plaintext length.
int ECIES25519_DecryptAlt(const uint8_t* blob, uint32_t length, const uint8_t* privateKey, uint8_t* out,
                          uint32_t capacity);
int ECIES511187_DecryptAlt(const uint8_t* blob, uint32_t length, const uint8_t* privateKey, uint8_t* out,
                           uint32_t capacity);

// A whole file into a blob file ("wb+"): the codes above, -203 when a file fails to open, read or
// be written, -702 / -802 when the file does not fit in memory or in a 32-bit length.
int ECIES25519_EncryptFile(const char* inPath, const uint8_t* publicKey, const char* outPath);
int ECIES511187_EncryptFile(const char* inPath, const uint8_t* publicKey, const char* outPath);
// A blob file back into its plaintext; the output file (0600) appears only once complete, and a
// blob that fails any check leaves whatever had that name alone.
int ECIES25519_DecryptFile(const char* inPath, const uint8_t* privateKey, const char* outPath);
int ECIES511187_DecryptFile(const char* inPath, const uint8_t* privateKey, const char* outPath);

}  // namespace juv
