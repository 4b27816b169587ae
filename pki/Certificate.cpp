/*
 * Implements the public certificate: its text and file round trip, signature checks and key
 * wrapping through whichever key object the algorithm selects. FromString clears the certificate,
 * then a reader takes the marker, the identity, a public key sized by the certificate's algorithm
 * and a signature sized by the authority's algorithm. ToString writes the same order back, and
 * SaveToFile and SignedForm build on it. Both key objects are always members, and KeyAlgorithm
 * decides which one is used. error_ holds the last failing code, set through Fail; ToString and
 * SignedForm return text, so their callers must read it.
 */
#include "pki/Certificate.h"

#include <algorithm>
#include <climits>

#include "crypto/Ed511187.h"
#include "pki/CertificateText.h"
#include "platform/LineFile.h"
#include "platform/Text.h"
#include "services/ErrorManagement.h"

namespace juv {

namespace {

// Written in its narrow form by ToString; FromString takes the UTF-16 form from the reader.
constexpr std::string_view kMarker = "PUB";
constexpr std::u16string_view kMarker16 = u"PUB";

}  // namespace

TCertificate::TCertificate() = default;

TCertificate::TCertificate(int32_t algorithm) {
    // Only the key object of the algorithm is configured; the other keeps its default setting.
    if (IsEdwardsAlgorithm(algorithm))
        eccKey_.SetCurve(static_cast<int32_t>(KeyObjectCode(algorithm)));
    else
        rsaKey_.SetSize(KeyObjectCode(algorithm));
}

TCertificate::TCertificate(const std::string& path) { LoadFromFile(path); }

TCertificate::~TCertificate() { Clear(); }

int32_t TCertificate::VerifySignature(std::span<const uint8_t> data, std::span<const uint8_t> signature) {
    error_ = 0;
    // Returned without Fail, so error_ stays 0 for this refusal.
    if (info_.GetRights() == kRightsEncryption) return kCertEncryptionOnly;
    const int32_t algorithm = KeyAlgorithm();
    // A signature shorter than the algorithm's length is refused before any hashing.
    if (signature.size() < SignatureBytes(algorithm)) return Fail(InvalidSignatureCode(algorithm));
    uint8_t digest[32];
    if (const int code = SignatureDigest(data, digest)) return Fail(code);
    const int code = IsEdwardsAlgorithm(algorithm) ? eccKey_.Verify(digest, sizeof digest, signature.data())
                                                   : rsaKey_.Verify(digest, sizeof digest, signature.data());
    // Fail(0) stores and returns 0, so success and a failing code both leave through this line.
    return Fail(code);
}

int32_t TCertificate::Encrypt(std::span<const uint8_t> data, const char* label, std::span<uint8_t> out,
                              uint32_t* outLength) {
    error_ = 0;
    if (info_.GetRights() == kRightsSignature) return Fail(kCertSignatureOnly);
    const int32_t algorithm = KeyAlgorithm();
    const uint64_t wrapped = WrappedKeyBytes(algorithm, data.size());
    // Checked before anything is written: a wrap larger than out is refused, as is data whose
    // length does not fit the 32-bit length the key objects take.
    if (wrapped > out.size() || data.size() > UINT32_MAX) return Fail(kCertDoesNotFit);
    const auto length = static_cast<uint32_t>(data.size());
    // Starts at the computed wrap size; the ECC call gets its address and may change it, while the
    // RSA path reports this size.
    auto written = static_cast<uint32_t>(wrapped);
    if (IsEdwardsAlgorithm(algorithm)) {
        if (eccKey_.Encrypt(NonNullData(data), length, out.data(), &written) != 0) return Fail(eccKey_.GetError());
    } else {
        rsaKey_.Encrypt(NonNullData(data), length, label, out.data());
        // The RSA call's result is not tested; its failure is read from the key object.
        if (rsaKey_.GetError() != 0) return Fail(rsaKey_.GetError());
    }
    if (outLength != nullptr) *outLength = written;
    return 0;
}

int32_t TCertificate::SaveToFile(const std::string& path) {
    const std::string text = ToString(true);
    // The file is written only when the text was built without error.
    if (error_ != 0) return error_;
    if (WriteLineFile(path, {text})) return Fail(kCertFileFailed);
    return 0;
}

int32_t TCertificate::LoadFromFile(const std::string& path) {
    error_ = 0;
    std::vector<std::string> lines;
    if (ReadLineFile(path, lines)) return Fail(kCertFileFailed);
    // Only the first line is parsed; an empty file leaves the certificate as it was and returns 0.
    if (lines.empty()) return 0;
    return FromString(lines[0]);
}

std::string TCertificate::KeyHex(bool exponentFirst) const {
    std::string hex;
    const int32_t algorithm = KeyAlgorithm();
    if (IsEdwardsAlgorithm(algorithm)) {
        std::array<uint8_t, kEd511187KeySize> key{};
        eccKey_.GetKey(key.data());
        // The buffer fits the largest Edwards key, but only the algorithm's key length becomes
        // hex.
        AppendHex(std::span(key).first(KeyBytes(algorithm)), hex);
        return hex;
    }
    std::array<uint8_t, kRSAMaxBytes> modulus{};
    std::array<uint8_t, kRSAExponentBytes> exponent{};
    rsaKey_.GetKey(modulus.data(), exponent.data());
    // ToString puts the exponent after the modulus, which is the order ReadPublicKey reads;
    // PublicKeyToHex puts it first.
    if (exponentFirst) AppendHex(exponent, hex);
    AppendHex(std::span(modulus).first(KeyBytes(algorithm)), hex);
    if (!exponentFirst) AppendHex(exponent, hex);
    return hex;
}

std::string TCertificate::ToString(bool withSignature) {
    error_ = 0;
    std::string text;
    if (const int32_t code = AppendIdentityFields(kMarker, info_, text)) {
        Fail(code);
        // The text built so far is returned, with the code left in error_.
        return text;
    }
    text += KeyHex(false);
    if (withSignature) text += SignatureToHex();
    return text;
}

std::vector<uint8_t> TCertificate::SignedForm() {
    const std::string text = ToString(false);
    // Empty on failure, so no caller signs or checks a cut-off text.
    return error_ == 0 ? LowBytes(text) : std::vector<uint8_t>();
}

int32_t TCertificate::ReadPublicKey(CertTextReader& reader) {
    // The key length comes from the identity just read, not from the key objects.
    const int32_t algorithm = info_.GetAlgorithm();
    const uint32_t keyBytes = KeyBytes(algorithm);
    if (IsEdwardsAlgorithm(algorithm)) {
        std::array<uint8_t, kEd511187KeySize> key{};
        if (const int32_t code = reader.ReadHex(std::span(key).first(keyBytes))) return code;
        return SetECCPublicKey(std::span(key).first(keyBytes), algorithm);
    }
    std::array<uint8_t, kRSAMaxBytes> modulus{};
    std::array<uint8_t, kRSAExponentBytes> exponent{};
    if (const int32_t code = reader.ReadHex(std::span(modulus).first(keyBytes))) return code;
    if (const int32_t code = reader.ReadHex(exponent)) return code;
    return SetRSAPublicKey(std::span(modulus).first(keyBytes), exponent, algorithm);
}

int32_t TCertificate::FromString(std::string_view text) {
    error_ = 0;
    // Cleared first, so fields not reached before a failure are zero rather than stale.
    Clear();
    CertTextReader reader(RemoveLineBreaks(text), kCertFormat);
    if (!reader.TakeMarker(kMarker16)) return Fail(kCertFormat);
    if (const int32_t code = reader.ReadIdentity(info_)) return Fail(code);
    if (const int32_t code = ReadPublicKey(reader)) return Fail(code);
    CertSignature signature{};
    // Read into a zeroed local and stored only on success; bytes past the authority's length stay
    // zero.
    if (const int32_t code = reader.ReadHex(std::span(signature).first(SignatureBytes(info_.GetAuthorityAlgorithm()))))
        return Fail(code);
    signature_ = signature;
    return 0;
}

void TCertificate::Assign(const TCertificate& other) {
    if (&other == this) return;
    eccKey_.Assign(other.eccKey_);
    rsaKey_ = other.rsaKey_;
    info_ = other.info_;
    signature_ = other.signature_;
}

bool TCertificate::SamePublicKey(const TCertificate& other) const {
    if (&other == this) return true;
    // The algorithms are compared before the hex, so keys of different algorithms never reach the
    // text comparison.
    return info_.GetAlgorithm() == other.info_.GetAlgorithm() && KeyAlgorithm() == other.KeyAlgorithm() &&
           KeyHex(false) == other.KeyHex(false);
}

void TCertificate::SetSignature(std::span<const uint8_t, kCertSignatureBytes> signature) {
    std::copy(signature.begin(), signature.end(), signature_.begin());
}

void TCertificate::Clear() {
    eccKey_.Clear();
    rsaKey_.Clear();
    signature_.fill(0);
    info_.Clear();
}

int32_t TCertificate::CheckValidity() {
    error_ = 0;
    // Expiry is tested before the identifier, and neither result is stored in error_.
    if (!IsNotExpired()) return kCertExpired;
    return CheckUID() ? 0 : kInfoIdFormat;
}

bool TCertificate::CheckUID() const { return info_.IdCheckBytesHold(); }

bool TCertificate::IsNotExpired() const {
    const auto& end = info_.GetValidTo();
    // A certificate without a notAfter date counts as expired.
    return end && DateTime::Now() < *end;
}

int32_t TCertificate::SetECCPublicKey(std::span<const uint8_t> key, int32_t algorithm) {
    error_ = 0;
    // Every algorithm other than Ed25519 selects the Ed511187 curve.
    const int32_t curveAlgorithm = algorithm == kAlgoEd25519 ? kAlgoEd25519 : kAlgoEd511187;
    // Checked before the key object changes, so a refused key leaves the previous key in place.
    if (!IsValidEdwardsPublicKey(curveAlgorithm, key)) return Fail(kCertFormat);
    eccKey_.SetCurve(curveAlgorithm);
    eccKey_.SetKey(key.data());
    return Fail(eccKey_.GetError());
}

int32_t TCertificate::SetRSAPublicKey(std::span<const uint8_t> modulus, std::span<const uint8_t> exponent,
                                      int32_t algorithm) {
    error_ = 0;
    // Any code other than RSA-2048 or RSA-3072 is treated as RSA-4096.
    const int32_t sizeAlgorithm = algorithm == kAlgoRsa2048 || algorithm == kAlgoRsa3072 ? algorithm : kAlgoRsa4096;
    if (!IsValidRSAModulus(sizeAlgorithm, modulus) || exponent.size() != kRSAExponentBytes) return Fail(kCertFormat);
    rsaKey_.SetSize(KeyObjectCode(sizeAlgorithm));
    rsaKey_.SetKey(modulus.data(), exponent.data());
    return Fail(rsaKey_.GetError());
}

void TCertificate::GetECCPublicKey(TECCPublicKey& out) const { out.Assign(eccKey_); }

void TCertificate::GetRSAPublicKey(TRSAPubKey& out) const { out = rsaKey_; }

std::string TCertificate::SignatureToHex() const {
    std::string hex;
    AppendHex(std::span(signature_).first(SignatureBytes(info_.GetAuthorityAlgorithm())), hex);
    return hex;
}

std::string TCertificate::PublicKeyToHex() const { return KeyHex(true); }

bool TCertificate::IsUnsigned() const {
    // Only the authority algorithm's signature length is inspected; bytes after it are ignored.
    const auto used = std::span(signature_).first(SignatureBytes(info_.GetAuthorityAlgorithm()));
    return std::all_of(used.begin(), used.end(), [](uint8_t b) { return b == 0; });
}

std::string TCertificate::GetErrorMessage() const { return GetErrorText(error_); }

}  // namespace juv
