/*
 * Implements the key-pair certificate: an identity record, validated when copied in, plus one
 * Edwards and one RSA key object. Only the object the algorithm selects is configured and used.
 * Keys are generated, put into a certificate with an optional self-signature, used to sign digests
 * and unwrap keys, and saved to or read from a single text line that starts with the PRV marker.
 * Reading wipes the pair first, screens each public half before taking it, and ends with a probe
 * wrap that must come back unchanged.
 */
#include "pki/KeyPairCert.h"

#include <algorithm>
#include <array>
#include <climits>

#include "crypto/ECIES.h"
#include "crypto/Ed511187.h"
#include "pki/KeyAlgorithm.h"
#include "platform/Text.h"
#include "services/ErrorManagement.h"

namespace juv {

namespace {

constexpr std::string_view kMarker = "PRV";
constexpr std::u16string_view kMarker16 = u"PRV";

// Every field goes through the validating constructor, so an over-long name or malformed
// identifier in the given record becomes the copy's error.
TInfoCert ValidatedCopy(const TInfoCert& r) {
    return TInfoCert(r.GetValidFrom(), r.GetValidTo(), r.GetFirstName(), r.GetLastName(), r.GetEmail(), r.GetId(),
                     r.GetType(), r.GetRights(), r.GetAlgorithm(), r.GetAuthorityType(), r.GetAuthorityId(),
                     r.GetAuthorityAlgorithm());
}

// What a key wrapped for the public half of a key pair read from a text must unwrap to with its
// private half; any bytes do.
constexpr std::array<uint8_t, 32> kProbe = [] {
    std::array<uint8_t, 32> bytes{};
    bytes.fill(0xA5);
    return bytes;
}();

// out holds exactly kProbe.size() bytes, and the comparison runs only when the reported length is
// 32, so it never reads past out.
bool IsProbe(const SecureBytes& out, uint32_t length) {
    return length == kProbe.size() && std::equal(kProbe.begin(), kProbe.end(), out.begin());
}

// A damaged text can hold two halves that are not one key pair. 0 when the probe unwraps: the seed
// derives the stored public key. -11215 when not, or the code of a wrap that failed.
int32_t HalvesMatch(TECCKeyPair& pair) {
    // The stored public half goes into a separate public-key object of the same curve, so the wrap
    // uses only what was read as the public key.
    TECCPublicKey publicKey(pair.GetCurve());
    std::array<uint8_t, kECCMaxKeyLength> key{};
    pair.GetPublicKey(key.data());
    publicKey.SetKey(key.data());
    // Sized for the larger curve's blob of a 32-byte key, which is enough for either curve.
    std::array<uint8_t, ECIES511187BlobLength(kProbe.size())> wrapped{};
    uint32_t length = 0;
    if (publicKey.Encrypt(kProbe.data(), kProbe.size(), wrapped.data(), &length) != 0) return publicKey.GetError();
    SecureBytes out(kProbe.size());
    uint32_t outLength = 0;
    const int code = pair.Decrypt(wrapped.data(), length, out.data(), kProbe.size(), &outLength);
    return code == 0 && IsProbe(out, outLength) ? 0 : kKeyPairFormat;
}

// The same for RSA: the probe unwraps when d inverts e modulo the group's order.
int32_t HalvesMatch(TRSAKeyPair& pair) {
    TRSAPubKey publicKey(pair.GetSizeCode());
    std::array<uint8_t, kRSAMaxBytes> modulus{};
    std::array<uint8_t, kRSAExponentBytes> exponent{};
    pair.GetPublic(modulus.data(), exponent.data());
    publicKey.SetKey(modulus.data(), exponent.data());
    std::array<uint8_t, kRSAMaxBytes> wrapped{};
    // Wrap and unwrap both use the same empty label.
    publicKey.Encrypt(kProbe.data(), kProbe.size(), "", wrapped.data());
    if (publicKey.GetError() != 0) return publicKey.GetError();
    SecureBytes out(kProbe.size());
    uint32_t outLength = 0;
    pair.Decrypt(wrapped.data(), "", out.data(), kProbe.size(), &outLength);
    return pair.GetError() == 0 && IsProbe(out, outLength) ? 0 : kKeyPairFormat;
}

}  // namespace

TKeyPairCert::TKeyPairCert() = default;

// When the record fails validation, construction stops before ConfigureKeyObjects: both key
// objects stay unconfigured and no keys are generated.
TKeyPairCert::TKeyPairCert(const TInfoCert& record, bool generate) : info_(ValidatedCopy(record)) {
    if (Fail(info_.GetError()) != 0) return;
    ConfigureKeyObjects(info_.GetAlgorithm());
    if (generate) GenerateKeys();
}

TKeyPairCert::~TKeyPairCert() { Wipe(); }

// SetCurve takes the Edwards code itself (0 or 1); SetSize takes the RSA size code, e.g. 4 gives
// 2.
void TKeyPairCert::ConfigureKeyObjects(int32_t algorithm) {
    if (IsEdwardsAlgorithm(algorithm))
        eccKeyPair_.SetCurve(algorithm);
    else
        rsaKeyPair_.SetSize(KeyObjectCode(algorithm));
}

int32_t TKeyPairCert::GenerateKeys() {
    error_ = 0;
    if (IsEdwardsAlgorithm(KeyAlgorithm())) {
        eccKeyPair_.GenerateKeys();
        return Fail(eccKeyPair_.GetError());
    }
    rsaKeyPair_.Generate();
    return Fail(rsaKeyPair_.GetError());
}

int32_t TKeyPairCert::PutPublicKey(TCertificate& certificate) {
    const int32_t algorithm = KeyAlgorithm();
    if (IsEdwardsAlgorithm(algorithm)) {
        // The key is filled into a buffer of the larger curve's size, and only its first KeyBytes
        // bytes go to the certificate.
        std::array<uint8_t, kEd511187KeySize> key{};
        eccKeyPair_.GetPublicKey(key.data());
        return certificate.SetECCPublicKey(std::span(key).first(KeyBytes(algorithm)), algorithm);
    }
    std::array<uint8_t, kRSAMaxBytes> modulus{};
    std::array<uint8_t, kRSAExponentBytes> exponent{};
    rsaKeyPair_.GetPublic(modulus.data(), exponent.data());
    // The modulus is cut to the algorithm's byte count, while the exponent is passed whole.
    return certificate.SetRSAPublicKey(std::span(modulus).first(KeyBytes(algorithm)), exponent, algorithm);
}

int32_t TKeyPairCert::SelfSign(TCertificate& certificate) {
    TInfoCert& info = certificate.GetInfoCert();
    // The authority fields are set on the certificate's record before its signed form is taken. If
    // SetAuthorityId fails, the authority type has already been changed to self-signed.
    info.SetAuthorityType(kSelfSigned);
    if (info.SetAuthorityId(info_.GetId()) != 0) return info.GetError();
    info.SetAuthorityAlgorithm(KeyAlgorithm());
    const std::vector<uint8_t> form = certificate.SignedForm();
    if (certificate.GetError() != 0) return certificate.GetError();
    CertSignature signature{};
    // force lets a key with encryption-only rights still sign its own certificate.
    if (Sign(form, signature, true) != 0) return error_;
    certificate.SetSignature(signature);
    return 0;
}

std::unique_ptr<TCertificate> TKeyPairCert::MakeCertificate(bool selfSign) {
    error_ = 0;
    auto certificate = std::make_unique<TCertificate>(KeyAlgorithm());
    certificate->SetInfoCert(info_);
    if (Fail(PutPublicKey(*certificate)) != 0) return nullptr;
    // Any failure returns null, and the certificate built so far is discarded.
    if (selfSign && Fail(SelfSign(*certificate)) != 0) return nullptr;
    return certificate;
}

int32_t TKeyPairCert::Sign(std::span<const uint8_t> data, std::span<uint8_t> signature, bool force) {
    error_ = 0;
    // Refusals come in this order: rights, then signature buffer size, then digest. The key signs
    // only the 32-byte SHA-256 digest of the data.
    if (info_.GetRights() == kRightsEncryption && !force) return Fail(kKeyPairEncryptionOnly);
    const int32_t algorithm = KeyAlgorithm();
    if (signature.size() < SignatureBytes(algorithm)) return Fail(kCertDoesNotFit);
    uint8_t digest[32];
    if (const int code = SignatureDigest(data, digest)) return Fail(code);
    if (IsEdwardsAlgorithm(algorithm)) {
        eccKeyPair_.Sign(digest, sizeof digest, signature.data());
        return Fail(eccKeyPair_.GetError());
    }
    rsaKeyPair_.Sign(digest, sizeof digest, signature.data());
    return Fail(rsaKeyPair_.GetError());
}

int32_t TKeyPairCert::DecryptKey(std::span<const uint8_t> wrapped, const char* label, std::span<uint8_t> out,
                                 uint32_t* outLength) {
    error_ = 0;
    if (info_.GetRights() == kRightsSignature) return Fail(kCertSignatureOnly);
    uint32_t length = 0;
    const int32_t algorithm = KeyAlgorithm();
    if (!IsEdwardsAlgorithm(algorithm)) {
        // RSA wrapped data must hold at least one modulus of bytes; the Edwards path passes the
        // whole blob, whose length must fit 32 bits.
        if (wrapped.size() < KeyBytes(algorithm)) return Fail(kCertDoesNotFit);
        rsaKeyPair_.Decrypt(wrapped.data(), label, out.data(),
                            static_cast<uint32_t>(std::min<size_t>(out.size(), UINT32_MAX)), &length);
        if (Fail(rsaKeyPair_.GetError()) != 0) return error_;
    } else {
        if (wrapped.size() > UINT32_MAX) return Fail(kCertDoesNotFit);
        if (eccKeyPair_.Decrypt(NonNullData(wrapped), static_cast<uint32_t>(wrapped.size()), out.data(),
                                static_cast<uint32_t>(std::min<size_t>(out.size(), UINT32_MAX)), &length) != 0)
            return Fail(eccKeyPair_.GetError());
    }
    // outLength may be null, and it is written only on success.
    if (outLength != nullptr) *outLength = length;
    return 0;
}

SecureText TKeyPairCert::ToText() {
    error_ = 0;
    std::string identity;
    // If the identity fields fail, the partial identity text is returned along with the error.
    if (Fail(AppendIdentityFields(kMarker, info_, identity)) != 0) return SecureText(identity);
    const int32_t algorithm = KeyAlgorithm();
    const uint32_t keyBytes = KeyBytes(algorithm);
    SecureText text;
    // This is more than enough: hex doubles each byte, and RSA writes modulus and d (4 x keyBytes
    // characters) plus 2 x kRSAExponentBytes for the exponent.
    text.reserve(identity.size() + 6 * keyBytes + 2 * kRSAExponentBytes);
    text.append(identity);
    if (IsEdwardsAlgorithm(algorithm)) {
        SecureBytes publicKey(kEd511187KeySize), privateKey(kEd511187KeySize);
        eccKeyPair_.GetPublicKey(publicKey.data());
        eccKeyPair_.GetPrivateKey(privateKey.data());
        // Public then private, each cut to KeyBytes, is the order ReadEdwardsKeys reads them in.
        AppendHex(std::span(publicKey).first(keyBytes), text);
        AppendHex(std::span(privateKey).first(keyBytes), text);
        return text;
    }
    SecureBytes modulus(kRSAMaxBytes), exponent(kRSAExponentBytes), d(kRSAMaxBytes);
    rsaKeyPair_.GetPublic(modulus.data(), exponent.data());
    // GetPrivate writes the modulus again into the same buffer. The text holds modulus, exponent
    // and d, the order ReadRSAKeys expects.
    rsaKeyPair_.GetPrivate(modulus.data(), d.data());
    AppendHex(std::span(modulus).first(keyBytes), text);
    AppendHex(exponent, text);
    AppendHex(std::span(d).first(keyBytes), text);
    return text;
}

int32_t TKeyPairCert::ReadEdwardsKeys(CertTextReader& reader) {
    const int32_t algorithm = KeyAlgorithm();
    SecureBytes publicKey(KeyBytes(algorithm)), privateKey(KeyBytes(algorithm));
    if (const int32_t code = reader.ReadHex(publicKey)) return code;
    // The public key is screened before the private key is even read, so a bad point ends the read
    // with kKeyPairFormat.
    if (!IsValidEdwardsPublicKey(algorithm, publicKey)) return kKeyPairFormat;
    if (const int32_t code = reader.ReadHex(privateKey)) return code;
    eccKeyPair_.SetPublicKey(publicKey.data());
    eccKeyPair_.SetPrivateKey(privateKey.data());
    if (eccKeyPair_.GetError() != 0) return eccKeyPair_.GetError();
    // Accepting both halves does not prove they form one key pair; HalvesMatch decides that.
    return HalvesMatch(eccKeyPair_);
}

int32_t TKeyPairCert::ReadRSAKeys(CertTextReader& reader) {
    const int32_t algorithm = KeyAlgorithm();
    SecureBytes modulus(KeyBytes(algorithm)), exponent(kRSAExponentBytes), d(KeyBytes(algorithm));
    if (const int32_t code = reader.ReadHex(modulus)) return code;
    if (!IsValidRSAModulus(algorithm, modulus)) return kKeyPairFormat;
    if (const int32_t code = reader.ReadHex(exponent)) return code;
    if (const int32_t code = reader.ReadHex(d)) return code;
    rsaKeyPair_.SetPublic(modulus.data(), exponent.data());
    rsaKeyPair_.SetPrivate(modulus.data(), d.data());
    if (rsaKeyPair_.GetError() != 0) return rsaKeyPair_.GetError();
    return HalvesMatch(rsaKeyPair_);
}

int32_t TKeyPairCert::ReadKeys(CertTextReader& reader) {
    // The key objects are configured from the record just read, so the sizes that follow come from
    // the algorithm it names.
    ConfigureKeyObjects(info_.GetAlgorithm());
    return IsEdwardsAlgorithm(KeyAlgorithm()) ? ReadEdwardsKeys(reader) : ReadRSAKeys(reader);
}

int32_t TKeyPairCert::FromText(std::string_view text) {
    error_ = 0;
    // The pair is wiped first, so whichever step fails, the keys held before this call are gone.
    Wipe();
    CertTextReader reader(text, kKeyPairFormat);
    if (!reader.TakeMarker(kMarker16)) return Fail(kKeyPairFormat);
    if (Fail(reader.ReadIdentity(info_)) != 0) return error_;
    return Fail(ReadKeys(reader));
}

SecureBytes TKeyPairCert::ToFileBytes() {
    const SecureText text = ToText();
    if (error_ != 0) return {};
    // The intermediate code-page string is wiped once copied, and CR LF ends the single line.
    std::string codePage = Utf8ToWindows1252(text);
    SecureBytes bytes(codePage.begin(), codePage.end());
    SecureWipe(codePage.data(), codePage.size());
    bytes.push_back('\r');
    bytes.push_back('\n');
    return bytes;
}

int32_t TKeyPairCert::FromFileBytes(std::span<const uint8_t> bytes) {
    error_ = 0;
    // Empty input returns 0 and leaves the pair as it was, without the wipe FromText would do.
    if (bytes.empty()) return 0;
    // Only the first line is read; bytes from the first CR or LF onward, such as the saved CR LF,
    // are ignored.
    const auto end = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b == '\r' || b == '\n'; });
    const std::string_view line(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(end - bytes.begin()));
    std::string text = Windows1252ToUtf8(line);
    FromText(text);
    SecureWipe(text.data(), text.size());
    // FromText's return value is not used; its result is read back from error_.
    return error_;
}

void TKeyPairCert::Wipe() {
    eccKeyPair_.Clear();
    rsaKeyPair_.Clear();
    info_.Clear();
}

std::string TKeyPairCert::GetErrorMessage() const { return GetErrorText(error_); }

}  // namespace juv
