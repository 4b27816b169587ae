// The private side of a certificate: an identity record with a complete key pair. It generates the
// keys of a new identity, makes the matching certificate (unsigned, or self-signed), signs, and
// unwraps the content key of a container addressed to its holder. Its text starts with "PRV" and
// carries the private key in clear, so it exists only in memory, in buffers that wipe themselves: the
// key file encrypts ToFileBytes and decrypts into FromFileBytes, and no clear file is ever written. A
// key pair made with new lies in locked memory (an opened key is kept for a whole password session).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "crypto/ECCKeyPair.h"
#include "crypto/LockedMemory.h"
#include "crypto/RSAKeyPair.h"
#include "crypto/SecureMemory.h"
#include "pki/Certificate.h"
#include "pki/CertificateText.h"
#include "pki/InfoCert.h"
#include "pki/KeyAlgorithm.h"

namespace juv {

constexpr int32_t kKeyPairFormat = -11215;
constexpr int32_t kKeyPairEncryptionOnly = -11231;

class TKeyPairCert : public LockedMemory {
public:
    // Default identity, Ed25519 and RSA-2048 key objects with zero keys: ready for FromText.
    TKeyPairCert();
    // A copy of the record through the identity's validating constructor; its failure becomes the error
    // and nothing is generated. The key object of algoCert takes its curve or size; with generate,
    // GenerateKeys follows.
    TKeyPairCert(const TInfoCert& record, bool generate);
    TKeyPairCert(const TKeyPairCert&) = delete;
    TKeyPairCert& operator=(const TKeyPairCert&) = delete;
    ~TKeyPairCert();

    // New keys of algoCert (RSA generation takes a worker thread for one of the primes).
    int32_t GenerateKeys();
    // The public certificate, owned by the caller, or nothing with the error set. Without selfSign it
    // keeps the record's signer fields and a zero signature (the form sent to the authority); with it,
    // the signer is this key pair (signingAuth 1, SUID = UID) and the signature is made whatever the
    // rights say.
    std::unique_ptr<TCertificate> MakeCertificate(bool selfSign);
    // Signs the SHA-256 of the data into signature (at least the signature length of the algorithm, else
    // -11259). An encryption-only key signs only with force (else -11231).
    int32_t Sign(std::span<const uint8_t> data, std::span<uint8_t> signature, bool force);
    // Unwraps a key made by TCertificate::Encrypt of the matching certificate. RSA reads one modulus of
    // the wrapped bytes and refuses fewer (-11259); a key longer than out is refused by the key object
    // (-314, -705, -805) and nothing is written; *outLength receives its length. A signature-only key
    // gives -11233.
    int32_t DecryptKey(std::span<const uint8_t> wrapped, const char* label, std::span<uint8_t> out,
                       uint32_t* outLength);

    // The key-pair text. Callers test the error: without dates (-11230) the text stops there.
    SecureText ToText();
    // Parses a key-pair text. A text that ends early or lacks "PRV" gives -11215; a date or identifier
    // that does not parse, the identity record's code; a code field out of its range -11237 to -11241;
    // a key character that is not hexadecimal, a public key that cannot be valid for its algorithm, or
    // a private key that does not go with the public key, -11215.
    int32_t FromText(std::string_view text);
    // The text as the one line of a key file: Windows-1252, then CR LF; empty when the text fails.
    SecureBytes ToFileBytes();
    // Line 0 of such bytes through FromText; bytes without a line change nothing.
    int32_t FromFileBytes(std::span<const uint8_t> bytes);

    // Zeroes both key pairs and clears the identity.
    void Wipe();
    const TInfoCert& GetInfo() const { return info_; }
    int32_t GetError() const { return error_; }
    std::string GetErrorMessage() const;

private:
    int32_t Fail(int32_t code) { return error_ = code; }
    // Sets the curve or the size of the key object of an algorithm code.
    void ConfigureKeyObjects(int32_t algorithm);
    int32_t KeyAlgorithm() const { return HeldKeyAlgorithm(info_.GetAlgorithm(), eccKeyPair_, rsaKeyPair_); }
    int32_t ReadKeys(CertTextReader& reader);
    int32_t ReadEdwardsKeys(CertTextReader& reader);
    int32_t ReadRSAKeys(CertTextReader& reader);
    int32_t PutPublicKey(TCertificate& certificate);
    int32_t SelfSign(TCertificate& certificate);

    TECCKeyPair eccKeyPair_;
    TRSAKeyPair rsaKeyPair_;
    TInfoCert info_;
    int32_t error_ = 0;
};

}  // namespace juv
