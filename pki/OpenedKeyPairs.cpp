#include "pki/OpenedKeyPairs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

#include "crypto/LockedMemory.h"
#include "crypto/SHA2.h"
#include "crypto/SecureMemory.h"
#include "platform/FileDescriptor.h"

namespace juv {

namespace {

// Far above the UTF-8 form of the longest password (255 characters): a longer one is never kept.
constexpr size_t kMaxKeptPasswordBytes = 1024;

using Digest = std::array<uint8_t, 32>;

// A key file as a key pair was opened from it: the file held open, so that no other file can take its
// device and inode while it is kept, and the SHA-256 of its bytes, which tells it rewritten whatever
// the precision of the file's times. While the path names that very file and it holds the same bytes,
// nothing changed; it is read through the descriptor, not opened again at each use.
class KeyFileStamp {
public:
    // The file at path, opened and read; none when it cannot be.
    static std::optional<KeyFileStamp> Of(const std::string& path) {
        KeyFileStamp stamp(FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
        struct stat st {};
        if (stamp.file_.get() < 0 || ::fstat(stamp.file_.get(), &st) != 0) return std::nullopt;
        stamp.device_ = st.st_dev;
        stamp.inode_ = st.st_ino;
        stamp.size_ = st.st_size;
        if (!stamp.Read(stamp.digest_)) return std::nullopt;
        return stamp;
    }

    // Whether the path still names the file held, which holds the same bytes.
    bool Holds(const std::string& path) const {
        struct stat st {};
        Digest now{};
        return ::stat(path.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_ && st.st_size == size_ &&
               Read(now) && now == digest_;
    }

    bool SameBytes(const KeyFileStamp& other) const { return size_ == other.size_ && digest_ == other.digest_; }

private:
    explicit KeyFileStamp(FileDescriptor file) : file_(std::move(file)) {}

    // The SHA-256 of the file's first size_ bytes; false when it holds fewer.
    bool Read(Digest& digest) const {
        SHA256Context sha;
        std::array<uint8_t, 8192> chunk{};  // a key file at one read
        for (off_t at = 0; at < size_;) {
            const ssize_t n = ::pread(file_.get(), chunk.data(), std::min<off_t>(size_ - at, chunk.size()), at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sha.Update(chunk.data(), static_cast<size_t>(n));
            at += n;
        }
        sha.Final(digest.data());
        return true;
    }

    FileDescriptor file_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t size_ = 0;
    Digest digest_{};
};

}  // namespace

struct KeptKeyPair : LockedMemory {
    KeptKeyPair(std::optional<KeyFileStamp> fileStamp, std::string_view password, std::unique_ptr<TKeyPairCert> keyPair)
        : stamp(std::move(fileStamp)), passwordLength(password.size()), pair(std::move(keyPair)) {
        if (passwordLength <= secret.size()) std::copy(password.begin(), password.end(), secret.begin());
    }
    ~KeptKeyPair() { SecureWipe(secret.data(), secret.size()); }
    KeptKeyPair(const KeptKeyPair&) = delete;
    KeptKeyPair& operator=(const KeptKeyPair&) = delete;

    bool Keepable() const { return stamp && passwordLength <= secret.size(); }
    bool OpenedWith(std::string_view password) const {
        return password.size() == passwordLength && passwordLength <= secret.size() &&
               ConstantTimeEqual(secret.data(), password.data(), passwordLength);
    }

    const std::optional<KeyFileStamp> stamp;
    const size_t passwordLength;
    std::array<char, kMaxKeptPasswordBytes> secret{};
    std::recursive_mutex use;
    const std::unique_ptr<TKeyPairCert> pair;
};

OpenedKeyPair::OpenedKeyPair(std::shared_ptr<KeptKeyPair> kept)
    : kept_(std::move(kept)), use_(kept_->use), pair_(kept_->pair.get()) {}

OpenedKeyPair::OpenedKeyPair(OpenedKeyPair&& other) noexcept
    : kept_(std::move(other.kept_)), use_(std::move(other.use_)), pair_(std::exchange(other.pair_, nullptr)) {}

OpenedKeyPair& OpenedKeyPair::operator=(OpenedKeyPair&& other) noexcept {
    if (this == &other) return *this;
    OpenedKeyPair old(std::move(*this));  // handed back in order when it goes
    kept_ = std::move(other.kept_);
    use_ = std::move(other.use_);
    pair_ = std::exchange(other.pair_, nullptr);
    return *this;
}

OpenedKeyPair OpenedKeyPairs::Open(const std::string& path, std::string_view password, const Opener& open) {
    std::shared_ptr<KeptKeyPair> kept;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
        if (const auto found = kept_.find(path); found != kept_.end()) kept = found->second;
    }
    if (kept && kept->OpenedWith(password) && kept->stamp->Holds(path)) return OpenedKeyPair(std::move(kept));
    // Taken before the file is read: a change after it shows at the next opening.
    std::optional<KeyFileStamp> stamp = KeyFileStamp::Of(path);
    if (kept && stamp && kept->stamp->SameBytes(*stamp)) {
        // Another file of the same bytes, a copy put in its place: as good as the one held.
        if (kept->OpenedWith(password)) return OpenedKeyPair(std::move(kept));
    } else if (kept) {
        std::lock_guard lock(mutex_);
        // The file changed or went away.
        if (const auto found = kept_.find(path); found != kept_.end() && found->second == kept) kept_.erase(found);
    }
    if (!open) return {};
    std::unique_ptr<TKeyPairCert> pair = open();
    if (!pair) return {};
    // Made with its own new, so that it lies in locked memory.
    std::shared_ptr<KeptKeyPair> opened(new KeptKeyPair(std::move(stamp), password, std::move(pair)));
    if (opened->Keepable()) {
        std::lock_guard lock(mutex_);
        if (generation == generation_) kept_[path] = opened;
    }
    return OpenedKeyPair(std::move(opened));
}

void OpenedKeyPairs::Clear() {
    std::lock_guard lock(mutex_);
    kept_.clear();
    ++generation_;
}

}  // namespace juv
