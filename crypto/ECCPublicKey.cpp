/*
 * Implements the public key. The curve number picks an entry of crypto/ECC.h, and its key length
 * sets how many bytes of the 64-byte key_ are live; SetCurve and Assign keep the rest zero. Verify
 * and Encrypt pass key_ to the entry's function and keep its code in error_.
 */
#include "crypto/ECCPublicKey.h"

#include <cstring>

#include "crypto/SecureMemory.h"

namespace juv {

TECCPublicKey::TECCPublicKey() : TECCPublicKey(kECCCurveEd25519) {}

// Fields start at zero, and SetCurve then sets the curve, the length and, for an unknown number,
// -914.
TECCPublicKey::TECCPublicKey(int32_t curve) : curve_(0), keyLength_(0), key_{}, error_(0) { SetCurve(curve); }

TECCPublicKey::~TECCPublicKey() { SecureWipe(key_, sizeof key_); }

int TECCPublicKey::Verify(const uint8_t* message, uint32_t length, const uint8_t* signature) {
    // ECCStartOperation resets error_ to 0 or sets -914; with -914 no curve function runs and that
    // code is returned.
    if (const ECCCurve* curve = ECCStartOperation(curve_, error_))
        error_ = curve->verify(message, length, key_, signature);
    return error_;
}

int TECCPublicKey::Encrypt(const uint8_t* plaintext, uint32_t length, uint8_t* out, uint32_t* outLength) {
    if (const ECCCurve* curve = ECCStartOperation(curve_, error_))
        error_ = curve->encrypt(plaintext, length, key_, out, outLength);
    return error_;
}

void TECCPublicKey::GetKey(uint8_t* out) const {
    if (out != nullptr) memcpy(out, key_, keyLength_);
}

void TECCPublicKey::SetKey(const uint8_t* bytes) {
    if (bytes != nullptr) memcpy(key_, bytes, keyLength_);
}

void TECCPublicKey::SetCurve(int32_t curve) {
    curve_ = curve;
    keyLength_ = ECCKeyLength(curve);
    SecureWipe(key_ + keyLength_, sizeof key_ - keyLength_);
    if (keyLength_ == 0) error_ = kECCUnknownCurve;
}

// Through a zero-filled buffer, so that the bytes beyond the key length end up zero.
TECCPublicKey& TECCPublicKey::Assign(const TECCPublicKey& other) {
    if (this == &other) return *this;
    uint8_t buffer[kECCMaxKeyLength] = {};
    memcpy(buffer, other.key_, other.keyLength_);
    curve_ = other.curve_;
    keyLength_ = other.keyLength_;
    memcpy(key_, buffer, sizeof key_);
    return *this;
}

int TECCPublicKey::SameKey(const TECCPublicKey& other) const {
    if (this == &other) return 1;
    // Without the length test, two keys of the same unknown curve would compare zero bytes and
    // count as equal.
    if (curve_ != other.curve_ || keyLength_ == 0) return 0;
    return memcmp(key_, other.key_, keyLength_) == 0 ? 1 : 0;
}

void TECCPublicKey::Clear() { SecureWipe(key_, sizeof key_); }

}  // namespace juv
