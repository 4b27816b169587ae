// PBKDF2 (RFC 8018) with HMAC over SHA-2 or SHA-3/SHAKE, and the key-derivation object over it. The
// program uses PBKDF2-HMAC-SHA-256 with a 32-byte salt, 10,000 iterations and 32 bytes of output: the
// key that protects the private-key files, the accounts file and the recovery data.
#pragma once

#include <cstdint>

#include "crypto/SecureMemory.h"

namespace juv {

constexpr int kPBKDF2NullPointer = -1101;
constexpr int kPBKDF2NoMemory = -1102;
constexpr int kPBKDF2BadFamily = -1104;
constexpr int kPBKDF2BadOutputSize = -10404;
constexpr int kPBKDF2PasswordTooLong = -10405;

constexpr uint32_t kHashFamilySHA2 = 0;
constexpr uint32_t kHashFamilySHA3 = 1;

// outputBits / 8 bytes of PBKDF2 with the password as the HMAC key. Family 0: HMAC-SHA-256 or -512
// (another size -104); family 1: HMAC-SHA3 for 224, 256, 384 and 512 bits, else HMAC over SHAKE128
// with hashBits of output (a non-zero multiple of 8, else -1004); another family -1104. Iterations 0
// and 1 both give the first HMAC alone; an output of 0 bits writes nothing. 0; -1101 for a null
// password or out (or a null salt of non-zero length); -1102 without memory; the HMAC codes unchanged.
int PBKDF2Derive(const uint8_t* password, uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
                 uint32_t iterations, uint32_t hashFamily, uint32_t hashBits, uint32_t outputBits, uint8_t* out);

class TPBKDF2KeyDerivation {
public:
    // Sets the output size, the salt and the hash in that order and keeps the first refusal as the error.
    TPBKDF2KeyDerivation(uint32_t outputBits, const uint8_t* salt, uint32_t saltLength, uint32_t iterations,
                         uint32_t hashFamily, uint32_t hashBits);

    // A multiple of 8 is stored, else -10404 and the old size stays.
    void SetOutputBits(uint32_t bits);
    // Keeps its own copy (wiped when replaced or destroyed); -1101 for a null salt of non-zero length.
    void SetSalt(const uint8_t* salt, uint32_t length);
    // Family 0 takes 256 and 512 (else -104), another family any non-zero multiple of 8 (else -1004);
    // a refused pair leaves the old one.
    void SetHash(uint32_t family, uint32_t bits);

    // PBKDF2Derive over the bytes of the password's 8-bit text before its first zero, at most
    // kMaxPasswordLength of them (more: -10405; no more than kMaxPasswordLength + 1 bytes are read).
    // out receives outputBits / 8 bytes. Returns the error.
    int32_t Derive(const char* password, uint8_t* out);

    int32_t GetError() const { return error_; }

private:
    uint32_t outputBits_ = 0;
    SecureBytes salt_;
    uint32_t iterations_ = 0;
    uint32_t hashFamily_ = 0;
    uint32_t hashBits_ = 0;
    int32_t error_ = 0;
};

}  // namespace juv
