// What the tests of a change cut short check of the data it leaves: a store's own rows against its key
// files, whether every key file of a folder opens with a password, what is left beside the files, and
// what a failed change must leave as it found it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/FileIO.h"
#include "pki/EncryptedKeyPairCert.h"
#include "pki/StoreChangeRecord.h"
#include "pki/StoreFiles.h"
#include "support/TestSupport.h"
#include "ui/presenters/InstallationRecord.h"
#include "ui/presenters/PasswordReprotection.h"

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
// kept (".old"), fresh outputs never renamed, and the records of changes and installations not settled.
inline std::vector<std::string> LeftBeside(const std::string& folder) {
    const std::vector<std::string> records = {juv::ReprotectionRecord(), juv::InstallationRecord::Path(),
                                              juv::InstallationRecord::StagedRecord()};
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (ext == ".new" || ext == ".old" || juv::IsFreshOutputName(name) || name == juv::kStoreChangeRecordName ||
            name == juv::kKeptChangeRecordName ||
            std::find(records.begin(), records.end(), entry.path().string()) != records.end())
            left.push_back(name);
    }
    return left;
}

// Every entry under the folder with what it holds: a file its bytes, a store's database its rows, a
// link its target, each with its mode. The daily logs, which a failure writes to, and the maker's
// recovery certificate, which each answer of the server writes again, are left out.
inline std::map<std::string, std::string> DataState(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path& path = entry.path();
        if (path.parent_path().filename() == "Log" || path.filename() == "RecoverKey.pub") continue;
        const fs::file_status status = entry.symlink_status();
        std::string held = std::to_string(static_cast<int>(status.permissions())) + " ";
        if (fs::is_symlink(status))
            held += "link to " + fs::read_symlink(path).string();
        else if (path.filename() == "certificateslist.db")
            held += RunSqlite3(path.string(), ".dump");
        else if (fs::is_regular_file(status))
            held += ReadText(path.string());
        state[path.string()] = std::move(held);
    }
    return state;
}

// The paths under the folder whose entry differs from the DataState taken before, each marked "+"
// (added), "-" (gone) or "~" (changed): a failure's report names what changed rather than printing both.
inline std::vector<std::string> Changes(const std::map<std::string, std::string>& before, const std::string& folder) {
    const std::map<std::string, std::string> after = DataState(folder);
    std::vector<std::string> changes;
    for (const auto& [path, held] : before) {
        const auto now = after.find(path);
        if (now == after.end())
            changes.push_back("- " + path);
        else if (now->second != held)
            changes.push_back("~ " + path);
    }
    for (const auto& entry : after)
        if (!before.contains(entry.first)) changes.push_back("+ " + entry.first);
    return changes;
}

}  // namespace juvtest
