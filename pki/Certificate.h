// The public certificate: an identity record, one public key (Ed25519, Ed511187 or RSA of 2048, 3072
// or 4096 bits) and the signature over it. It travels as one line of text starting with "PUB" (the
// ".pub" files, certificate mails, the authority's answers), verifies signatures made with its key,
// and wraps a content key for its holder.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/ECCPublicKey.h"
#include "crypto/RSAPubKey.h"
#include "pki/InfoCert.h"
#include "pki/KeyAlgorithm.h"

namespace juv {

class CertTextReader;

constexpr int32_t kCertFileFailed = -11203;
constexpr int32_t kCertFormat = -11212;
constexpr int32_t kCertEncryptionOnly = -11232;
constexpr int32_t kCertSignatureOnly = -11233;
constexpr int32_t kCertExpired = -11246;
constexpr int32_t kCertDoesNotFit = -11259;

constexpr size_t kCertSignatureBytes = 512;
using CertSignature = std::array<uint8_t, kCertSignatureBytes>;

class TCertificate {
public:
    // Default identity, an Ed25519 and an RSA-2048 key object (zero keys), a zero signature.
    TCertificate();
    // The key object of that algorithm code (0 to 4) set to its curve or size.
    explicit TCertificate(int32_t algorithm);
    // As the default certificate, then LoadFromFile.
    explicit TCertificate(const std::string& path);
    TCertificate(const TCertificate&) = delete;
    TCertificate& operator=(const TCertificate&) = delete;
    ~TCertificate();

    // 0 when the signature (the signature length of algoCert, SHA-256 of the data) holds, -11232 for an
    // encryption-only certificate (the error stays 0), else the failing code, also in the error.
    int32_t VerifySignature(std::span<const uint8_t> data, std::span<const uint8_t> signature);
    // Wraps the data for the holder into out: ECIES for the Edwards curves (the label is unused), the
    // system's OAEP under the zero-terminated label for RSA; *outLength receives the wrapped length. A
    // wrap longer than out (an RSA-3072 or RSA-4096 key for the container's 256-byte slot) is refused
    // with -11259 and nothing is written; a signature-only certificate gives -11233.
    int32_t Encrypt(std::span<const uint8_t> data, const char* label, std::span<uint8_t> out, uint32_t* outLength);

    // The one-line text with its signature, CR LF, Windows-1252; nothing is written when the text fails.
    int32_t SaveToFile(const std::string& path);
    // Line 0 of the file through FromString; a file without lines changes nothing; -11203 when it
    // cannot be read.
    int32_t LoadFromFile(const std::string& path);
    // The certificate text, with or without the signature. Callers test the error: without dates
    // (-11230) or with a failing key object, the text stops there.
    std::string ToString(bool withSignature);
    // The signed form: the text without its signature, each character reduced to its low 8 bits.
    std::vector<uint8_t> SignedForm();
    // Parses a certificate text (CR and LF anywhere are ignored). A text that ends early or lacks "PUB"
    // gives -11212; a date or identifier that does not parse gives the identity record's code; a code
    // field that is not a digit of its range -11237 to -11241; a key or signature character that is not
    // hexadecimal, or a key that cannot be valid for its algorithm (an Edwards point off the prime-order
    // group, an even RSA modulus or one more than a bit short of its size) -11212.
    // The fields read before a failure keep their new values.
    int32_t FromString(std::string_view text);

    void Assign(const TCertificate& other);
    bool SamePublicKey(const TCertificate& other) const;
    void SetSignature(std::span<const uint8_t, kCertSignatureBytes> signature);
    const CertSignature& GetSignature() const { return signature_; }
    // Zeroes both keys and the signature, and clears the identity.
    void Clear();

    // 0, -11246 when expired (whatever the identifier), or -11227 for a damaged identifier; the error
    // is set to 0 and the result is not stored.
    int32_t CheckValidity();
    bool CheckUID() const;
    // The current local time is before notAfter (false without that date).
    bool IsNotExpired() const;

    void SetInfoCert(const TInfoCert& info) { info_ = info; }
    TInfoCert& GetInfoCert() { return info_; }
    const TInfoCert& GetInfoCert() const { return info_; }
    // Curve 0 for algorithm 0, else curve 1; a key that cannot be valid is refused with -11212.
    int32_t SetECCPublicKey(std::span<const uint8_t> key, int32_t algorithm);
    // Size code by algorithm (2048, 3072, else 4096); modulus of that size and a 32-byte exponent, least
    // significant byte first; a modulus that cannot be valid is refused with -11212.
    int32_t SetRSAPublicKey(std::span<const uint8_t> modulus, std::span<const uint8_t> exponent, int32_t algorithm);
    void GetECCPublicKey(TECCPublicKey& out) const;
    void GetRSAPublicKey(TRSAPubKey& out) const;

    // Upper-case hexadecimal of the signature length of algoAuth.
    std::string SignatureToHex() const;
    // The key as the certificate table keeps it: the Edwards key, or the RSA exponent then the modulus.
    std::string PublicKeyToHex() const;
    // True when the signature is zero over the signature length of algoAuth.
    bool IsUnsigned() const;

    int32_t GetError() const { return error_; }
    std::string GetErrorMessage() const;

private:
    int32_t Fail(int32_t code) { return error_ = code; }
    // The algorithm of the key the objects hold, which sizes every buffer they fill.
    int32_t KeyAlgorithm() const { return HeldKeyAlgorithm(info_.GetAlgorithm(), eccKey_, rsaKey_); }
    int32_t ReadPublicKey(CertTextReader& reader);
    std::string KeyHex(bool exponentFirst) const;

    TECCPublicKey eccKey_;
    TRSAPubKey rsaKey_;
    TInfoCert info_;
    CertSignature signature_{};
    int32_t error_ = 0;
};

}  // namespace juv
