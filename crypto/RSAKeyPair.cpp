/*
 * The public half lives in public_, d in privateExponent_, and prepared_ caches the private key
 * derived from them; every setter clears that cache so the next Decrypt or Sign rebuilds it from
 * the current bytes. Failures land in error_ instead of being returned, and leave the key
 * unchanged.
 */
#include "crypto/RSAKeyPair.h"

#include <cstring>

#include "crypto/GenRandPrime.h"
#include "crypto/SecureMemory.h"

namespace juv {

TRSAKeyPair::TRSAKeyPair() : privateExponent_{}, error_(0) {}

TRSAKeyPair::TRSAKeyPair(uint32_t sizeCode) : TRSAKeyPair() { SetSize(sizeCode); }

TRSAKeyPair::~TRSAKeyPair() { SecureWipe(privateExponent_, sizeof privateExponent_); }

void TRSAKeyPair::SetPublic(const uint8_t* modulus, const uint8_t* e) {
    if (modulus == nullptr || e == nullptr) {
        error_ = kRSANullPointer;
        return;
    }
    public_.SetKey(modulus, e);
    prepared_.Clear();
}

void TRSAKeyPair::SetPrivate(const uint8_t* modulus, const uint8_t* d) {
    if (modulus == nullptr || d == nullptr) {
        error_ = kRSANullPointer;
        return;
    }
    // Both copies take Bits() / 8 bytes, so SetSize must come first; e is left as it was.
    memcpy(public_.modulus_, modulus, Bits() / 8);
    memcpy(privateExponent_, d, Bits() / 8);
    prepared_.Clear();
}

void TRSAKeyPair::GetPublic(uint8_t* modulus, uint8_t* e) const { public_.GetKey(modulus, e); }

void TRSAKeyPair::GetPrivate(uint8_t* modulus, uint8_t* d) const {
    public_.GetKey(modulus, nullptr);
    if (d != nullptr) memcpy(d, privateExponent_, Bits() / 8);
}

void TRSAKeyPair::SetSize(uint32_t sizeCode) {
    if (RSABitsOfSizeCode(sizeCode) == 0) {
        error_ = kRSABadSize;
        return;
    }
    public_.SetSize(sizeCode);
    // Clears every byte of d past the new size. For example, shrinking from 4096 to 2048 bits
    // wipes from byte 256 to the end of the buffer.
    SecureWipe(privateExponent_ + Bits() / 8, sizeof privateExponent_ - Bits() / 8);
    prepared_.Clear();
}

void TRSAKeyPair::Generate() {
    uint8_t n[kRSAMaxBytes] = {}, e[kRSAExponentBytes] = {}, d[kRSAMaxBytes] = {};
    // The new key goes into local buffers first, so a failed generation does not touch the stored
    // key.
    error_ = RSAGenerateKeyPairWith(Bits(), n, e, d, RSADrawPrimePairInParallel);
    if (error_ == 0) {
        public_.SetKey(n, e);
        memcpy(privateExponent_, d, Bits() / 8);
        prepared_.Clear();
    }
    // d is wiped on every path, including on success after it has been copied.
    SecureWipe(d, sizeof d);
}

void TRSAKeyPair::Decrypt(const uint8_t* ciphertext, const char* label, uint8_t* out, uint32_t capacity,
                          uint32_t* length) {
    // prepared_ is passed by reference, so the first call after a key change can build it and
    // later calls reuse it.
    error_ = RSADecryptOAEPWith(prepared_, ciphertext, label, out, capacity, length, public_.modulus_,
                                public_.exponent_, privateExponent_, Bits());
}

void TRSAKeyPair::Sign(const uint8_t* message, uint32_t length, uint8_t* signature) {
    error_ = RSASignPSSWith(prepared_, message, length, signature, public_.modulus_, public_.exponent_,
                            privateExponent_, Bits());
}

void TRSAKeyPair::Clear() {
    error_ = 0;
    public_.Clear();
    SecureWipe(privateExponent_, sizeof privateExponent_);
    prepared_.Clear();
}

}  // namespace juv
