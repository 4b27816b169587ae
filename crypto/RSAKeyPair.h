// An RSA key pair of 2048, 3072 or 4096 bits (size code 0, 1 or 2), as key-pair certificates hold
// it: generation (one prime on a GenRandPrime worker), decryption (OAEP) and signing (PSS). The first
// private operation after the key changes recovers its factors (a few milliseconds); later ones reuse them.
// One made with new lies in locked memory, d with it; the factors always do.
#pragma once

#include <cstdint>

#include "crypto/LockedMemory.h"
#include "crypto/RSA.h"
#include "crypto/RSAPrivateKey.h"
#include "crypto/RSAPubKey.h"

namespace juv {

class TRSAKeyPair : public LockedMemory {
public:
    // Size code 0 (2048 bits), a zero key, error 0.
    TRSAKeyPair();
    // A code other than 0, 1 or 2 keeps 2048 bits and leaves -300 in the error.
    explicit TRSAKeyPair(uint32_t sizeCode);
    // Wipes the key and the size code.
    ~TRSAKeyPair();
    TRSAKeyPair(const TRSAKeyPair&) = delete;
    TRSAKeyPair& operator=(const TRSAKeyPair&) = delete;

    // Copy bits / 8 bytes of the modulus and of d, and 32 bytes of e, in (or out).
    void SetPublic(const uint8_t* modulus, const uint8_t* e);
    void SetPrivate(const uint8_t* modulus, const uint8_t* d);
    void GetPublic(uint8_t* modulus, uint8_t* e) const;
    void GetPrivate(uint8_t* modulus, uint8_t* d) const;
    // As TRSAPubKey::SetSize; the bytes of d beyond the new size are cleared as well.
    void SetSize(uint32_t sizeCode);
    uint32_t GetSizeCode() const { return public_.GetSizeCode(); }

    // A new key pair of the object's size; on failure the key stays as it was and the code is in
    // the error.
    void Generate();
    // Decrypts a ciphertext of bits / 8 bytes; only a valid message of at most capacity bytes is
    // written to out and its length to *length. Needs the public exponent (blinding).
    void Decrypt(const uint8_t* ciphertext, const char* label, uint8_t* out, uint32_t capacity, uint32_t* length);
    // signature receives bits / 8 bytes. Needs the public exponent (blinding).
    void Sign(const uint8_t* message, uint32_t length, uint8_t* signature);

    // Zeroes the modulus and both exponents (the size stays) and the error.
    void Clear();
    int32_t GetError() const { return error_; }

private:
    uint32_t Bits() const { return public_.bits_; }

    TRSAPubKey public_;
    uint8_t privateExponent_[kRSAMaxBytes];
    int32_t error_;
    // Prepared from the key bytes on first use; cleared whenever they change.
    RSAPrivateKey prepared_;
};

}  // namespace juv
