// Part of TCertManager (pki/CertManagement.h): the store's own certificates: creation, import with a key
// file, judgement, renewal, the password key and its changes, and mailing to contacts.
#include "pki/CertManagement.h"

#include "pki/CertificateTable.h"
#include "pki/StoreFiles.h"
#include "platform/AsciiText.h"
#include "platform/SqliteDatabase.h"
#include "platform/Text.h"
#include "services/OperationTrace.h"

namespace juv {

namespace {

constexpr int kTraceIsValidEmail = 52;
constexpr int kTraceRenewOwnCertificate = 63;
constexpr int kTraceCreateOwnCertificate = 64;
constexpr int kTraceImportOwnCertificate = 65;
constexpr int kTraceCheckOwnImport = 66;
constexpr int kTraceCheckCertificate = 75;
constexpr int kTraceCheckCertificateOffline = 76;
constexpr int kTraceSetValidity = 78;
constexpr int kTraceDeriveKey = 83;
constexpr int kTraceChangeKeyPassword = 84;
constexpr int kTraceChangeArchivedKeysPassword = 85;
constexpr int kTraceSendOwnCertificate = 86;
constexpr int kTraceCheckOwnCertificates = 88;

constexpr size_t kMaxFieldChars = 256;

// An own certificate that can no longer serve: expired, revoked (itself or its issuer), or damaged (its
// identifier, or a signature that does not hold). A code that only says it cannot be judged now (no
// trusted revocation list, an issuer's file missing) or that it waits for its signature is no reason.
bool CallsForRenewal(int32_t code) {
    switch (code) {
        case kCertExpired:
        case kCertRevoked:
        case kIssuerRevoked:
        case kInfoIdFormat:
        case kChainBroken:
            return true;
        default:
            return false;
    }
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    return AsciiUpper(text).find(AsciiUpper(part)) != std::string::npos;
}

}  // namespace

bool TCertManager::IsValidEmail(std::string_view address) {
    error_ = 0;
    OperationTrace trace(log_, kTraceIsValidEmail);
    if (address.empty()) return false;
    const size_t at = address.find('@');
    const size_t dot = at == std::string_view::npos ? at : address.find('.', at);
    trace.End();
    return dot != std::string_view::npos && dot + 1 < address.size();
}

std::unique_ptr<TCertificate> TCertManager::MakeOwnFiles(const TInfoCert& identity, uint8_t selfSign,
                                                         std::string_view password, std::string_view salt) {
    TKeyPairCert pair(identity, true);
    std::unique_ptr<TCertificate> certificate = pair.GetError() == 0 ? pair.MakeCertificate(selfSign != 0) : nullptr;
    if (!certificate) {
        Fail(pair.GetError());
        return nullptr;
    }
    const std::string& uid = identity.GetId();
    if (!NameFiles(NewEntries(uid, true))) return nullptr;
    if (certificate->SaveToFile(CertificateFilePath(certFolder_, uid)) != 0) {
        Fail(certificate->GetError());
        return nullptr;
    }
    // The key pair goes straight from memory into its encrypted file: no clear key file is written. Each
    // file is written synced with its folder's entry: both are on the disk before the row that names them.
    const std::unique_ptr<TEncryptedKeyPairCert> keyFile = KeyFileOf(uid, salt);
    if (keyFile->EncryptKeyFile(pair, password, salt) != 0) Fail(keyFile->GetError());
    // Files no row names are the change's end's to move into the archive.
    return error_ == 0 ? std::move(certificate) : nullptr;
}

int32_t TCertManager::CreateOwnCertificate(std::string_view lastName, std::string_view firstName,
                                           std::string_view email, int32_t type, int32_t rights, int32_t algorithm,
                                           uint8_t selfSign, std::string_view password, std::string_view salt) {
    error_ = 0;
    OperationTrace trace(log_, kTraceCreateOwnCertificate);
    if (lastName.empty()) return Fail(kStoreLastNameEmpty);
    if (Utf16Length(lastName) > kMaxFieldChars) return Fail(kInfoLastNameTooLong);
    if (Utf16Length(firstName) > kMaxFieldChars) return Fail(kInfoFirstNameTooLong);
    if (Utf16Length(email) > kMaxFieldChars) return Fail(kInfoEmailTooLong);
    if (!email.empty() && !IsValidEmail(email)) return Fail(kStoreInvalidEmail);
    TInfoCert identity;
    if (identity.NewIdentity(firstName, lastName, email, type, rights, algorithm) != 0)
        return Fail(identity.GetError());
    const ChangeScope change(*this);
    const std::unique_ptr<TCertificate> certificate = MakeOwnFiles(identity, selfSign, password, salt);
    if (!certificate || AddCertificate(*certificate, 1) != 0) return error_;
    trace.End();
    return 0;
}

int32_t TCertManager::CheckOwnImport(const std::string& certificatePath, const std::string& keyPath,
                                     std::string_view email) {
    error_ = 0;
    OperationTrace trace(log_, kTraceCheckOwnImport);
    if (certificatePath.empty()) return kCertFormat;
    if (keyPath.empty()) return kKeyPairFormat;
    TCertificate certificate;
    // A file without a line leaves a certificate without identifier, which names no key file.
    if (certificate.LoadFromFile(certificatePath) != 0 || certificate.GetInfoCert().GetId().empty()) return kCertFormat;
    if (!ContainsIgnoringCase(keyPath, certificate.GetInfoCert().GetId())) return kKeyPairFormat;
    if (certificate.GetInfoCert().GetEmail() != email) return kCertFormat;
    trace.End();
    return 1;
}

// An own certificate's identifier names the files its import writes: one that a row already holds, or
// the authority's root (whose file lies in the folder without a row), would give the import another
// certificate's files. Only the own row of this very certificate may hold it: importing it again stores
// its key again.
int32_t TCertManager::CheckOwnIdentifier(TCertificate& certificate) {
    const std::string& uid = certificate.GetInfoCert().GetId();
    if (IsAuthorityIdentifier(uid)) return Fail(kNotPinnedRoot);
    const int32_t index = GetIndexByUID(uid);
    if (error_ != 0 || index < 0) return error_;
    const bool own = IsOwn(index);
    if (error_ != 0) return error_;
    if (!own) return Fail(kStoreOwnerMismatch);
    const std::unique_ptr<TCertificate> stored = RowCertificate(index);
    if (!stored) return error_;
    return stored->ToString(true) == certificate.ToString(true) ? 0 : Fail(kCertFormat);
}

// The row, the key file and the certificate file together: the row is committed only once both files
// are written, each replaced whole.
int32_t TCertManager::StoreOwnImport(TCertificate& certificate, const std::string& keyPath,
                                     std::string_view keyPassword, std::string_view masterPassword,
                                     std::string_view salt) {
    const std::string uid = certificate.GetInfoCert().GetId();
    const std::unique_ptr<TEncryptedKeyPairCert> keyFile = KeyFileOf(uid, salt);
    try {
        SqliteTransaction transaction = table_->Transaction();
        if (AddCertificate(certificate, 1) != 0) return error_;
        if (keyFile->ImportKeyFile(keyPath, keyPassword, masterPassword, salt, &certificate) != 0)
            return Fail(keyFile->GetError());
        // Both files synced with their folder's entries: on the disk before the row.
        if (certificate.SaveToFile(CertificateFilePath(certFolder_, uid)) != 0) return Fail(certificate.GetError());
        transaction.Commit();
    } catch (const SqliteError&) {
        return Fail(kStoreQuery);
    }
    return 0;
}

int32_t TCertManager::ImportOwnCertificate(const std::string& certificatePath, const std::string& keyPath,
                                           std::string_view keyPassword, std::string_view masterPassword,
                                           std::string_view email, std::string_view salt) {
    error_ = 0;
    OperationTrace trace(log_, kTraceImportOwnCertificate);
    const int32_t check = CheckOwnImport(certificatePath, keyPath, email);
    if (check != 1) {
        Fail(check);
        trace.End();
        return error_;
    }
    TCertificate certificate(certificatePath);
    if (CheckOwnIdentifier(certificate) != 0) return error_;
    const std::string uid = certificate.GetInfoCert().GetId();
    const ChangeScope change(*this);
    // Files already there belong to this certificate (its own row) or to no row at all: they stay.
    if (!NameFiles(NewEntries(uid, true)) ||
        StoreOwnImport(certificate, keyPath, keyPassword, masterPassword, salt) != 0)
        return error_;
    trace.End();
    return 0;
}

std::unique_ptr<TCertificate> TCertManager::OwnCertificate(std::string_view address) {
    const int32_t index = GetOwnIndexByEmail(address);
    if (error_ != 0) return nullptr;
    if (index < 0) {
        Fail(kStoreNotFound);
        return nullptr;
    }
    return RowCertificate(index);
}

int32_t TCertManager::RenewOwnCertificate(std::string_view password, std::string_view email, std::string_view salt) {
    error_ = 0;
    OperationTrace trace(log_, kTraceRenewOwnCertificate);
    const std::unique_ptr<TCertificate> old = OwnCertificate(email);
    TInfoCert identity;
    if (old) {
        const TInfoCert& info = old->GetInfoCert();
        if (identity.NewIdentity(info.GetFirstName(), info.GetLastName(), info.GetEmail(), info.GetType(),
                                 info.GetRights(), info.GetAlgorithm()) != 0)
            Fail(identity.GetError());
    }
    // The new certificate exists before the old one leaves: a failure on the way leaves the old one.
    const ChangeScope change(*this);
    const std::unique_ptr<TCertificate> renewed = error_ == 0 ? MakeOwnFiles(identity, 0, password, salt) : nullptr;
    if (renewed) MoveOwnFiles(*old, email, salt, renewed.get());
    trace.End();
    return error_;
}

int32_t TCertManager::JudgeCertificate(TCertificate& certificate, bool online) {
    switch (certificate.GetInfoCert().GetAuthorityType()) {
        case kSignedByRoot:
            return online ? authority_.VerifyCertificate(certificate, certFolder_) : 0;
        case kSelfSigned:
            return certificate.CheckValidity();
        default: {
            const int32_t code = certificate.CheckValidity();
            const auto& start = certificate.GetInfoCert().GetValidFrom();
            return code == 0 && start && DateTime::Now() > start->AddMonths(1) ? kStoreNotSignedByAuthority : code;
        }
    }
}

int32_t TCertManager::CheckRow(int32_t index, bool online, int number) {
    error_ = 0;
    OperationTrace trace(log_, number);
    // A file that does not read as a certificate: its code is the judgement.
    const std::unique_ptr<TCertificate> certificate = RowCertificate(index);
    if (!certificate) return error_;
    const int32_t code = JudgeCertificate(*certificate, online);
    trace.End();
    return code;
}

int32_t TCertManager::CheckCertificate(int32_t index) { return CheckRow(index, true, kTraceCheckCertificate); }

int32_t TCertManager::CheckCertificateOffline(int32_t index) {
    return CheckRow(index, false, kTraceCheckCertificateOffline);
}

int32_t TCertManager::SetValidity(int32_t index, int32_t code) {
    error_ = 0;
    OperationTrace trace(log_, kTraceSetValidity);
    try {
        table_->SetValidity(index, code);
    } catch (const SqliteError&) {
        Fail(kStoreQuery);
    }
    trace.End();
    return error_;
}

std::optional<std::vector<std::string>> TCertManager::CheckOwnCertificates(std::string_view password,
                                                                           std::string_view salt) {
    error_ = 0;
    OperationTrace trace(log_, kTraceCheckOwnCertificates);
    // Read whole first: renewals rewrite the rows being walked.
    std::vector<std::pair<int32_t, std::string>> rows;
    try {
        rows = table_->OwnRows();
    } catch (const SqliteError&) {
        Fail(kStoreQuery);
        return std::nullopt;
    }
    std::vector<std::string> renewed;
    int32_t failure = 0;
    for (const auto& [index, email] : rows) {
        if (!CallsForRenewal(CheckCertificate(index))) continue;
        if (RenewOwnCertificate(password, email, salt) == 0)
            renewed.push_back(email);
        else
            failure = error_;
    }
    error_ = failure;
    trace.End();
    return renewed;
}

SecureText TCertManager::DeriveKey(std::string_view password, std::string_view salt) {
    error_ = 0;
    OperationTrace trace(log_, kTraceDeriveKey);
    TEncryptedKeyPairCert keyFile(certFolder_, archiveFolder_, salt, log_, "");
    SecureText key = keyFile.DeriveKey(password, salt);
    if (key.empty()) {
        Fail(keyFile.GetError());
        return key;
    }
    trace.End();
    return key;
}

int32_t TCertManager::ChangeKeyPassword(std::string_view oldKey, std::string_view newPassword, std::string_view email,
                                        std::string_view salt, StagedFiles* staged) {
    error_ = 0;
    OperationTrace trace(log_, kTraceChangeKeyPassword);
    const std::unique_ptr<TEncryptedKeyPairCert> keyFile = OpenKeyPairStore(email, salt);
    if (!keyFile) return error_;
    if (keyFile->ChangePassword(oldKey, newPassword, staged) != 0) return Fail(keyFile->GetError());
    trace.End();
    return 0;
}

std::vector<std::string> TCertManager::ChangeArchivedKeysPassword(std::string_view oldKey, std::string_view newPassword,
                                                                  std::string_view salt, StagedFiles* staged) {
    error_ = 0;
    OperationTrace trace(log_, kTraceChangeArchivedKeysPassword);
    std::vector<std::string> failed;
    // Each file is replaced whole once the old key has opened it: it reads under one of the passwords.
    for (const std::string& name : KeyFileNames(archiveFolder_)) {
        TEncryptedKeyPairCert keyFile(certFolder_, archiveFolder_, salt, log_, ArchivedKeyId(name));
        if (keyFile.ChangePasswordFromPath(oldKey, newPassword, staged) != 0) {
            Fail(keyFile.GetError());
            failed.push_back(name);
        }
    }
    trace.End();
    return failed;
}

int32_t TCertManager::SendOwnCertificate(std::string_view email, CertificateMailer& mailer,
                                         const std::vector<std::string>& recipients) {
    error_ = 0;
    OperationTrace trace(log_, kTraceSendOwnCertificate);
    const std::unique_ptr<TCertificate> certificate = OwnCertificate(email);
    if (!certificate) return error_;
    const std::string text = certificate->ToString(true);
    if (certificate->GetError() != 0) return Fail(certificate->GetError());
    for (const std::string& contact : recipients)
        if (!contact.empty()) mailer.SendCertificate(std::string(email), contact, text);
    trace.End();
    return 0;
}

}  // namespace juv
