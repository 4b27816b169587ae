#include "platform/PrivateTemp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "crypto/Codecs.h"
#include "crypto/Random.h"
#include "crypto/SHA2.h"
#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/RunLock.h"

namespace juv {

namespace {

// Every private folder is opened through this: a link in its place fails to open rather than lead away.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// How far below a folder the clean-up goes: a draft's copies sit one level below the run's folders.
constexpr int kLevels = 8;
// The random bytes of a new folder's name.
constexpr uint32_t kNameBytes = 16;

struct OpenFolder {
    FileDescriptor fd;
    std::string path;
};

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw SystemError(what + " \"" + path + "\": " + std::generic_category().message(error));
}

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
    throw SystemError("The private folder \"" + path + "\" cannot be used: " + why);
}

bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// The folder open at fd holds private files only when it is ours and closed to everyone else.
void CheckPrivate(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) Fail("Cannot examine the folder", path, errno);
    const mode_t mode = st.st_mode & 07777;
    if (st.st_uid != ::geteuid()) Refuse(path, "it belongs to another user");
    if ((mode & 0077) != 0) Refuse(path, "it is open to others (mode " + Octal(mode) + ")");
    if (mode != 0700) Refuse(path, "its mode is " + Octal(mode) + ", not 0700");
}

// The folder would not open: a link (never followed) or another file is named as such.
[[noreturn]] void RefuseUnopened(int at, const std::string& name, const std::string& path, int error) {
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) Refuse(path, "it is a link");
        if (!S_ISDIR(st.st_mode)) Refuse(path, "it is not a folder");
    }
    Fail("Cannot open the folder", path, error);
}

// The folder `name` of the open folder `at`, open once it passes the check. Only a folder made by this
// call (`created`) has its mode set: mkdirat applies the umask.
FileDescriptor OpenPrivate(int at, const std::string& name, const std::string& path, bool created) {
    FileDescriptor folder(::openat(at, name.c_str(), kFolderFlags));
    if (folder.get() < 0) RefuseUnopened(at, name, path, errno);
    if (created && ::fchmod(folder.get(), 0700) != 0) Fail("Cannot close the folder", path, errno);
    CheckPrivate(folder.get(), path);
    return folder;
}

// Makes the folder `name` of `at`; false when an entry of that name is there already.
bool MakeFolder(int at, const std::string& name, const std::string& path) {
    if (::mkdirat(at, name.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) Fail("Cannot create the folder", path, errno);
    return false;
}

FileDescriptor OpenOrMakePrivate(int at, const std::string& name, const std::string& path, bool make) {
    return OpenPrivate(at, name, path, make && MakeFolder(at, name, path));
}

// The runtime folder, open, when the root may go there: a folder of ours (not a link) that no one else
// can write, so that no one can swap our entry in it. Made when missing and `make`.
FileDescriptor OpenRuntime(const std::string& runtime, bool make) {
    if (make) ::mkdir(runtime.c_str(), 0700);  // one already there is taken as it is, or not at all
    FileDescriptor folder(::open(runtime.c_str(), kFolderFlags));
    struct stat st {};
    const bool usable = folder.get() >= 0 && ::fstat(folder.get(), &st) == 0 && st.st_uid == ::geteuid() &&
                        (st.st_mode & 0022) == 0;
    return usable ? std::move(folder) : FileDescriptor(-1);
}

// The private root, open and checked; made when missing and `make`, else a missing root throws.
OpenFolder OpenRoot(bool make) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        const std::string folder = WithoutTrailingSlashes(runtime);
        if (const FileDescriptor parent = OpenRuntime(folder, make); parent.get() >= 0) {
            std::string path = folder + "/juvelane";
            return {OpenOrMakePrivate(parent.get(), "juvelane", path, make), std::move(path)};
        }
    }
    const std::string cache = GetAppCacheFolder();
    bool created = false;
    if (const std::error_code error = make ? CreatePrivateFolder(cache, created) : std::error_code())
        Fail("Cannot create the folder", cache, error.value());
    const FileDescriptor parent = OpenPrivate(AT_FDCWD, cache, cache, false);
    std::string path = cache + "/private";
    return {OpenOrMakePrivate(parent.get(), "private", path, make), std::move(path)};
}

struct CloseListing {
    void operator()(DIR* listing) const { ::closedir(listing); }
};

