// Part of TCertManager (pki/CertManagement.h): the correspondents' certificates from files, texts and
// certificate list files, and the export of certificate list files.
#include "pki/CertManagement.h"

#include "pki/CertificateTable.h"
#include "pki/StoreFiles.h"
#include "platform/LineFile.h"
#include "platform/SqliteDatabase.h"
#include "services/OperationTrace.h"

namespace juv {

namespace {

constexpr int kTraceImportCertificateFile = 67;
constexpr int kTraceImportCertificateList = 68;
constexpr int kTraceImportCertificateText = 69;
constexpr int kTraceIsCertificateList = 70;
constexpr int kTraceExportCertificates = 74;

}  // namespace

// Stores a correspondent's certificate whose identifier no row holds: its row, then its file, together or
// not at all, so that a refused certificate leaves every file of the folder as it was. The authority's
// root keeps its file: no import takes its name.
int32_t TCertManager::StoreCorrespondent(TCertificate& certificate) {
    const std::string& uid = certificate.GetInfoCert().GetId();
    if (IsAuthorityIdentifier(uid)) return Fail(kNotPinnedRoot);
    const bool known = ContainsUID(uid);
    if (error_ != 0 || known) return error_;
    const ChangeScope change(*this);
    if (!NameFiles(NewEntries(uid, false))) return error_;
    try {
        SqliteTransaction transaction = table_->Transaction();
        if (AddCertificate(certificate, 0) != 0) return error_;
        // Synced, with its folder's entry: the file is on the disk before its row.
        if (certificate.SaveToFile(CertificateFilePath(certFolder_, uid)) != 0) return Fail(certificate.GetError());
        transaction.Commit();
    } catch (const SqliteError&) {
        return Fail(kStoreQuery);
    }
    return 0;
}

int32_t TCertManager::ImportCorrespondent(TCertificate& certificate) {
    if (StoreCorrespondent(certificate) != 0) return error_;
    if (certificate.GetInfoCert().GetAuthorityType() != kSignedByRoot) return 0;
    const int32_t revoked = authority_.CheckRevocation(certificate);
    // A list that cannot be trusted says nothing of the certificate: its own code, not "already revoked".
    return Fail(revoked == kCertRevoked ? kStoreAlreadyRevoked : revoked);
}

int32_t TCertManager::ImportCertificateFile(const std::string& path) {
    error_ = 0;
    OperationTrace trace(log_, kTraceImportCertificateFile);
    TCertificate certificate;
    if (!IsFile(path) || certificate.LoadFromFile(path) != 0) return Fail(kCertFormat);
    if (certificate.GetInfoCert().GetId().empty()) return Fail(kCertFormat);
    if (ImportCorrespondent(certificate) != 0) return error_;
    trace.End();
    return 0;
}

int32_t TCertManager::ImportCertificateText(std::string_view text) {
    error_ = 0;
    OperationTrace trace(log_, kTraceImportCertificateText);
    TCertificate certificate;
    if (certificate.FromString(text) != 0) return Fail(certificate.GetError());
    if (ImportCorrespondent(certificate) != 0) return error_;
    trace.End();
    return 0;
}

int32_t TCertManager::ImportCertificateList(const std::string& path) {
    error_ = 0;
    OperationTrace trace(log_, kTraceImportCertificateList);
    std::vector<std::string> lines;
    if (ReadLineFile(path, lines)) return Fail(kCertFormat);
    int32_t result = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        TCertificate certificate;
        if (certificate.FromString(lines[i]) != 0) return Fail(certificate.GetError());
        if (JudgeCertificate(certificate, true) != 0) {
            result = kCertFormat;
            continue;
        }
        // A refused line (an own address, a signed certificate it would replace) leaves the others.
        error_ = 0;
        if (StoreCorrespondent(certificate) == kStoreQuery) return error_;
        if (error_ != 0) result = error_;
    }
    error_ = result;
    trace.End();
    return error_;
}

int32_t TCertManager::IsCertificateList(const std::string& path) {
    error_ = 0;
    OperationTrace trace(log_, kTraceIsCertificateList);
    std::vector<std::string> lines;
    if (ReadLineFile(path, lines) || lines.empty()) return -1;
    trace.End();
    return lines[0].starts_with(kCertificateListMarker) ? 1 : 0;
}

int32_t TCertManager::ExportCertificates(const std::vector<std::string>& uids, const std::string& path) {
    error_ = 0;
    OperationTrace trace(log_, kTraceExportCertificates);
    std::vector<std::string> lines = {std::string(kCertificateListMarker)};
    for (const std::string& uid : uids) {
        // An identifier names a file of the folder only when it is one.
        TInfoCert check;
        if (check.SetId(uid) != 0) return Fail(check.GetError());
        TCertificate certificate;
        if (certificate.LoadFromFile(CertificateFilePath(certFolder_, uid)) != 0) return Fail(certificate.GetError());
        lines.push_back(certificate.ToString(true));
        if (certificate.GetError() != 0) return Fail(certificate.GetError());
    }
    if (WriteLineFile(path, lines)) return Fail(kCertFileFailed);
    trace.End();
    return 0;
}

}  // namespace juv
