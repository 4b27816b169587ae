/*
 * Keeps the password-recovery files current: the master store derives a key from the password and
 * the parameters' salt, a recovery certificate read back from the Parameters folder is checked,
 * and the key is encrypted for it and written as one hexadecimal line. DownloadRecoveryKey saves
 * that certificate only after the same check; WriteRecoveryFile downloads and then wraps, and
 * WrapRecoveryKey only wraps. The wrapping paths throw CertificateError with a code's text, while
 * the check and the download return codes.
 */
#include "pki/PasswordRecovery.h"

#include <array>

#include "crypto/SecureMemory.h"
#include "pki/KeyAlgorithm.h"
#include "platform/Exception.h"
#include "platform/LineFile.h"
#include "services/AuthorityRequest.h"
#include "services/ErrorManagement.h"
#include "services/OperationTrace.h"

namespace juv {

namespace {

constexpr int kTraceWriteRecoveryFile = 153;
constexpr int kTraceDownloadRecoveryKey = 154;

// A derived key of any other length counts as a failed derivation and is raised with the master
// store's error.
constexpr size_t kPasswordKeyChars = 64;
// Room for the wrap of the key on either curve: 128 bytes for Ed25519, 160 for Ed511187.
constexpr size_t kRecoveryLineBytes = 160;

// No separator is put between the folder text and the name.
std::string ParametersPath(TParameters& parameters, std::string_view name) {
    std::string path = parameters.GetParametersDir();
    path += name;  // appended, not added: g++ 12 warns falsely on string + string
    return path;
}

[[noreturn]] void Raise(int32_t code) { throw CertificateError(GetErrorText(code)); }

SecureText PasswordKey(TParameters& parameters, TCertManager& masterStore, std::string_view password) {
    SecureText key = masterStore.DeriveKey(password, parameters.GetSalt());
    if (key.size() != kPasswordKeyChars) Raise(masterStore.GetError());
    return key;
}

// The file, not the answer, is what the line is made for: it is checked again as it reads.
void WrapKey(TParameters& parameters, TCertManager& masterStore, const SecureText& key, StagedFiles* staged) {
    TCertificate certificate;
    if (certificate.LoadFromFile(ParametersPath(parameters, kRecoveryCertificateFileName)) != 0)
        Raise(certificate.GetError());
    if (const int32_t code = CheckRecoveryCertificate(certificate, masterStore)) Raise(code);
    const SecureBytes plain(key.begin(), key.end());
    // Zero-filled, so bytes past the encryption's output stay zero; the whole array is hex-encoded
    // whatever length says, so 160 bytes always give 320 characters.
    std::array<uint8_t, kRecoveryLineBytes> wrapped{};
    uint32_t length = 0;
    if (certificate.Encrypt(plain, "", wrapped, &length) != 0) Raise(certificate.GetError());
    std::string line;
    AppendHex(wrapped, line);
    const std::string path = ParametersPath(parameters, kRecoveryFileName);
    // With staged files the line goes to the path Stage returns, not to the recovery file itself.
    if (const std::error_code error = WriteLineFile(staged != nullptr ? staged->Stage(path) : path, {line}))
        throw CertificateError(std::string(kRecoveryFileName) + ": " + error.message());
}

}  // namespace

// Checks run in this order and the first failing one's code is returned, so the algorithm is
// tested only on a certificate whose chain passed.
int32_t CheckRecoveryCertificate(TCertificate& certificate, TCertManager& masterStore) {
    if (!CarriesAuthoritySignature(certificate)) return kStoreNotSignedByAuthority;
    if (const int32_t code = masterStore.GetAuthorityClient().VerifyCertificate(certificate,
                                                                                masterStore.GetCertFolder()))
        return code;
    return IsEdwardsAlgorithm(certificate.GetInfoCert().GetAlgorithm()) ? 0 : kCertDoesNotFit;
}

int32_t DownloadRecoveryKey(TParameters& parameters, TCertManager& masterStore, const HttpClient& client) {
    OperationTrace trace(parameters, kTraceDownloadRecoveryKey);
    TCertificate certificate;
    if (certificate.FromString(AuthorityRequest(client, "IMPREC")) != 0) return certificate.GetError();
    if (const int32_t code = CheckRecoveryCertificate(certificate, masterStore)) return code;
    // Reached only after the check, so a refused or unreadable certificate leaves the saved one as
    // it was.
    if (certificate.SaveToFile(ParametersPath(parameters, kRecoveryCertificateFileName)) != 0)
        return certificate.GetError();
    trace.End();
    return 0;
}

void WrapRecoveryKey(TParameters& parameters, TCertManager& masterStore, std::string_view password,
                     StagedFiles* staged) {
    OperationTrace trace(parameters, kTraceWriteRecoveryFile);
    WrapKey(parameters, masterStore, PasswordKey(parameters, masterStore, password), staged);
    trace.End();
}

void WriteRecoveryFile(TParameters& parameters, TCertManager& masterStore, std::string_view password,
                       const HttpClient& client, StagedFiles* staged) {
    OperationTrace trace(parameters, kTraceWriteRecoveryFile);
    // The key is derived before the download, so a failed derivation throws before any certificate
    // is fetched or saved.
    const SecureText key = PasswordKey(parameters, masterStore, password);
    if (const int32_t code = DownloadRecoveryKey(parameters, masterStore, client)) Raise(code);
    WrapKey(parameters, masterStore, key, staged);
    trace.End();
}

}  // namespace juv
