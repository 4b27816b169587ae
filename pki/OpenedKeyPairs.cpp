#include "pki/OpenedKeyPairs.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "crypto/LockedMemory.h"
#include "crypto/SHA2.h"
#include "crypto/SecureMemory.h"

namespace juv {

namespace {

// Far above the UTF-8 form of the longest password (255 characters): a longer one is never kept.
constexpr size_t kMaxKeptPasswordBytes = 1024;

// The SHA-256 of a file's bytes: what tells a key file replaced or rewritten from the one a key pair
// was opened from, whatever the precision of the file's times.
using FileStamp = std::array<uint8_t, 32>;

std::optional<FileStamp> StampOf(const std::string& path) {
    FileStamp digest{};
    if (SHA256HashFile(path.c_str(), digest.data()) != 0) return std::nullopt;
    return digest;
}

}  // namespace

struct KeptKeyPair : LockedMemory {
    KeptKeyPair(std::optional<FileStamp> fileStamp, std::string_view password, std::unique_ptr<TKeyPairCert> keyPair)
        : stamp(fileStamp), passwordLength(password.size()), pair(std::move(keyPair)) {
        if (passwordLength <= secret.size()) std::copy(password.begin(), password.end(), secret.begin());
    }
    ~KeptKeyPair() { SecureWipe(secret.data(), secret.size()); }
    KeptKeyPair(const KeptKeyPair&) = delete;
    KeptKeyPair& operator=(const KeptKeyPair&) = delete;

    bool Keepable() const { return stamp && passwordLength <= secret.size(); }
    bool Serves(const std::optional<FileStamp>& now, std::string_view password) const {
        return now && stamp == now && password.size() == passwordLength && passwordLength <= secret.size() &&
               ConstantTimeEqual(secret.data(), password.data(), passwordLength);
    }

    const std::optional<FileStamp> stamp;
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
    // Taken before the file is read: a change after it shows at the next opening.
    const std::optional<FileStamp> stamp = StampOf(path);
    std::shared_ptr<KeptKeyPair> found;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
        const auto kept = kept_.find(path);
        if (kept != kept_.end() && kept->second->Serves(stamp, password)) {
            found = kept->second;
        } else if (kept != kept_.end() && kept->second->stamp != stamp) {
            kept_.erase(kept);  // the file changed or went away
        }
    }
    if (found) return OpenedKeyPair(std::move(found));
    if (!open) return {};
    std::unique_ptr<TKeyPairCert> pair = open();
    if (!pair) return {};
    // Made with its own new, so that it lies in locked memory.
    std::shared_ptr<KeptKeyPair> opened(new KeptKeyPair(stamp, password, std::move(pair)));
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
