/*
 * Keeps an RSA public key as fixed-size byte arrays whose used length follows the size code, and
 * hands them with the bit count to the OAEP and PSS routines. A failure in SetKey or SetSize stays
 * in error_ until Clear, Encrypt or Verify overwrites it.
 */
#include "crypto/RSAPubKey.h"

#include <cstring>

#include "crypto/SecureMemory.h"

namespace juv {

// Codes 0, 1 and 2 give 2048, 3072 and 4096 bits; the unsigned test also rejects every code above
// 2.
uint32_t RSABitsOfSizeCode(uint32_t sizeCode) { return sizeCode <= 2 ? 2048 + 1024 * sizeCode : 0; }

TRSAPubKey::TRSAPubKey() : modulus_{}, bits_(2048), sizeCode_(0), exponent_{}, error_(0) {}

TRSAPubKey::TRSAPubKey(uint32_t sizeCode) : TRSAPubKey() { SetSize(sizeCode); }

TRSAPubKey::~TRSAPubKey() {
    SecureWipe(modulus_, sizeof modulus_);
    SecureWipe(exponent_, sizeof exponent_);
    SecureWipe(&sizeCode_, sizeof sizeCode_);
}

// The size is set first, so SetKey copies other's modulus at the new length and the bytes past it
// stay cleared.
TRSAPubKey& TRSAPubKey::operator=(const TRSAPubKey& other) {
    if (this == &other) return *this;
    SetSize(other.sizeCode_);
    SetKey(other.modulus_, other.exponent_);
    return *this;
}

void TRSAPubKey::SetKey(const uint8_t* modulus, const uint8_t* e) {
    if (modulus == nullptr || e == nullptr) {
        error_ = kRSANullPointer;
        return;
    }
    memcpy(modulus_, modulus, bits_ / 8);
    memcpy(exponent_, e, sizeof exponent_);
}

void TRSAPubKey::GetKey(uint8_t* modulus, uint8_t* e) const {
    if (modulus != nullptr) memcpy(modulus, modulus_, bits_ / 8);
    if (e != nullptr) memcpy(e, exponent_, sizeof exponent_);
}

void TRSAPubKey::SetSize(uint32_t sizeCode) {
    const uint32_t bits = RSABitsOfSizeCode(sizeCode);
    if (bits == 0) {
        error_ = kRSABadSize;
        return;
    }
    sizeCode_ = sizeCode;
    bits_ = bits;
    // Wipes every byte from bits / 8 to the end of the array, so a shorter key never carries the
    // tail of a longer one.
    SecureWipe(modulus_ + bits / 8, sizeof modulus_ - bits / 8);
}

void TRSAPubKey::Encrypt(const uint8_t* in, uint32_t length, const char* label, uint8_t* out) {
    error_ = RSAEncryptOAEP(in, length, label, out, modulus_, exponent_, bits_);
}

int TRSAPubKey::Verify(const uint8_t* message, uint32_t length, const uint8_t* signature) {
    error_ = RSAVerifyPSS(message, length, signature, modulus_, exponent_, bits_);
    return error_;
}

void TRSAPubKey::Clear() {
    error_ = 0;
    SecureWipe(modulus_, sizeof modulus_);
    SecureWipe(exponent_, sizeof exponent_);
}

}  // namespace juv
