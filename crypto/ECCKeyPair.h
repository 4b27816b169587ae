// An Edwards-curve key pair as key-pair certificates hold it: a public key and the random seed it
// comes from (not an expanded scalar), with generation, signing and key unwrapping (ECIES) on curve 0
// (Ed25519) or 1 (Ed511187), see crypto/ECC.h. One made with new lies in locked memory, the seed with it.
#pragma once

#include <cstdint>

#include "crypto/ECC.h"
#include "crypto/ECCPublicKey.h"
#include "crypto/LockedMemory.h"

namespace juv {

class TECCKeyPair : public LockedMemory {
public:
    // Curve 0, zero keys, error 0.
    TECCKeyPair();
    // Another number than 0 or 1 gives no key length and leaves -914 in the error.
    explicit TECCKeyPair(int32_t curve);
    // Wipes both keys.
    ~TECCKeyPair();
    TECCKeyPair(const TECCKeyPair&) = delete;
    TECCKeyPair& operator=(const TECCKeyPair&) = delete;

    // Each operation returns its code, which is also the error: -914 for a curve without an entry,
    // -915 for a seed still all zero (never generated or set), else the curve's or ECIES's code.
    // A new seed and its public key; on failure the keys stay as they were.
    int GenerateKeys();
    // signature receives 64 or 128 bytes.
    int Sign(const uint8_t* message, uint32_t length, uint8_t* signature);
    // Unwraps an ECIES blob; only a plaintext of at most capacity bytes is written to out, and its
    // length to *outLength.
    int Decrypt(const uint8_t* blob, uint32_t length, uint8_t* out, uint32_t capacity, uint32_t* outLength);

    // Key-length bytes out or in (a null pointer does nothing).
    void GetPublicKey(uint8_t* out) const;
    void GetPrivateKey(uint8_t* out) const;
    void SetPublicKey(const uint8_t* bytes);
    void SetPrivateKey(const uint8_t* bytes);
    // The curve and its key length; the key bytes beyond it are cleared. An unknown number leaves -914
    // in the error.
    void SetCurve(int32_t curve);
    int32_t GetCurve() const { return public_.curve_; }

    // Zeroes both keys.
    void Clear();
    int32_t GetError() const { return error_; }

private:
    uint32_t KeyLength() const { return public_.keyLength_; }
    bool HasSeed() const;

    TECCPublicKey public_;
    uint8_t privateKey_[kECCMaxKeyLength];
    int32_t error_;
};

}  // namespace juv
