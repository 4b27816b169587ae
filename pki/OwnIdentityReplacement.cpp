// Part of TCertManager (pki/CertManagement.h): every own certificate of the store set aside for a new
// one in one commit, as an installation over an earlier one does, and put back when the installation
// fails after that commit.
#include "pki/CertManagement.h"
#include "pki/CertificateTable.h"
#include "pki/StoreFiles.h"
#include "platform/AsciiText.h"
#include "platform/SqliteDatabase.h"

namespace juv {

int32_t TCertManager::GetOwnUIDs(std::vector<std::string>& uids) {
    error_ = 0;
    uids.clear();
    try {
        for (const auto& row : table_->OwnRows())
            if (const std::optional<std::string> uid = table_->UIDAt(row.first)) uids.push_back(AsciiUpper(*uid));
    } catch (const SqliteError&) {
        uids.clear();
        return Fail(kStoreQuery);
    }
    return 0;
}

int32_t TCertManager::ReadOwnCertificates(std::vector<std::unique_ptr<TCertificate>>& certificates) {
    std::vector<std::pair<int32_t, std::string>> rows;
    try {
        rows = table_->OwnRows();
    } catch (const SqliteError&) {
        return Fail(kStoreQuery);
    }
    for (const auto& row : rows) {
        std::unique_ptr<TCertificate> certificate = RowCertificate(row.first);
        if (!certificate) return error_;
        certificates.push_back(std::move(certificate));
    }
    return 0;
}

int32_t TCertManager::ReplaceEveryOwnRow(const std::function<int32_t()>& insert) {
    try {
        SqliteTransaction transaction = table_->Transaction();
        for (const auto& row : table_->OwnRows()) table_->Delete(row.first);
        if (insert() != 0) return error_;
        transaction.Commit();
    } catch (const SqliteError&) {
        return Fail(kStoreQuery);
    }
    return 0;
}

int32_t TCertManager::ReplaceOwnCertificates(std::string_view lastName, std::string_view firstName,
                                             std::string_view email, int32_t type, int32_t rights, int32_t algorithm,
                                             uint8_t selfSign, std::string_view password, std::string_view salt,
                                             std::vector<std::string>& replaced) {
    error_ = 0;
    replaced.clear();
    // The change's end settles the files from the rows: the archive's new copies go again when the rows
    // stay, the certificate folder's files once they no longer name them, the new ones unless named.
    const ChangeScope change(*this);
    std::vector<std::unique_ptr<TCertificate>> old;
    if (ReadOwnCertificates(old) != 0) return error_;
    for (const auto& certificate : old) {
        if (!NameFiles(ArchiveEntries(certificate->GetInfoCert().GetId(), true))) return error_;
        if (ArchiveOwnFiles(*certificate, salt) != 0) return error_;
    }
    if (ReplaceEveryOwnRow([&] {
            return CreateOwnCertificate(lastName, firstName, email, type, rights, algorithm, selfSign, password, salt);
        }) != 0)
        return error_;
    for (const auto& certificate : old) replaced.push_back(AsciiUpper(certificate->GetInfoCert().GetId()));
    return 0;
}

int32_t TCertManager::CopyBackArchivedFiles(const std::vector<std::string>& uids,
                                            std::vector<std::unique_ptr<TCertificate>>& certificates) {
    for (const std::string& uid : uids) {
        auto certificate = std::make_unique<TCertificate>();
        if (certificate->LoadFromFile(CertificateFilePath(archiveFolder_, uid)) != 0)
            return Fail(certificate->GetError());
        if (certificate->SaveToFile(CertificateFilePath(certFolder_, uid)) != 0) return Fail(certificate->GetError());
        TEncryptedKeyPairCert archived(archiveFolder_, archiveFolder_, "", log_, AsciiUpper(uid));
        try {
            // Each copy is written synced with the folder's entry.
            const int32_t code = archived.CopyKeyFileTo(KeyFilePath(certFolder_, uid));
            if (code != 0 && code != kKeyFileMissing) return Fail(code);
        } catch (const CertificateError&) {
            return Fail(archived.GetError());
        }
        certificates.push_back(std::move(certificate));
    }
    return 0;
}

int32_t TCertManager::ReinstateOwnCertificates(const std::vector<std::string>& uids) {
    error_ = 0;
    std::vector<std::string> current;
    if (GetOwnUIDs(current) != 0) return error_;
    const ChangeScope change(*this);
    // The change's end settles the files from the rows: the current ones' stay in the certificate folder
    // only while a row names them, as new files do; the archived ones move back, their archive copies
    // going once their rows are back, and their copies in the certificate folder if not.
    std::vector<StoreChangeEntry> entries;
    for (const std::string& uid : current)
        for (std::string name : {CertificateFilePath("", uid), KeyFilePath("", uid)})
            if (IsFile(certFolder_ + name)) entries.push_back({StoreFileChange::New, std::move(name)});
    for (const std::string& uid : uids)
        for (std::string name : {CertificateFilePath("", uid), KeyFilePath("", uid)})
            entries.push_back({StoreFileChange::Moved, std::move(name)});
    if (!NameFiles(entries)) return error_;
    std::vector<std::unique_ptr<TCertificate>> archived;
    if (CopyBackArchivedFiles(uids, archived) != 0) return error_;
    // Their rows as they were written: the checks of a new certificate are no business of a return.
    return ReplaceEveryOwnRow([&] {
        for (const auto& certificate : archived) table_->Write(*certificate, 1, ValidityCode(*certificate, false));
        return 0;
    });
}

}  // namespace juv
