#include "mail/StoreFolders.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "crypto/Codecs.h"
#include "crypto/Random.h"
#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/PrivateTemp.h"

namespace juv {

namespace {

namespace fs = std::filesystem;

constexpr size_t kKeyBytes = 32;
constexpr std::string_view kTransit = "Transit/";
constexpr std::string_view kPlacing = ".placing";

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

// The keys whose placing the entries of transit record.
std::vector<std::string> RecordedKeys(const std::set<std::string>& entries) {
    std::vector<std::string> keys;
    for (const std::string& name : entries)
        if (name.ends_with(kPlacing) &&
            IsMailFolderKey(std::string_view(name).substr(0, name.size() - kPlacing.size())))
            keys.push_back(name.substr(0, name.size() - kPlacing.size()));
    return keys;
}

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

std::string StoreFolders::Record(const std::string& key) const {
    return WithoutSlash(InTransit(key)) + std::string(kPlacing);
}

// The record is made before the move: a kill between the two leaves it with the folder still in transit.
bool StoreFolders::PlaceNew(const std::string& key) const {
    const FileDescriptor record(
        ::open(Record(key).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    return record.get() >= 0 && Place(key);
}

void StoreFolders::Settled(const std::string& key) const { ::unlink(Record(key).c_str()); }

bool StoreFolders::Withdraw(const std::string& key) const {
    bool created = false;
    if (CreatePrivateFolder(root_ + std::string(kTransit), created)) return false;
    RemoveTree(WithoutSlash(InTransit(key)));
    return Rename(WithoutSlash(Placed(key)), WithoutSlash(InTransit(key)));
}

void StoreFolders::Remove(const std::string& key) const { RemoveTree(WithoutSlash(InTransit(key))); }

std::set<std::string> StoreFolders::TransitEntries() const {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(root_ + std::string(kTransit), error), end; !error && it != end; it.increment(error))
        names.insert(it->path().filename().string());
    return names;
}

// Transit is looked at once: a clean start finds it empty, and what moves in meanwhile is known.
void StoreFolders::Settle(const std::function<bool(const std::string&)>& named) const {
    std::set<std::string> entries = TransitEntries();
    // Out of its place as the inbox's insert takes one, then removed below with the rest of transit.
    for (const std::string& key : RecordedKeys(entries))
        if (!named(key) && Withdraw(key)) entries.insert(key);
    for (const std::string& name : entries) {
        if (IsMailFolderKey(name) && named(name))
            Place(name);
        else
            RemoveTree(root_ + std::string(kTransit) + name);
    }
}

}  // namespace juv
