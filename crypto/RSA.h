// RSA with the system's own OAEP-style encryption and PSS-style signatures over SHA-256 (see
// crypto/RSAEncoding.h for the layouts), and complete key-pair generation with provable primes
// (crypto/RSAPrimes.h). Every number is a byte array, least significant byte first: the modulus n,
// the private exponent d, a ciphertext and a signature take bits / 8 bytes, the public exponent e
// always 32. Plain functions that return 0 or a negative code.
#pragma once

#include <cstdint>

namespace juv {

struct BigInt;
class RSAPrivateKey;

constexpr int kRSABadSize = -300;
constexpr int kRSANullPointer = -301;
constexpr int kRSAAllocFailed = -302;
constexpr int kRSABadExponent = -304;
constexpr int kRSAMessageTooLong = -311;
constexpr int kRSADecryptFailed = -314;
constexpr int kRSAEncodeFailed = -315;
constexpr int kRSABadSignature = -316;

constexpr uint32_t kRSAExponentBytes = 32;
constexpr uint32_t kRSAMaxBytes = 512;

// bits / 8 for 1024, 2048, 3072 and 4096 bits; 0 for any other size.
uint32_t RSAModulusBytes(uint32_t bits);

// c (bits / 8 bytes) = the OAEP encoding of m under the zero-terminated label, raised to e mod n.
// -301 for a null pointer; -300 for another size; -311 when mLen > bits / 8 - 66.
int RSAEncryptOAEP(const uint8_t* m, uint32_t mLen, const char* label, uint8_t* c, const uint8_t* n, const uint8_t* e,
                   uint32_t bits);

// Decrypts c and checks its encoding in constant time. Only a valid message that fits in capacity
// bytes is written to m, and its length to *mLen; every fault of the ciphertext, and a message longer
// than capacity, gives the one code -314. The private operation (crypto/RSAPrivateKey.h) recovers the
// factors from n, e and d, so e must be the key's public exponent (-304 when it is even); numbers that
// do not make a key, and a result that fails its check, give -314 as well. -301 for a null pointer,
// -300 for another size.
int RSADecryptOAEP(const uint8_t* c, const char* label, uint8_t* m, uint32_t capacity, uint32_t* mLen, const uint8_t* n,
                   const uint8_t* e, const uint8_t* d, uint32_t bits);

// s (bits / 8 bytes) = the PSS encoding of m raised to d mod n, as above. -301, -300, -304; -311 when
// mLen > bits / 8 or when the encoding exceeds n (only for a modulus far below its nominal size: the
// encoding's top byte is zero); -316 for numbers that do not make a key or a result that fails its
// check (nothing is written then).
int RSASignPSS(const uint8_t* m, uint32_t mLen, uint8_t* s, const uint8_t* n, const uint8_t* e, const uint8_t* d,
               uint32_t bits);

// The same two with the prepared key kept in key between calls: prepared from n, e and d on the first
// call and reused after it, so the caller passes the same key bytes each time (or clears key).
int RSADecryptOAEPWith(RSAPrivateKey& key, const uint8_t* c, const char* label, uint8_t* m, uint32_t capacity,
                       uint32_t* mLen, const uint8_t* n, const uint8_t* e, const uint8_t* d, uint32_t bits);
int RSASignPSSWith(RSAPrivateKey& key, const uint8_t* m, uint32_t mLen, uint8_t* s, const uint8_t* n, const uint8_t* e,
                   const uint8_t* d, uint32_t bits);

// 0 when s is a valid signature of m; -301, -300; -311 when s as a number exceeds n; -316 for any
// other fault (a message longer than bits / 8 bytes included).
int RSAVerifyPSS(const uint8_t* m, uint32_t mLen, const uint8_t* s, const uint8_t* n, const uint8_t* e, uint32_t bits);

// A new key pair of exactly `bits` bits: n (bits / 8 bytes), e (32 bytes), d = e^-1 mod (p-1)(q-1)
// (bits / 8 bytes). -301 for a null output, -300 for another size, -10 when e divides p - 1 or q - 1,
// and the codes of the random source and the arithmetic.
int RSAGenerateKeyPair(uint32_t bits, uint8_t* n, uint8_t* e, uint8_t* d);
int RSAGenerateKeys(uint32_t bits, uint8_t* n, uint8_t* e, uint8_t* d);

// Builds two provable primes of k bits into a and b (one on this thread and one on a worker, or both
// here); 0 or the first failing code.
using RSAPrimeDraw = int (*)(uint32_t k, BigInt* a, BigInt* b);

// RSAGenerateKeyPair with the primes drawn in pairs by `draw`.
int RSAGenerateKeyPairWith(uint32_t bits, uint8_t* n, uint8_t* e, uint8_t* d, RSAPrimeDraw draw);

}  // namespace juv
