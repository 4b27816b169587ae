#include "pki/EncryptedKeyPairCert.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "crypto/AES.h"
#include "crypto/AESClass.h"
#include "crypto/Codecs.h"
#include "crypto/FileIO.h"
#include "crypto/PBKDF2.h"
#include "pki/StoreFiles.h"
#include "platform/AsciiText.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "services/Converter.h"
#include "services/ErrorManagement.h"
#include "services/OperationTrace.h"

namespace juv {

namespace {

constexpr int kTraceImport = 114;
constexpr int kTraceExport = 115;
constexpr int kTraceEncrypt = 116;
constexpr int kTraceOpen = 117;
constexpr int kTraceOpenFromPath = 118;
constexpr int kTraceDeriveKey = 119;
constexpr int kTraceChangePassword = 120;
constexpr int kTraceChangeArchivedPassword = 121;
constexpr int kTraceWriteSaltHeader = 122;
constexpr int kTraceReadSaltHeader = 123;

constexpr size_t kSaltTextLength = 64;
constexpr uint32_t kIterations = 10000;
constexpr uint32_t kKeyBits = 256;
constexpr uint32_t kAES256 = 2;
constexpr mode_t kKeyFileMode = 0400;
// Far above the largest key-pair file (RSA-4096 with long names): anything bigger is not a key file.
constexpr int64_t kMaxKeyFileBytes = 1 << 20;

// Salts and derived keys travel as exactly 64 hexadecimal characters.
bool Is64Hex(std::string_view text) { return text.size() == kSaltTextLength && TConverter().IsHex(text); }

std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Two names of one file (a copy of it onto itself would end with its deletion in a move).
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// 0; -203 when the file cannot be read; -11215 when it is too big to be a key file.
int32_t ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
    CFile file(path.c_str(), "rb");
    const int64_t size = file ? file.Size() : -1;
    if (size < 0) return kAESFileFailed;
    if (size > kMaxKeyFileBytes) return kKeyPairFormat;
    out.resize(static_cast<size_t>(size));
    return file.ReadFull(out.data(), out.size()) == out.size() ? 0 : kAESFileFailed;
}

// The parts become the read-only file at path only once all of them are on the disk. On any failure
// the old file stays as it was.
bool ReplaceFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts) {
    TempOutputFile out(path.c_str(), {.mode = kKeyFileMode, .sync = true});
    if (!out) return false;
    for (const auto part : parts)
        if (!out.file().WriteAll(part.data(), part.size())) return false;
    return out.Commit();
}

// The name, less ".priv", of the folder's first key file in name order, or "".
std::string FirstKeyFileId(const std::string& folder) {
    const std::vector<std::string> names = KeyFileNames(folder);
    return names.empty() ? "" : names.front().substr(0, names.front().size() - kKeyFileExtension.size());
}

// The key file of that base name in the folder, named as it is given.
std::string KeyFileIn(const std::string& folder, const std::string& name) {
    return folder + name + std::string(kKeyFileExtension);
}

// The key pair behind the certificate: the same identifier and public key.
bool IsKeyOf(TKeyPairCert& pair, const TCertificate& certificate) {
    const std::unique_ptr<TCertificate> own = pair.MakeCertificate(false);
    return own && EqualsIgnoringAsciiCase(own->GetInfoCert().GetId(), certificate.GetInfoCert().GetId()) &&
           own->SamePublicKey(certificate);
}

}  // namespace

struct TEncryptedKeyPairCert::Plain {
    SecureBytes bytes;
    std::unique_ptr<TKeyPairCert> pair;
};

TEncryptedKeyPairCert::TEncryptedKeyPairCert(std::string certFolder, std::string archiveFolder,
                                             std::string_view saltText, LogSink& log)
    : TEncryptedKeyPairCert(certFolder, std::move(archiveFolder), saltText, log, FirstKeyFileId(certFolder)) {}

TEncryptedKeyPairCert::TEncryptedKeyPairCert(std::string certFolder, std::string archiveFolder,
                                             std::string_view saltText, LogSink& log, std::string certId)
    : certId_(std::move(certId)),
      certFolder_(std::move(certFolder)),
      archiveFolder_(std::move(archiveFolder)),
      log_(log) {
    TConverter().HexToBytes(saltText, salt_);
}

TEncryptedKeyPairCert::~TEncryptedKeyPairCert() {
    SecureWipe(salt_.data(), salt_.size());
    certId_.clear();
}

std::string TEncryptedKeyPairCert::GetErrorMessage() const { return GetErrorText(error_); }

std::string TEncryptedKeyPairCert::SaltText() const {
    std::string text;
    AppendHex(salt_, text);
    return text;
}

