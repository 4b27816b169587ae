#include "crypto/ECCKeyPair.h"

#include <cstring>

#include "crypto/SecureMemory.h"

namespace juv {

TECCKeyPair::TECCKeyPair() : TECCKeyPair(kECCCurveEd25519) {}

TECCKeyPair::TECCKeyPair(int32_t curve)
    : curve_(0), keyLength_(0), publicKey_{}, privateKey_{}, error_(0) {
    SetCurve(curve);
}

TECCKeyPair::~TECCKeyPair() { Clear(); }

int TECCKeyPair::GenerateKeys() {
    const ECCCurve* curve = ECCStartOperation(curve_, error_);
    if (curve == nullptr) return error_;
    uint8_t publicKey[kECCMaxKeyLength], privateKey[kECCMaxKeyLength];
    WipeOnExit wipeSeed(privateKey);
    error_ = curve->generate(publicKey, privateKey);
    if (error_ != 0) return error_;
    memcpy(publicKey_, publicKey, keyLength_);
    memcpy(privateKey_, privateKey, keyLength_);
    return 0;
}

int TECCKeyPair::Sign(const uint8_t* message, uint32_t length, uint8_t* signature) {
    const ECCCurve* curve = ECCStartOperation(curve_, error_);
    if (curve == nullptr) return error_;
    error_ = HasSeed() ? curve->sign(message, length, privateKey_, publicKey_, signature) : kECCNoPrivateKey;
    return error_;
}

int TECCKeyPair::Decrypt(const uint8_t* blob, uint32_t length, uint8_t* out, uint32_t capacity,
                         uint32_t* outLength) {
    const ECCCurve* curve = ECCStartOperation(curve_, error_);
    if (curve == nullptr) return error_;
    error_ = HasSeed() ? curve->decrypt(blob, length, privateKey_, out, capacity, outLength) : kECCNoPrivateKey;
    return error_;
}

void TECCKeyPair::GetPublicKey(uint8_t* out) const {
    if (out != nullptr) memcpy(out, publicKey_, keyLength_);
}

void TECCKeyPair::GetPrivateKey(uint8_t* out) const {
    if (out != nullptr) memcpy(out, privateKey_, keyLength_);
}

void TECCKeyPair::SetPublicKey(const uint8_t* bytes) {
    if (bytes != nullptr) memcpy(publicKey_, bytes, keyLength_);
}

void TECCKeyPair::SetPrivateKey(const uint8_t* bytes) {
    if (bytes != nullptr) memcpy(privateKey_, bytes, keyLength_);
}

void TECCKeyPair::SetCurve(int32_t curve) {
    curve_ = curve;
    keyLength_ = ECCKeyLength(curve);
    SecureWipe(publicKey_ + keyLength_, sizeof publicKey_ - keyLength_);
    SecureWipe(privateKey_ + keyLength_, sizeof privateKey_ - keyLength_);
    if (keyLength_ == 0) error_ = kECCUnknownCurve;
}

void TECCKeyPair::Clear() {
    SecureWipe(publicKey_, sizeof publicKey_);
    SecureWipe(privateKey_, sizeof privateKey_);
}

// Without branching on the seed's bytes.
bool TECCKeyPair::HasSeed() const {
    uint8_t any = 0;
    for (uint32_t i = 0; i < keyLength_; ++i) any |= privateKey_[i];
    return any != 0;
}

}  // namespace juv
