// Part of TCertManager (pki/CertManagement.h): the start, the authority's root and list, lookups, private
// keys and rows.
#include "pki/CertManagement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "crypto/FileIO.h"
#include "pki/CertificateTable.h"
#include "pki/StoreFiles.h"
#include "platform/AsciiText.h"
#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "platform/SqliteDatabase.h"
#include "services/ErrorManagement.h"
#include "services/OperationTrace.h"

namespace juv {

namespace {

constexpr int kTraceGetCertificateByEmail = 37;
constexpr int kTraceOpenKeyPairStore = 38;
constexpr int kTraceOpenOwnKeyPair = 39;
constexpr int kTraceOpenOwnKeyPairAt = 40;
constexpr int kTraceDeleteCertificate = 41;
constexpr int kTraceDeleteOwnCertificate = 43;
constexpr int kTraceAddCertificate = 44;
constexpr int kTraceUpdateCertificate = 45;
constexpr int kTraceDeleteRow = 46;
constexpr int kTraceDeleteOwnRows = 47;
constexpr int kTraceContainsUID = 48;
constexpr int kTraceIsOwn = 49;
constexpr int kTraceGetIndexByUID = 53;
constexpr int kTraceGetIndexByEmail = 55;
constexpr int kTraceGetCertificate = 56;
constexpr int kTraceGetCertificateAt = 57;
constexpr int kTraceGetUID = 58;
constexpr int kTraceGetEmail = 60;
constexpr int kTraceGetOwnIndexByEmail = 61;
constexpr int kTraceArchiveAndDelete = 62;
constexpr int kTraceFindArchivedKeyPair = 72;
constexpr int kTraceImportAuthorityCertificate = 80;
constexpr int kTraceImportCRL = 82;

constexpr mode_t kDatabaseFileMode = 0600;

// A failure inside a lookup that is not the database's: it ends the lookup as a failed query does.
struct LookupFailed : CertificateError {
    LookupFailed() : CertificateError("a certificate file of the store cannot be read") {}
};

}  // namespace

bool CarriesAuthoritySignature(const TCertificate& certificate) {
    return certificate.GetInfoCert().GetAuthorityType() == kSignedByRoot && !certificate.IsUnsigned();
}

TCertManager::TCertManager(std::string tableName, const HttpClient& client, std::string certFolder,
                           std::string archiveFolder, LogSink& log, MachineIdSource& machineId)
    : certFolder_(std::move(certFolder)),
      archiveFolder_(std::move(archiveFolder)),
      crlPath_(certFolder_ + std::string(kCRLFileName)),
      log_(log),
      machineId_(machineId),
      changes_(certFolder_),
      kept_(certFolder_, kKeptChangeRecordName),
      authority_(crlPath_) {
    bool created = false;
    if (CreatePrivateFolder(certFolder_, created)) FailConstruction(kStoreCertFolder);
    if (CreatePrivateFolder(archiveFolder_, created)) FailConstruction(kStoreArchiveFolder);
    const std::string databasePath = certFolder_ + std::string(kDatabaseFileName);
    const int fd = ::open(databasePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kDatabaseFileMode);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        FailConstruction(kStoreDatabaseFile);
    OpenTable(databasePath, std::move(tableName));
    // A change a killed run left part-way, settled before any of the store's files is read.
    SettleAtOpening();
    ImportAuthorityCertificate(client);
    ImportCRL(client);
    // What the server answered does not end the start: the stored root and list serve meanwhile.
    error_ = 0;
}

// The fresh files of outputs a run killed while writing them left in the store's folders (certificate
// and key files, the root, the list): swept as the run ends, not as it starts, since the certificate
// folder holds a file per correspondent's certificate and the start does not list it.
TCertManager::~TCertManager() {
    RemoveStaleOutputs(certFolder_);
    RemoveStaleOutputs(archiveFolder_);
}

void TCertManager::FailConstruction(int32_t code) {
    const std::string text = GetErrorText(Fail(code));
    log_.Log(text);
    throw CertificateError(text);
}

void TCertManager::OpenTable(const std::string& databasePath, std::string tableName) {
    try {
        table_ = std::make_unique<CertificateTable>(databasePath, std::move(tableName));
    } catch (const SqliteError&) {
        FailConstruction(kStoreConnection);
    } catch (const ArgumentError&) {
        FailConstruction(kStoreConnection);  // a table name no statement may carry
    }
}

std::string TCertManager::GetErrorMessage() const { return GetErrorText(error_); }

// ---- The authority's root and revocation list ----

int32_t TCertManager::ImportAuthorityCertificate(const HttpClient& client) {
    error_ = 0;
    OperationTrace trace(log_, kTraceImportAuthorityCertificate);
    int32_t refused = 0;
    try {
        refused = authority_.DownloadRoot(client, certFolder_);
    } catch (const HttpException&) {
        // The server cannot be reached: the root stored by an earlier run serves.
    }
    // A refused answer wrote nothing, so the stored root is still the trusted one.
    InstallAuthorityCertificate(certFolder_ + std::string(kRootFileName));
    if (refused != 0) return Fail(refused);
    if (error_ == 0) trace.End();
    return error_;
}

int32_t TCertManager::InstallAuthorityCertificate(const std::string& path) {
    error_ = 0;
    return Fail(authority_.InstallRoot(path, certFolder_));
}

bool TCertManager::IsAuthorityIdentifier(std::string_view uid) {
    return !uid.empty() && EqualsIgnoringAsciiCase(uid, authority_.GetCertificate().GetInfoCert().GetId());
}

int32_t TCertManager::ImportCRL(const HttpClient& client) {
    error_ = 0;
    OperationTrace trace(log_, kTraceImportCRL);
    try {
        Fail(authority_.DownloadCRL(client));
    } catch (const HttpException&) {
        // The server cannot be reached: the stored list serves.
    }
    if (authority_.GetCRL().GetStatus() != 0) {
        authority_.LoadCRL();
        if (error_ == 0) Fail(authority_.GetError());
    }
    if (error_ == 0) trace.End();
    return error_;
}

int32_t TCertManager::ReloadCRL(const std::string& path) {
    error_ = 0;
    return Fail(authority_.InstallCRL(path));
}

// ---- Lookups ----

template <class Result, class Body>
std::optional<Result> TCertManager::Query(Body&& body) {
    try {
        return body();
    } catch (const SqliteError&) {
    } catch (const LookupFailed&) {}
    Fail(kStoreQuery);
    return std::nullopt;
}

template <class Result, class Body>
Result TCertManager::Lookup(int number, Result failed, Body&& body) {
    OperationTrace trace(log_, number);
    std::optional<Result> result = Query<Result>(body);
    if (!result) return failed;
    trace.End();
    return std::move(*result);
}

int32_t TCertManager::GetIndexByUID(std::string_view uid) {
    error_ = 0;
    return Lookup(kTraceGetIndexByUID, -1, [&] { return table_->FindUID(uid); });
}

int32_t TCertManager::GetIndexByEmail(std::string_view address) {
    return Lookup(kTraceGetIndexByEmail, -1, [&] { return table_->FindEmail(address); });
}

int32_t TCertManager::GetOwnIndexByEmail(std::string_view address) {
    return Lookup(kTraceGetOwnIndexByEmail, -1, [&] { return table_->FindOwnEmail(address); });
}

std::string TCertManager::GetUID(int32_t index) {
    return Lookup(kTraceGetUID, std::string(), [&] { return table_->UIDAt(index).value_or(""); });
}

std::string TCertManager::GetEmail(int32_t index) {
    return Lookup(kTraceGetEmail, std::string(), [&] { return table_->EmailAt(index).value_or(""); });
}

// The certificate file of a row found; a file that cannot be read fails the lookup.
std::unique_ptr<TCertificate> TCertManager::LoadCertificate(const std::optional<std::string>& uid) {
    if (!uid) return nullptr;
    auto certificate = std::make_unique<TCertificate>();
    if (certificate->LoadFromFile(CertificateFilePath(certFolder_, *uid)) == kCertFileFailed) throw LookupFailed();
    return certificate;
}

std::unique_ptr<TCertificate> TCertManager::GetCertificate(int32_t index) {
    error_ = 0;
    return Lookup(kTraceGetCertificate, std::unique_ptr<TCertificate>(),
                  [&] { return LoadCertificate(table_->UIDAt(index)); });
}

std::unique_ptr<TCertificate> TCertManager::GetCertificateAt(int32_t position) {
    error_ = 0;
    return Lookup(kTraceGetCertificateAt, std::unique_ptr<TCertificate>(), [&]() -> std::unique_ptr<TCertificate> {
        if (position < 0) return nullptr;
        return LoadCertificate(table_->UIDAtPosition(position));
    });
}

std::unique_ptr<TCertificate> TCertManager::GetCertificateByEmail(std::string_view address) {
    error_ = 0;
    return Lookup(kTraceGetCertificateByEmail, std::unique_ptr<TCertificate>(), [&] {
        auto certificate = std::make_unique<TCertificate>();
        const std::string uid = table_->UIDOfEmail(address).value_or("");
        if (uid.size() != kIdChars)
            Fail(kStoreNotFound);
        else if (certificate->LoadFromFile(CertificateFilePath(certFolder_, uid)) == kCertFileFailed)
            Fail(kCertFileFailed);
        return certificate;
    });
}

bool TCertManager::IsOwn(int32_t index) {
    error_ = 0;
    return Lookup(kTraceIsOwn, false, [&] { return table_->IsOwn(index); });
}

bool TCertManager::ContainsUID(std::string_view uid) {
    return Lookup(kTraceContainsUID, false, [&] { return table_->CountUID(uid) == 1; });
}

int32_t TCertManager::GetCount() {
    error_ = 0;
    return Query<int32_t>([&] { return static_cast<int32_t>(table_->Count()); }).value_or(-1);
}

// ---- Private keys ----

std::unique_ptr<TEncryptedKeyPairCert> TCertManager::OpenKeyPairStore(std::string_view address, std::string_view salt) {
    error_ = 0;
    return Lookup(kTraceOpenKeyPairStore, std::unique_ptr<TEncryptedKeyPairCert>(),
                  [&] { return KeyFileOf(table_->UIDOfEmail(address).value_or(""), salt); });
}

std::unique_ptr<TEncryptedKeyPairCert> TCertManager::KeyFileOf(std::string_view uid, std::string_view salt) const {
    return std::make_unique<TEncryptedKeyPairCert>(certFolder_, archiveFolder_, salt, log_, AsciiUpper(uid));
}

OpenedKeyPair TCertManager::OpenOwnKeyPair(std::string_view password, std::string_view address, std::string_view salt) {
    error_ = 0;
    OperationTrace trace(log_, kTraceOpenOwnKeyPair);
    if (OpenedKeyPair kept = KeptOwnKeyPair(password, address)) {
        trace.End();
        return kept;
    }
    const std::unique_ptr<TEncryptedKeyPairCert> keyFile = OpenKeyPairStore(address, salt);
    if (!keyFile) return {};
    CopyBackArchivedKey(keyFile->GetCertId());
    OpenedKeyPair pair = opened_.Open(KeyFilePath(certFolder_, keyFile->GetCertId()), password,
                                      [&] { return keyFile->OpenOwnKeyFile(password); });
    if (!pair) {
        Fail(keyFile->GetError());
        return {};
    }
    keyStores_.uids.insert_or_assign(std::string(address), keyFile->GetCertId());
    trace.End();
    return pair;
}

// A row whose key file only the archive holds: an older table put back, or a renewal an earlier version
// cut short. The key comes back as a copy, the archive keeping its own.
void TCertManager::CopyBackArchivedKey(const std::string& uid) {
    const std::string key = KeyFilePath(certFolder_, uid);
    if (uid.empty() || IsFile(key) || !IsFile(KeyFilePath(archiveFolder_, uid))) return;
    TEncryptedKeyPairCert archived(archiveFolder_, archiveFolder_, "", log_, uid);
    try {
        archived.CopyKeyFileTo(key);
    } catch (const CertificateError&) {  // the opening reports the file it does not find
    }
}

OpenedKeyPair TCertManager::KeptOwnKeyPair(std::string_view password, std::string_view address) {
    if (keyStores_.writes != table_->Writes()) keyStores_ = {table_->Writes(), {}};
    const auto kept = keyStores_.uids.find(address);
    if (kept == keyStores_.uids.end()) return {};
    return opened_.Open(KeyFilePath(certFolder_, kept->second), password, nullptr);
}

void TCertManager::OpenEveryOwnKeyPair(std::string_view password, std::string_view salt) {
    error_ = 0;
    using KeyFiles = std::map<std::string, std::string, std::less<>>;  // address -> identifier
    std::optional<KeyFiles> keyFiles = Query<KeyFiles>([&] {
        KeyFiles found;
        for (const auto& own : table_->OwnRows())
            if (const std::optional<std::string> uid = table_->UIDOfEmail(own.second))
                found.emplace(own.second, AsciiUpper(*uid));
        return found;
    });
    if (!keyFiles) return;
    const auto open = [&](const std::string& uid) noexcept {
        try {
            const std::unique_ptr<TEncryptedKeyPairCert> keyFile = KeyFileOf(uid, salt);
            opened_.Open(KeyFilePath(certFolder_, uid), password, [&] { return keyFile->OpenOwnKeyFile(password); });
        } catch (...) {  // its use meets the failure again, and reports it
        }
    };
    std::vector<std::thread> threads;
    for (const auto& keyFile : *keyFiles) {
        try {
            threads.emplace_back(open, std::cref(keyFile.second));
        } catch (const std::system_error&) {
            open(keyFile.second);  // no thread to be had: opened here
        }
    }
    for (std::thread& thread : threads) thread.join();
    keyStores_ = {table_->Writes(), std::move(*keyFiles)};
}

OpenedKeyPair TCertManager::OpenOwnKeyPairAt(std::string_view password, std::string_view address, const DateTime& date,
                                             std::string_view salt) {
    error_ = 0;
    OperationTrace trace(log_, kTraceOpenOwnKeyPairAt);
    OpenedKeyPair pair = OpenOwnKeyPair(password, address, salt);
    if (!pair || !pair->GetInfo().IsValidAt(date)) {
        // Handed back before an archived one is borrowed: holding one while waiting for another could
        // deadlock with a thread that holds that other.
        pair = {};
        pair = FindArchivedKeyPair(date, address, "", password, salt);
    }
    trace.End();
    return pair;
}

// An archived key file opened with the password, or null when it does not open.
OpenedKeyPair TCertManager::OpenArchivedKeyFile(const std::string& fileName, std::string_view password,
                                                std::string_view salt) {
    return opened_.Open(archiveFolder_ + fileName, password, [&]() -> std::unique_ptr<TKeyPairCert> {
        TEncryptedKeyPairCert keyFile(certFolder_, archiveFolder_, salt, log_, "");
        try {
            return keyFile.OpenKeyPairFromPath(archiveFolder_ + fileName, ArchivedKeyId(fileName), password);
        } catch (const CertificateError&) {
            return nullptr;  // opened, but its copy under its identifier failed
        }
    });
}

OpenedKeyPair TCertManager::FindArchivedKeyPair(const DateTime& date, std::string_view address,
                                                std::string_view lastName, std::string_view password,
                                                std::string_view salt) {
    error_ = 0;
    OperationTrace trace(log_, kTraceFindArchivedKeyPair);
    for (const std::string& name : KeyFileNames(archiveFolder_)) {
        OpenedKeyPair pair = OpenArchivedKeyFile(name, password, salt);
        if (!pair) continue;
        const TInfoCert& info = pair->GetInfo();
        const bool holder = info.GetEmail() == address || (!lastName.empty() && info.GetLastName() == lastName);
        if (holder && info.IsValidAt(date)) {
            trace.End();
            return pair;
        }
    }
    trace.End();
    return {};
}

// ---- Adding, updating and deleting ----

int32_t TCertManager::ValidityCode(TCertificate& certificate, bool checkUnsignedThroughChain) {
    switch (certificate.GetInfoCert().GetAuthorityType()) {
        case kSelfSigned:
            return certificate.CheckValidity();
        case kSignedByRoot:
            return authority_.VerifyCertificate(certificate, certFolder_);
        default:
            return checkUnsignedThroughChain ? authority_.VerifyCertificate(certificate, certFolder_) : 0;
    }
}

// Whether the certificate may take the place of the rows of its address: 0, -11262 when a row belongs
// to the other party, -11263 when a row signed by the authority would get a certificate that is not.
int32_t TCertManager::CheckReplacement(TCertificate& certificate, uint8_t own) {
    const bool signedByAuthority = CarriesAuthoritySignature(certificate);
    int32_t code = 0;
    for (const CertificateTable::Holder& holder : table_->HoldersOf(certificate.GetInfoCert().GetEmail())) {
        if (holder.own != (own != 0)) return kStoreOwnerMismatch;
        if (holder.authorityType == kSignedByRoot && !signedByAuthority) code = kStoreUnsignedOverSigned;
    }
    return code;
}

int32_t TCertManager::AddCertificate(TCertificate& certificate, uint8_t own) {
    error_ = 0;
    OperationTrace trace(log_, kTraceAddCertificate);
    const bool known = ContainsUID(certificate.GetInfoCert().GetId());
    if (error_ != 0) return error_;
    if (!known) {
        const int32_t validity = ValidityCode(certificate, false);
        if (validity != 0 && !certificate.IsUnsigned()) {
            Fail(validity);
        } else {
            try {
                if (Fail(CheckReplacement(certificate, own)) == 0) table_->Write(certificate, own, validity);
            } catch (const SqliteError&) {
                return Fail(kStoreQuery);
            }
        }
    }
    trace.End();
    return error_;
}

int32_t TCertManager::UpdateCertificate(TCertificate& certificate) {
    error_ = 0;
    OperationTrace trace(log_, kTraceUpdateCertificate);
    const int32_t validity = ValidityCode(certificate, true);
    if (validity != 0 && !certificate.IsUnsigned()) {
        Fail(validity);
    } else {
        try {
            table_->Update(certificate, validity);
        } catch (const SqliteError&) {
            return Fail(kStoreQuery);
        }
    }
    trace.End();
    return error_;
}

int32_t TCertManager::DeleteRow(int32_t index) {
    error_ = 0;
    OperationTrace trace(log_, kTraceDeleteRow);
    try {
        table_->Delete(index);
    } catch (const SqliteError&) {
        Fail(kStoreQuery);
    }
    trace.End();
    return error_;
}

int32_t TCertManager::DeleteOwnRows(std::string_view address) {
    OperationTrace trace(log_, kTraceDeleteOwnRows);
    try {
        table_->DeleteOwn(address);
    } catch (const SqliteError&) {
        Fail(kStoreQuery);
    }
    trace.End();
    return error_;
}

std::unique_ptr<TCertificate> TCertManager::RowCertificate(int32_t index) {
    std::unique_ptr<TCertificate> certificate = GetCertificate(index);
    if (!certificate) {
        if (error_ == 0) Fail(kStoreNotFound);
        return nullptr;
    }
    if (certificate->GetError() != 0) {
        Fail(certificate->GetError());
        return nullptr;
    }
    return certificate;
}

int32_t TCertManager::ArchiveAndDelete(int32_t index) {
    error_ = 0;
    OperationTrace trace(log_, kTraceArchiveAndDelete);
    const ChangeScope change(*this);
    const std::unique_ptr<TCertificate> certificate = RowCertificate(index);
    if (!certificate) return error_;
    const std::string& uid = certificate->GetInfoCert().GetId();
    if (!NameFiles(ArchiveEntries(uid, false))) return error_;
    // Synced with the archive's entry: the copy is on the disk before the row goes.
    if (certificate->SaveToFile(CertificateFilePath(archiveFolder_, uid)) != 0) return Fail(certificate->GetError());
    // The row goes first; once it has, the change's end takes the file out of the certificate folder.
    if (DeleteRow(index) != 0) return error_;
    trace.End();
    return error_;
}

int32_t TCertManager::DeleteCertificate(int32_t index) {
    error_ = 0;
    OperationTrace trace(log_, kTraceDeleteCertificate);
    const bool own = IsOwn(index);
    // Not knowing whether the row is own is no licence to delete it.
    if (error_ != 0) return error_;
    if (own) {
        Fail(kStoreOwnCertificate);
    } else if (ArchiveAndDelete(index) != 0) {
        return error_;
    }
    trace.End();
    return error_;
}

int32_t TCertManager::MoveOwnFiles(TCertificate& certificate, std::string_view address, std::string_view salt,
                                   TCertificate* replacement) {
    // The change's end settles the files from the rows: the archive's new copies go again when the rows
    // stay, the certificate folder's files once they no longer name them.
    if (!NameFiles(ArchiveEntries(certificate.GetInfoCert().GetId(), true))) return error_;
    if (ArchiveOwnFiles(certificate, salt) != 0) return error_;
    return ReplaceOwnRows(address, replacement);
}

int32_t TCertManager::ArchiveOwnFiles(TCertificate& certificate, std::string_view salt) {
    const std::string& uid = certificate.GetInfoCert().GetId();
    if (certificate.SaveToFile(CertificateFilePath(archiveFolder_, uid)) != 0) return Fail(certificate.GetError());
    const std::unique_ptr<TEncryptedKeyPairCert> keyFile = KeyFileOf(uid, salt);
    int32_t code = 0;
    try {
        // Each copy is written synced with the archive's entry.
        code = keyFile->CopyKeyFileTo(KeyFilePath(archiveFolder_, uid));
    } catch (const CertificateError&) {
        return Fail(keyFile->GetError());
    }
    // A key file already missing has nothing to keep: its row goes all the same.
    return code == 0 || code == kKeyFileMissing ? 0 : Fail(code);
}

int32_t TCertManager::ReplaceOwnRows(std::string_view address, TCertificate* replacement) {
    try {
        SqliteTransaction transaction = table_->Transaction();
        if (DeleteOwnRows(address) != 0) return error_;
        if (replacement != nullptr && AddCertificate(*replacement, 1) != 0) return error_;
        transaction.Commit();
    } catch (const SqliteError&) {
        return Fail(kStoreQuery);
    }
    return 0;
}

int32_t TCertManager::DeleteOwnCertificate(std::string_view /*password*/, std::string_view address,
                                           std::string_view salt) {
    error_ = 0;
    OperationTrace trace(log_, kTraceDeleteOwnCertificate);
    const ChangeScope change(*this);
    // The own row: a correspondent's row of the same address is no business of this operation.
    if (const std::unique_ptr<TCertificate> certificate = OwnCertificate(address))
        MoveOwnFiles(*certificate, address, salt);
    trace.End();
    return error_;
}

}  // namespace juv