SecureBytes TEncryptedKeyPairCert::DeriveKeyBytes(std::string_view password, std::string_view saltText) {
    OperationTrace trace(log_, kTraceDeriveKey);
    if (!Is64Hex(saltText)) {
        Fail(kCodecBadText);
        return {};
    }
    std::array<uint8_t, 32> salt{};
    WipeOnExit wipeSalt(salt);
    TConverter converter;
    converter.HexToBytes(saltText, salt);
    // The password's 8-bit form and its terminating zero; PBKDF2 refuses more than 255 characters.
    SecureBytes text(Utf16Length(password) + 1, 0);
    converter.StringToBytes(password, std::span(text).first(text.size() - 1));
    TPBKDF2KeyDerivation derivation(kKeyBits, salt.data(), salt.size(), kIterations, kHashFamilySHA2, 256);
    SecureBytes key(kKeyBits / 8);
    if (derivation.Derive(reinterpret_cast<const char*>(text.data()), key.data()) != 0) {
        Fail(derivation.GetError());
        return {};
    }
    trace.End();
    return key;
}

SecureText TEncryptedKeyPairCert::DeriveKey(std::string_view password, std::string_view saltText) {
    error_ = 0;
    const SecureBytes key = DeriveKeyBytes(password, saltText);
    SecureText hex;
    if (!key.empty()) AppendHex(key, hex);
    return hex;
}

int32_t TEncryptedKeyPairCert::WriteSaltHeader(std::string_view saltText, std::span<const uint8_t> encrypted,
                                               const std::string& path) {
    OperationTrace trace(log_, kTraceWriteSaltHeader);
    const bool written = ReplaceFile(path, {Bytes(saltText), encrypted});
    trace.End();
    return written ? 0 : Fail(kAESFileFailed);
}

int32_t TEncryptedKeyPairCert::ReadSaltHeader(const std::string& path, std::vector<uint8_t>& encrypted) {
    OperationTrace trace(log_, kTraceReadSaltHeader);
    int32_t code = ReadWhole(path, encrypted);
    const std::string_view header(reinterpret_cast<const char*>(encrypted.data()),
                                  std::min(encrypted.size(), kSaltTextLength));
    if (code == 0 && !Is64Hex(header)) code = kKeyPairFormat;
    if (code == 0) {
        TConverter().HexToBytes(header, salt_);
        encrypted.erase(encrypted.begin(), encrypted.begin() + kSaltTextLength);
    }
    trace.End();
    return code == 0 ? 0 : Fail(code);
}

int32_t TEncryptedKeyPairCert::EncryptKeyBytes(const std::string& path, std::span<const uint8_t> plain,
                                               std::string_view password, std::string_view saltText) {
    OperationTrace trace(log_, kTraceEncrypt);
    log_.Log(std::string(saltText));
    const SecureBytes key = DeriveKeyBytes(password, saltText);
    if (key.empty()) return error_;
    std::vector<uint8_t> encrypted((plain.size() & ~size_t{15}) + 2 * kAESBlockSize);
    uint32_t length = 0;
    TAESEncryption aes(key.data(), kAES256, kAESModeCBC);
    aes.EncryptBuffer(plain.data(), static_cast<uint32_t>(plain.size()), encrypted.data(), length);
    if (aes.GetLastError() != 0) return Fail(aes.GetLastError());
    encrypted.resize(length);
    if (WriteSaltHeader(saltText, encrypted, path) != 0) return error_;
    trace.End();
    return 0;
}

int32_t TEncryptedKeyPairCert::EncryptKeyFile(TKeyPairCert& keyPair, std::string_view password,
                                              std::string_view saltText) {
    error_ = 0;
    const SecureBytes plain = keyPair.ToFileBytes();
    if (keyPair.GetError() != 0) return Fail(keyPair.GetError());
    return EncryptKeyBytes(KeyFileIn(certFolder_, certId_), plain, password, saltText);
}

int32_t TEncryptedKeyPairCert::Decrypt(std::span<const uint8_t> encrypted, std::span<const uint8_t> key, Plain& plain) {
    // No whole block after the IV (the library would see a null pointer for an empty rest).
    if (encrypted.size() < 2 * kAESBlockSize) return Fail(kAESTooShort);
    plain.bytes.resize(encrypted.size());
    uint32_t length = 0;
    TAESEncryption aes(key.data(), kAES256, kAESModeCBC);
    aes.DecryptBuffer(encrypted.data(), static_cast<uint32_t>(encrypted.size()), plain.bytes.data(), length);
    if (aes.GetLastError() != 0) return Fail(aes.GetLastError());
    plain.bytes.resize(length);
    // The padding test lets about one wrong password in fifteen through: the text must also read as a
    // key pair (an empty text would leave a default key pair that looks valid).
    if (plain.bytes.empty()) return Fail(kKeyPairFormat);
    plain.pair = std::make_unique<TKeyPairCert>();
    return Fail(plain.pair->FromFileBytes(plain.bytes));
}

void TEncryptedKeyPairCert::CopyKeyFile(const std::string& from, const std::string& to) {
    std::vector<uint8_t> bytes;
    int32_t code = ReadWhole(from, bytes);
    if (code == 0 && !ReplaceFile(to, {bytes})) code = kAESFileFailed;
    if (code != 0) throw CertificateError(GetErrorText(Fail(code)));
}

