// One password-protected private-key file of a certificate store: "<UID>.priv" in the store's
// certificate folder (current keys) or its archive folder (keys of renewed and deleted certificates).
//
// ".priv": the salt as 64 hexadecimal characters, then the AES file format (16-byte random IV, then
// AES-256-CBC with PKCS#7 padding) of the plain key-pair file (the "PRV" text and CR LF). The AES key
// is PBKDF2-HMAC-SHA-256 of the password's 8-bit form with the 32 salt bytes, 10,000 iterations.
//
// The plain key text exists only in memory, in buffers that wipe themselves. A key file is replaced by
// a complete new file renamed over it (mode 0400), so a failure at any step leaves the old file as it
// was; a password is proven (the text decrypts and reads as a key pair) before any file changes.
// Operations write their trace lines to the log the object is given.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/SecureMemory.h"
#include "pki/CertificateText.h"
#include "pki/KeyPairCert.h"
#include "platform/StagedFiles.h"
#include "services/LogSink.h"

namespace juv {

constexpr int32_t kKeyFileMissing = -11256;

class TEncryptedKeyPairCert {
public:
    // Folders end with "/". certId := the name, less ".priv", of the first "*.priv" file (not a folder)
    // the certificate folder lists, or "" when there is none. The salt text is decoded into the salt;
    // a text that does not decode is not reported. The log must outlive the object.
    TEncryptedKeyPairCert(std::string certFolder, std::string archiveFolder, std::string_view saltText, LogSink& log);
    // The same with certId given: the folder is not listed.
    TEncryptedKeyPairCert(std::string certFolder, std::string archiveFolder, std::string_view saltText, LogSink& log,
                          std::string certId);
    // Wipes the salt.
    ~TEncryptedKeyPairCert();
    TEncryptedKeyPairCert(const TEncryptedKeyPairCert&) = delete;
    TEncryptedKeyPairCert& operator=(const TEncryptedKeyPairCert&) = delete;

    const std::string& GetCertId() const { return certId_; }
    void SetCertId(std::string certId) { certId_ = std::move(certId); }
    int32_t GetError() const { return error_; }
    std::string GetErrorMessage() const;

    // The key of a password and a salt text (64 hexadecimal characters, else -16) as 64 upper-case
    // hexadecimal characters; "" with the error on failure (-10405 for more than 255 characters).
    SecureText DeriveKey(std::string_view password, std::string_view saltText);

    // Writes the key pair as the key file of certId in the certificate folder, under the password and
    // the salt text (which becomes the file's header). The key pair's error is taken over; -203 when
    // the file cannot be written (an older key file then stays as it was).
    int32_t EncryptKeyFile(TKeyPairCert& keyPair, std::string_view password, std::string_view saltText);

    // The key pair of the key file at path, owned by the caller, or null with the error: -11256 without
    // the file, -203 when it cannot be read, -11215 for a file without a complete salt header or whose
    // text is not a key pair, the AES codes (a wrong password mostly gives -208, else -11215).
    // Once opened, a key file from another path is installed as the key file of certId (a copy
    // renamed over it); a failure of that copy throws Exception.
    std::unique_ptr<TKeyPairCert> OpenKeyPair(const std::string& path, std::string_view password);
    // OpenKeyPair of the key file of certId; null with error 0 when certId is "0".
    std::unique_ptr<TKeyPairCert> OpenOwnKeyFile(std::string_view password);
    // As OpenKeyPair, installing into the archive folder under baseName instead.
    std::unique_ptr<TKeyPairCert> OpenKeyPairFromPath(const std::string& path, const std::string& baseName,
                                                      std::string_view password);

    // Stores a key file from elsewhere as this store's key file under the new password and the salt
    // text; certId becomes the key pair's UID in upper case. With an expected certificate, a key pair
    // of another UID or public key is refused (-11215). Nothing in the store changes unless it all
    // succeeds.
    int32_t ImportKeyFile(const std::string& sourcePath, std::string_view sourcePassword, std::string_view newPassword,
                          std::string_view saltText, const TCertificate* expected = nullptr);
    // Copies the key file of certId to the destination, replacing a file there (a destination that is
    // the key file itself changes nothing); the copy and its folder's entry are on the disk when it
    // returns. Without the key file: -11256 and nothing is copied. A copy that fails throws Exception.
    // The first half of a move whose second, the key file's removal, waits for the change that stops
    // naming it.
    int32_t CopyKeyFileTo(const std::string& destination);
    // Moves the key file of certId to the destination: CopyKeyFileTo, then the key file is removed
    // (-203 when it cannot be). A copy that fails throws Exception and the key file stays.
    int32_t ExportKeyFile(const std::string& destination);

    // Re-encrypts the key file of certId under the new password with the salt of the file. oldKey is
    // DeriveKey of the old password (64 hexadecimal characters, else -16). The file changes only once
    // the old key has opened it and the new file is complete; with staged files, the new file is
    // staged beside it instead and the key file stays until their commit.
    int32_t ChangePassword(std::string_view oldKey, std::string_view newPassword, StagedFiles* staged = nullptr);
    // The same for the key file of certId in the archive folder.
    int32_t ChangePasswordFromPath(std::string_view oldKey, std::string_view newPassword,
                                   StagedFiles* staged = nullptr);

private:
    struct Plain;  // the decrypted key-pair file and the key pair it reads as

    int32_t Fail(int32_t code) { return error_ = code; }
    SecureBytes DeriveKeyBytes(std::string_view password, std::string_view saltText);
    // Writes the key file at path.
    int32_t EncryptKeyBytes(const std::string& path, std::span<const uint8_t> plain, std::string_view password,
                            std::string_view saltText);
    std::unique_ptr<TKeyPairCert> Open(const std::string& path, const std::string& installPath,
                                       std::string_view password, int traceNumber);
    // IV and ciphertext of a key file into plain, which must read as a key pair; 0 or the error.
    int32_t Decrypt(std::span<const uint8_t> encrypted, std::span<const uint8_t> key, Plain& plain);
    // Copies a key file whole over another (read-only); a copy that fails throws Exception.
    void CopyKeyFile(const std::string& from, const std::string& to);
    // CopyKeyFileTo, and the key file's removal when asked.
    int32_t Export(const std::string& destination, bool removeKeyFile);
    int32_t ChangePasswordIn(const std::string& folder, std::string_view oldKey, std::string_view newPassword,
                             StagedFiles* staged, int traceNumber);
    // Writes the salt text and then the encrypted content as the file at path, replacing it whole.
    int32_t WriteSaltHeader(std::string_view saltText, std::span<const uint8_t> encrypted, const std::string& path);
    // The file at path less its salt header, which goes into salt_.
    int32_t ReadSaltHeader(const std::string& path, std::vector<uint8_t>& encrypted);
    std::string SaltText() const;

    std::string certId_;
    std::array<uint8_t, 32> salt_{};
    std::string certFolder_;
    std::string archiveFolder_;
    LogSink& log_;
    int32_t error_ = 0;
};

}  // namespace juv