void EmptyAt(int folder, int levels, bool keepFolders);

// Empties the sub-folder `name` of `at`, opened without following a link, and removes it unless `keep`.
void ClearFolder(int at, const char* name, int levels, bool keep) {
    if (const FileDescriptor sub(::openat(at, name, kFolderFlags)); sub.get() >= 0) EmptyAt(sub.get(), levels, false);
    if (!keep) ::unlinkat(at, name, AT_REMOVEDIR);
}

// Calls `visit` with the name of each entry of the open folder but "." and "..".
template <class Visit>
void ForEachEntry(int folder, Visit&& visit) {
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return;
    const std::unique_ptr<DIR, CloseListing> listing(::fdopendir(own));
    if (!listing) {
        ::close(own);
        return;
    }
    while (const dirent* entry = ::readdir(listing.get()))
        if (IsPlainName(entry->d_name)) visit(entry->d_name);
}

// Removes the entry `name` of `at`, a link as a link; a folder is cleared in turn, `levels` deep at most,
// and kept when `keepFolder`. Failures are skipped.
void RemoveAt(int at, const char* name, int levels, bool keepFolder) {
    if (::unlinkat(at, name, 0) != 0 && errno == EISDIR) ClearFolder(at, name, levels - 1, keepFolder);
}

// Removes every entry of the open folder; sub-folders as RemoveAt does.
void EmptyAt(int folder, int levels, bool keepFolders) {
    if (levels < 0) return;  // deeper than any run goes
    ForEachEntry(folder, [&](const char* name) { RemoveAt(folder, name, levels, keepFolders); });
}

std::string Hexadecimal(const uint8_t* bytes, uint32_t n) {
    std::string digits(2 * n, '0');
    CharToHexa(bytes, n, digits.data());
    return digits;
}

// The name of a data root's folder in the private root: the digest of its real path.
std::string RunFolderName(const std::string& realRoot) {
    uint8_t digest[32];
    SHA256Hash(reinterpret_cast<const uint8_t*>(realRoot.data()), static_cast<uint32_t>(realRoot.size()), digest);
    return Hexadecimal(digest, sizeof digest);
}

bool IsRunFolderName(std::string_view name) {
    return name.size() == 64 && name.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// The real path of the data root, whose lock this process must hold to use its private folder.
std::string HeldRealRoot() {
    const std::string root = GetAppDataRoot();
    if (std::optional<std::string> real = RunLock::HeldRoot(root)) return *real;
    throw SystemError("The private folder of the data root \"" + root +
                      "\" cannot be used: this process does not hold its run lock");
}

// The data root's folder in the private root, open and checked; made, with the root, when missing and
// `make`.
OpenFolder OpenRunFolder(const std::string& realRoot, bool make) {
    const OpenFolder root = OpenRoot(make);
    const std::string name = RunFolderName(realRoot);
    std::string path = root.path + "/" + name;
    return {OpenOrMakePrivate(root.fd.get(), name, path, make), std::move(path)};
}

// The folder `name` of the data root's private folder, open and checked; made, with the folders above
// it, when missing and `make`.
OpenFolder OpenNamedFolder(const std::string& name, bool make) {
    if (!IsPlainName(name)) throw ArgumentError("Not a plain folder name: \"" + name + "\"");
    const OpenFolder run = OpenRunFolder(HeldRealRoot(), make);
    std::string path = run.path + "/" + name;
    return {OpenOrMakePrivate(run.fd.get(), name, path, make), std::move(path)};
}

void CopyContent(int from, int to, const std::string& target) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return;
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot read the file for", target, errno);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) Fail("Cannot write the file", target, errno);
            done += put;
        }
    }
}

