// An RSA public key of 2048, 3072 or 4096 bits (size code 0, 1 or 2), as certificates hold it:
// encryption (OAEP) and signature verification (PSS), numbers least significant byte first.
#pragma once

#include <cstdint>

#include "crypto/RSA.h"

namespace juv {

class TRSAPubKey {
public:
    // Size code 0 (2048 bits), a zero key, error 0.
    TRSAPubKey();
    // A code other than 0, 1 or 2 keeps 2048 bits and leaves -300 in the error.
    explicit TRSAPubKey(uint32_t sizeCode);
    // Wipes the key and the size code.
    ~TRSAPubKey();
    TRSAPubKey(const TRSAPubKey&) = delete;
    // Size, modulus and exponent of other; the error stays.
    TRSAPubKey& operator=(const TRSAPubKey& other);

    // Copies bits / 8 bytes of the modulus and 32 of the exponent in (or out).
    void SetKey(const uint8_t* modulus, const uint8_t* e);
    void GetKey(uint8_t* modulus, uint8_t* e) const;
    // A code other than 0, 1 or 2 changes nothing and leaves -300 in the error. The modulus bytes
    // beyond the new size are cleared.
    void SetSize(uint32_t sizeCode);
    uint32_t GetSizeCode() const { return sizeCode_; }

    // out receives bits / 8 bytes; the outcome is in the error.
    void Encrypt(const uint8_t* in, uint32_t length, const char* label, uint8_t* out);
    // 0 when signature (bits / 8 bytes) is valid for message, else the failing code (also the error).
    int Verify(const uint8_t* message, uint32_t length, const uint8_t* signature);

    // Zeroes the modulus and the exponent (the size stays) and the error.
    void Clear();
    int32_t GetError() const { return error_; }

private:
    friend class TRSAKeyPair;

    uint8_t modulus_[kRSAMaxBytes];
    uint32_t bits_;
    uint32_t sizeCode_;
    uint8_t exponent_[kRSAExponentBytes];
    int32_t error_;
};

// The modulus size in bits of a size code (0, 1, 2), or 0 for any other code.
uint32_t RSABitsOfSizeCode(uint32_t sizeCode);

}  // namespace juv
