/*
 * Implements the key pair on an embedded TECCPublicKey, which holds the curve number, the key
 * length and the public key. The seed sits beside it in a 64-byte array, and only its first
 * key-length bytes count. Each operation gets the curve's entry from ECCStartOperation, which also
 * resets the error, then calls the entry's function and keeps its code in error_.
 */
#include "crypto/ECCKeyPair.h"

#include <cstring>

#include "crypto/SecureMemory.h"

namespace juv {

TECCKeyPair::TECCKeyPair() : TECCKeyPair(kECCCurveEd25519) {}

// public_ is declared before error_, so it is built first and error_ copies its result: 0 for
// curve 0 or 1, -914 otherwise.
TECCKeyPair::TECCKeyPair(int32_t curve) : public_(curve), privateKey_{}, error_(public_.GetError()) {}

TECCKeyPair::~TECCKeyPair() { SecureWipe(privateKey_, sizeof privateKey_); }

int TECCKeyPair::GenerateKeys() {
    const ECCCurve* curve = ECCStartOperation(GetCurve(), error_);
    if (curve == nullptr) return error_;
    uint8_t publicKey[kECCMaxKeyLength], privateKey[kECCMaxKeyLength];
    // Wiped on every return; privateKey_ changes only after generate has returned 0.
    WipeOnExit wipeSeed(privateKey);
    error_ = curve->generate(publicKey, privateKey);
    if (error_ != 0) return error_;
    public_.SetKey(publicKey);
    memcpy(privateKey_, privateKey, KeyLength());
    return 0;
}

int TECCKeyPair::Sign(const uint8_t* message, uint32_t length, uint8_t* signature) {
    const ECCCurve* curve = ECCStartOperation(GetCurve(), error_);
    if (curve == nullptr) return error_;
    error_ = HasSeed() ? curve->sign(message, length, privateKey_, public_.key_, signature) : kECCNoPrivateKey;
    return error_;
}

int TECCKeyPair::Decrypt(const uint8_t* blob, uint32_t length, uint8_t* out, uint32_t capacity, uint32_t* outLength) {
    const ECCCurve* curve = ECCStartOperation(GetCurve(), error_);
    if (curve == nullptr) return error_;
    error_ = HasSeed() ? curve->decrypt(blob, length, privateKey_, out, capacity, outLength) : kECCNoPrivateKey;
    return error_;
}

void TECCKeyPair::GetPublicKey(uint8_t* out) const { public_.GetKey(out); }

void TECCKeyPair::GetPrivateKey(uint8_t* out) const {
    if (out != nullptr) memcpy(out, privateKey_, KeyLength());
}

void TECCKeyPair::SetPublicKey(const uint8_t* bytes) { public_.SetKey(bytes); }

void TECCKeyPair::SetPrivateKey(const uint8_t* bytes) {
    if (bytes != nullptr) memcpy(privateKey_, bytes, KeyLength());
}

void TECCKeyPair::SetCurve(int32_t curve) {
    public_.SetCurve(curve);
    // Example: going from curve 1 to 0 sets the length to 32 and wipes seed bytes 32 to 63; an
    // unknown curve gives length 0 and wipes all 64.
    SecureWipe(privateKey_ + KeyLength(), sizeof privateKey_ - KeyLength());
    if (KeyLength() == 0) error_ = kECCUnknownCurve;
}

void TECCKeyPair::Clear() {
    public_.Clear();
    SecureWipe(privateKey_, sizeof privateKey_);
}

// Without branching on the seed's bytes.
bool TECCKeyPair::HasSeed() const {
    uint8_t any = 0;
    // An all-zero seed counts as none, so Sign and Decrypt answer -915 for it.
    for (uint32_t i = 0; i < KeyLength(); ++i) any |= privateKey_[i];
    return any != 0;
}

}  // namespace juv
