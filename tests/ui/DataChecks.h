// What the tests of a change cut short check of the data it leaves: a store's own rows against its key
// files, whether every key file of a folder opens with a password, and what is left beside the files.
#pragma once

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/FileIO.h"
#include "pki/EncryptedKeyPairCert.h"
#include "pki/StoreChangeRecord.h"
#include "pki/StoreFiles.h"
#include "ui/presenters/PasswordReprotection.h"
#include "support/TestSupport.h"

namespace juvtest {

// The identifiers of the own rows of the store's table, as the sqlite3 command reads them, in order.
inline std::vector<std::string> OwnRowIds(const std::string& certFolder, const std::string& table) {
    std::istringstream out(RunSqlite3(certFolder + "certificateslist.db",
                                      "SELECT UID FROM " + table + " WHERE own = 1 ORDER BY UID;"));
    std::vector<std::string> ids;
    for (std::string line; std::getline(out, line);) ids.push_back(line);
    return ids;
}

// The identifiers the key files of the folder stand for, in order.
inline std::vector<std::string> KeyFileIds(const std::string& folder) {
    std::vector<std::string> ids;
    for (const std::string& name : juv::KeyFileNames(folder)) ids.push_back(juv::ArchivedKeyId(name));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Whether the folder holds key files and every one opens with the password.
inline bool KeyFilesOpen(const std::string& folder, const std::string& password, const std::string& salt,
                         juv::LogSink& log) {
    const std::vector<std::string> ids = KeyFileIds(folder);
    return !ids.empty() && std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
        juv::TEncryptedKeyPairCert keyFile(folder, folder, salt, log, id);
        return keyFile.OpenOwnKeyFile(password) != nullptr;
    });
}

// The files under the folder that a killed or failed run could leave beside the data: staged (".new"),
// kept (".old"), fresh outputs never renamed, and the records of changes not settled.
inline std::vector<std::string> LeftBeside(const std::string& folder) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (ext == ".new" || ext == ".old" || juv::IsFreshOutputName(name) || entry.path() == juv::ReprotectionRecord() ||
            name == juv::kStoreChangeRecordName)
            left.push_back(name);
    }
    return left;
}

}  // namespace juvtest