std::unique_ptr<TKeyPairCert> TEncryptedKeyPairCert::Open(const std::string& path, const std::string& installPath,
                                                          std::string_view password, int traceNumber) {
    error_ = 0;
    OperationTrace trace(log_, traceNumber);
    if (!IsFile(path)) {
        Fail(kKeyFileMissing);
        return nullptr;
    }
    std::vector<uint8_t> encrypted;
    if (ReadSaltHeader(path, encrypted) != 0) return nullptr;
    const SecureBytes key = DeriveKeyBytes(password, SaltText());
    Plain plain;
    if (key.empty() || Decrypt(encrypted, key, plain) != 0) return nullptr;
    // Only a key file whose password is proven replaces the store's.
    if (!installPath.empty() && !SameFile(path, installPath)) CopyKeyFile(path, installPath);
    trace.End();
    return std::move(plain.pair);
}

std::unique_ptr<TKeyPairCert> TEncryptedKeyPairCert::OpenKeyPair(const std::string& path, std::string_view password) {
    return Open(path, KeyFileIn(certFolder_, certId_), password, kTraceOpen);
}

std::unique_ptr<TKeyPairCert> TEncryptedKeyPairCert::OpenOwnKeyFile(std::string_view password) {
    if (certId_ == "0") {
        error_ = 0;
        return nullptr;
    }
    return OpenKeyPair(KeyFileIn(certFolder_, certId_), password);
}

std::unique_ptr<TKeyPairCert> TEncryptedKeyPairCert::OpenKeyPairFromPath(const std::string& path,
                                                                         const std::string& baseName,
                                                                         std::string_view password) {
    return Open(path, KeyFileIn(archiveFolder_, baseName), password, kTraceOpenFromPath);
}

int32_t TEncryptedKeyPairCert::ImportKeyFile(const std::string& sourcePath, std::string_view sourcePassword,
                                             std::string_view newPassword, std::string_view saltText,
                                             const TCertificate* expected) {
    error_ = 0;
    OperationTrace trace(log_, kTraceImport);
    // Opened without being installed: the store's key file changes only when the new one is written.
    const std::unique_ptr<TKeyPairCert> pair = Open(sourcePath, "", sourcePassword, kTraceOpen);
    if (!pair) return error_;
    if (expected != nullptr && !IsKeyOf(*pair, *expected)) return Fail(kKeyPairFormat);
    // The stores name key files by the upper-case identifier, whatever case the key pair writes it in.
    certId_ = AsciiUpper(pair->GetInfo().GetId());
    if (EncryptKeyFile(*pair, newPassword, saltText) != 0) return error_;
    trace.End();
    return 0;
}

int32_t TEncryptedKeyPairCert::Export(const std::string& destination, bool removeKeyFile) {
    error_ = 0;
    OperationTrace trace(log_, kTraceExport);
    const std::string own = KeyFileIn(certFolder_, certId_);
    if (!IsFile(own)) {
        Fail(kKeyFileMissing);
    } else if (!SameFile(own, destination)) {
        // Synced, the copy's name on the disk before anything may take the key file's away.
        CopyKeyFile(own, destination);
        if (removeKeyFile && unlink(own.c_str()) != 0) Fail(kAESFileFailed);
    }
    trace.End();
    return error_;
}

int32_t TEncryptedKeyPairCert::CopyKeyFileTo(const std::string& destination) { return Export(destination, false); }

int32_t TEncryptedKeyPairCert::ExportKeyFile(const std::string& destination) { return Export(destination, true); }

int32_t TEncryptedKeyPairCert::ChangePasswordIn(const std::string& folder, std::string_view oldKey,
                                                std::string_view newPassword, StagedFiles* staged, int traceNumber) {
    error_ = 0;
    OperationTrace trace(log_, traceNumber);
    if (!Is64Hex(oldKey)) return Fail(kCodecBadText);
    SecureBytes key(kKeyBits / 8);
    TConverter().HexToBytes(oldKey, key);
    const std::string path = KeyFileIn(folder, certId_);
    if (!IsFile(path)) {
        Fail(kKeyFileMissing);
        trace.End();
        return error_;
    }
    std::vector<uint8_t> encrypted;
    Plain plain;
    if (ReadSaltHeader(path, encrypted) != 0 || Decrypt(encrypted, key, plain) != 0) return error_;
    // The same salt, and the text as it was decrypted: only the password changes.
    const std::string output = staged != nullptr ? staged->Stage(path) : path;
    if (EncryptKeyBytes(output, plain.bytes, newPassword, SaltText()) != 0) return error_;
    trace.End();
    return 0;
}

int32_t TEncryptedKeyPairCert::ChangePassword(std::string_view oldKey, std::string_view newPassword,
                                              StagedFiles* staged) {
    return ChangePasswordIn(certFolder_, oldKey, newPassword, staged, kTraceChangePassword);
}

int32_t TEncryptedKeyPairCert::ChangePasswordFromPath(std::string_view oldKey, std::string_view newPassword,
                                                      StagedFiles* staged) {
    return ChangePasswordIn(archiveFolder_, oldKey, newPassword, staged, kTraceChangeArchivedPassword);
}

}  // namespace juv
