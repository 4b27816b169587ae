// Part of TCertManager (pki/CertManagement.h): the start's settling of the store's files, which a run
// killed in the middle of a change of certificates may have left half-way.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pki/CertManagement.h"
#include "pki/CertificateTable.h"
#include "pki/StoreFiles.h"
#include "platform/SqliteDatabase.h"

namespace juv {

namespace {

constexpr std::string_view kCertificateFileExtension = ".pub";

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The identifier of a file the store names after one, "" for any other name: 24 upper-case hexadecimal
// digits and ".pub" or ".priv".
std::string StoreFileIdentifier(std::string_view name) {
    for (const std::string_view extension : {kCertificateFileExtension, kKeyFileExtension}) {
        if (name.size() != kIdChars + extension.size() || !name.ends_with(extension)) continue;
        const std::string_view uid = name.substr(0, kIdChars);
        return std::all_of(uid.begin(), uid.end(), IsUpperHex) ? std::string(uid) : "";
    }
    return "";
}

bool HoldsPinnedRoot(const std::string& path) {
    TCertificate certificate;
    return certificate.LoadFromFile(path) == 0 && IsPinnedRoot(certificate);
}

}  // namespace

int32_t TCertManager::SettleFiles() {
    error_ = 0;
    std::map<std::string, bool, std::less<>> uids;
    try {
        uids = table_->UIDs();
    } catch (const SqliteError&) {
        return Fail(kStoreQuery);
    }
    for (const auto& [uid, own] : uids) SettleArchivedFiles(uid, own);
    RemoveUnnamedFiles(uids);
    return error_;
}

// A copy in the archive of a file a row names is the first step of a move whose commit never came: it
// goes, once the certificate folder holds the file. An own row's key file that only the archive holds
// (an earlier version removed it before that commit) moves back first.
void TCertManager::SettleArchivedFiles(const std::string& uid, bool own) {
    const std::string key = KeyFilePath(certFolder_, uid);
    if (own && !IsFile(key) && IsFile(KeyFilePath(archiveFolder_, uid))) {
        TEncryptedKeyPairCert archived(archiveFolder_, archiveFolder_, "", log_, uid);
        try {
            if (archived.ExportKeyFile(key) != 0) Fail(archived.GetError());
        } catch (const CertificateError&) {
            Fail(archived.GetError());
        }
    }
    for (const std::string& kept : {key, CertificateFilePath(certFolder_, uid)}) {
        const std::string copy = archiveFolder_ + std::filesystem::path(kept).filename().string();
        if (IsFile(kept) && IsFile(copy)) RemoveFile(copy);
    }
}

// The certificate and key files of the certificate folder that no row names: the new files of a
// creation, renewal or import whose row was never committed, and the old ones of a renewal or deletion
// whose commit came. The authority's root keeps its copy there without a row.
void TCertManager::RemoveUnnamedFiles(const std::map<std::string, bool, std::less<>>& uids) {
    std::vector<std::string> unnamed;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(certFolder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string uid = StoreFileIdentifier(name);
        std::error_code typeError;
        if (uid.empty() || uids.contains(uid) || !it->is_regular_file(typeError)) continue;
        if (name.ends_with(kCertificateFileExtension) && HoldsPinnedRoot(it->path().string())) continue;
        unnamed.push_back(it->path().string());
    }
    for (const std::string& path : unnamed) RemoveFile(path);
}

}  // namespace juv