// The run's folders found private in this run, so that a folder used for every mail is checked through
// descriptors once, not at every use. A later use takes it after one lstat shows the very folder that
// was checked, still a folder of ours of mode 0700 and not a link; one removed, replaced or changed since
// is checked (and made) again in full. The folders above it are not looked at again: only this user can
// change them once they passed.
class CheckedFolders {
public:
    std::string Find(const std::string& key) {
        std::lock_guard lock(mutex_);
        const auto found = folders_.find(key);
        if (found == folders_.end()) return "";
        struct stat st {};
        const Checked& folder = found->second;
        const bool same = ::lstat(folder.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == folder.device &&
                          st.st_ino == folder.inode && st.st_uid == folder.owner && (st.st_mode & 07777) == 0700;
        return same ? folder.path + "/" : "";
    }

    void Keep(const std::string& key, const OpenFolder& folder) {
        struct stat st {};
        if (::fstat(folder.fd.get(), &st) != 0) return;
        std::lock_guard lock(mutex_);
        folders_[key] = {folder.path, st.st_dev, st.st_ino, st.st_uid};
    }

private:
    struct Checked {
        std::string path;
        dev_t device;
        ino_t inode;
        uid_t owner;  // this user, as the check found
    };

    std::mutex mutex_;
    std::map<std::string, Checked> folders_;
};

// Where the root is looked for, with the data root and the folder's name: a change of any names another
// folder.
std::string CheckedKey(std::string_view name, const std::string& realRoot) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return std::string(name) + '\0' + (runtime != nullptr ? runtime : "") + '\0' + GetAppCacheFolder() + '\0' +
           realRoot;
}

// A new name of the prefix and random digits.
std::string RandomName(std::string_view prefix) {
    uint8_t bytes[kNameBytes];
    if (RandomBytes(kNameBytes, bytes) != 0) throw SystemError("The random source failed");
    return std::string(prefix) + Hexadecimal(bytes, kNameBytes);
}

}  // namespace

std::string PrivateTempFolder(std::string_view name) {
    static CheckedFolders checked;
    const std::string key = CheckedKey(name, HeldRealRoot());
    if (std::string path = checked.Find(key); !path.empty()) return path;
    const OpenFolder folder = OpenNamedFolder(std::string(name), true);
    checked.Keep(key, folder);
    return folder.path + "/";
}

std::string NewPrivateTempFolder(std::string_view name, std::string_view prefix) {
    const OpenFolder parent = OpenNamedFolder(std::string(name), true);
    for (;;) {
        const std::string sub = RandomName(prefix);
        const std::string path = parent.path + "/" + sub;
        if (MakeFolder(parent.fd.get(), sub, path)) {
            OpenPrivate(parent.fd.get(), sub, path, true);
            return path + "/";
        }
    }
}

void RemovePrivateTempFolder(const std::string& folder) {
    const std::string path = WithoutTrailingSlashes(folder);
    const size_t last = path.rfind('/');
    if (last == std::string::npos) return;
    const std::string sub = path.substr(last + 1);
    const std::string parentPath = path.substr(0, last);
    const std::string name = parentPath.substr(parentPath.rfind('/') + 1);
    if (!IsPlainName(sub)) return;  // ".." would name the root itself
    try {
        // Only a folder one level below the run's own folders, found again from the checked root.
        const OpenFolder parent = OpenNamedFolder(name, false);
        if (parent.path == parentPath) ClearFolder(parent.fd.get(), sub.c_str(), kLevels, false);
    } catch (const Exception&) {
        // nothing to remove where the lock is not held, or a folder is missing or not private
    }
}

void CopyToPrivateFile(const std::string& source, const std::string& target) {
    const FileDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0) Fail("Cannot open the file", source, errno);
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) Fail("Cannot replace the file", target, errno);
    const FileDescriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (to.get() < 0) Fail("Cannot create the file", target, errno);
    try {
        CopyContent(from.get(), to.get(), target);
    } catch (...) {
        ::unlink(target.c_str());
        throw;
    }
}

void EmptyFolder(const std::string& folder) {
    if (const FileDescriptor open(::open(WithoutTrailingSlashes(folder).c_str(), kFolderFlags)); open.get() >= 0)
        EmptyAt(open.get(), kLevels, false);
}

void EmptyPrivateFolders(const RunLock& run) {
    try {
        const OpenFolder root = OpenRoot(false);
        // An earlier version kept its folders at the root itself, whatever the data root.
        ForEachEntry(root.fd.get(), [&](const char* name) {
            if (!IsRunFolderName(name)) RemoveAt(root.fd.get(), name, kLevels, false);
        });
        EmptyAt(OpenRunFolder(run.RealRoot(), false).fd.get(), kLevels, true);
    } catch (const Exception&) {
        // a root or a folder that is missing or fails the check is left untouched
    }
}

}  // namespace juv
