// An Edwards-curve public key as certificates hold it: signature verification and key wrapping
// (ECIES) on curve 0 (Ed25519) or 1 (Ed511187), see crypto/ECC.h.
#pragma once

#include <cstdint>

#include "crypto/ECC.h"

namespace juv {

class TECCPublicKey {
public:
    // Curve 0, a zero key, error 0.
    TECCPublicKey();
    // Another number than 0 or 1 gives no key length and leaves -914 in the error.
    explicit TECCPublicKey(int32_t curve);
    // Wipes the key.
    ~TECCPublicKey();
    TECCPublicKey(const TECCPublicKey&) = delete;
    TECCPublicKey& operator=(const TECCPublicKey&) = delete;

    // 0 only for a valid signature (64 or 128 bytes); else the code (-408, -908 for an invalid one),
    // which is also the error.
    int Verify(const uint8_t* message, uint32_t length, const uint8_t* signature);
    // ECIES to this key: out receives the blob and *outLength its length (length + 64 or + 96 bytes
    // suffice). Returns the code, which is also the error.
    int Encrypt(const uint8_t* plaintext, uint32_t length, uint8_t* out, uint32_t* outLength);

    // Key-length bytes out or in (a null pointer does nothing).
    void GetKey(uint8_t* out) const;
    void SetKey(const uint8_t* bytes);
    // The curve and its key length; the key bytes beyond it are cleared. An unknown number leaves -914
    // in the error.
    void SetCurve(int32_t curve);
    int32_t GetCurve() const { return curve_; }

    // Takes other's curve and key; the error stays. Nothing when other is this object.
    TECCPublicKey& Assign(const TECCPublicKey& other);
    // 1 when other is this object, or holds the same curve and the same key-length bytes; else 0
    // (always 0 for a curve without an entry).
    int SameKey(const TECCPublicKey& other) const;

    // Zeroes the key.
    void Clear();
    int32_t GetError() const { return error_; }

private:
    friend class TECCKeyPair;

    int32_t curve_;
    uint32_t keyLength_;
    uint8_t key_[kECCMaxKeyLength];
    int32_t error_;
};

}  // namespace juv
