#include "mail/StoreFolders.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "crypto/Codecs.h"
#include "crypto/Random.h"
#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "platform/PrivateTemp.h"

namespace juv {

namespace {

namespace fs = std::filesystem;

constexpr size_t kKeyBytes = 32;
constexpr std::string_view kTransit = "Transit/";

// Removes the entry: a file or a link as such, a folder with everything in it, following no link.
void RemoveTree(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno != EISDIR) return;
    EmptyFolder(path);
    ::rmdir(path.c_str());
}

// Never over an entry that stands there, even an empty folder.
bool Rename(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

std::string WithoutSlash(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

}  // namespace

bool IsMailFolderKey(std::string_view text) {
    return text.size() == 2 * kKeyBytes && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

std::string NewMailFolderKey() {
    std::array<uint8_t, kKeyBytes> bytes{};
    if (RandomBytes(static_cast<uint32_t>(bytes.size()), bytes.data()) != 0)
        throw MailError("The random source failed");
    std::string key(2 * kKeyBytes, '0');
    CharToHexa(bytes.data(), static_cast<uint32_t>(bytes.size()), key.data());
    return key;
}

std::string StoreFolders::InTransit(const std::string& key) const { return root_ + std::string(kTransit) + key + "/"; }

bool StoreFolders::Open(const std::string& key) const {
    const std::string folder = InTransit(key);
    RemoveTree(WithoutSlash(folder));
    bool created = false;
    return !CreatePrivateFolder(folder, created) && created;
}

bool StoreFolders::Place(const std::string& key) const {
    return Rename(WithoutSlash(InTransit(key)), WithoutSlash(Placed(key)));
}

bool StoreFolders::Withdraw(const std::string& key) const {
    bool created = false;
    if (CreatePrivateFolder(root_ + std::string(kTransit), created)) return false;
    RemoveTree(WithoutSlash(InTransit(key)));
    return Rename(WithoutSlash(Placed(key)), WithoutSlash(InTransit(key)));
}

void StoreFolders::Remove(const std::string& key) const { RemoveTree(WithoutSlash(InTransit(key))); }

std::vector<std::string> StoreFolders::PlacedKeys() const {
    std::vector<std::string> keys;
    std::error_code error;
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (IsMailFolderKey(name) && it->symlink_status(typeError).type() == fs::file_type::directory)
            keys.push_back(std::move(name));
    }
    return keys;
}

void StoreFolders::Settle(const std::function<bool(const std::string&)>& named) const {
    // Withdrawn as the inbox's insert withdraws one, then removed below with the rest of transit.
    for (const std::string& key : PlacedKeys())
        if (!named(key)) Withdraw(key);
    std::error_code error;
    for (fs::directory_iterator it(root_ + std::string(kTransit), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (IsMailFolderKey(name) && named(name))
            Place(name);
        else
            RemoveTree(it->path().string());
    }
}

}  // namespace juv
