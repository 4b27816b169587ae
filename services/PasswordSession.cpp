/*
 * Holds the session's shares, identifier, code and start behind one mutex. Open writes the file
 * and takes them, Password rebuilds the password while OpenLocked holds, and Reload, the share
 * clears, EndIfExpired and Close drop them. Public methods take the lock and call only the Locked
 * helpers, which assume it is held. Each path that drops or replaces a password calls EndedLocked
 * last, still under the lock.
 */
#include "services/PasswordSession.h"

#include <algorithm>
#include <filesystem>

#include "platform/Exception.h"
#include "platform/LineFile.h"

namespace juv {

namespace {

// The period of a duration code: 1 ten minutes, 2 one hour, 3 ten hours; 0 has none (until the program
// ends). Any other code has no known period: such a session counts as over.
std::optional<std::chrono::seconds> Period(int32_t code) {
    // An unknown code yields nullopt, which TimeUpLocked turns into a session that is over; code 0
    // never reaches here.
    switch (code) {
        case 1:
            return std::chrono::seconds(600);
        case 2:
            return std::chrono::seconds(3600);
        case 3:
            return std::chrono::seconds(36000);
        default:
            return std::nullopt;
    }
}

}  // namespace

PasswordSession::PasswordSession(std::string filePath)
    : filePath_(std::move(filePath)), clock_([] { return std::chrono::steady_clock::now(); }) {}

void PasswordSession::SetClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void PasswordSession::SetEndListener(EndListener listener) {
    std::lock_guard lock(mutex_);
    endListener_ = std::move(listener);
}

void PasswordSession::Open(SecureBytes share1, SecureBytes share2, std::string id, int32_t code,
                           const std::vector<std::string>& fileLines) {
    std::lock_guard lock(mutex_);
    // The file is written before any state changes, so a throw leaves the earlier session and its
    // shares in place.
    if (const auto error = WriteLineFile(filePath_, fileLines))
        throw SettingsError("Cannot create file \"" + filePath_ + "\". " + error.message());
    ClearLocked();
    // The listener is told even when no earlier password was held.
    EndedLocked();
    share1_ = std::move(share1);
    share2_ = std::move(share2);
    id_ = std::move(id);
    code_ = code;
    start_ = clock_();
}

bool PasswordSession::IsOpenAs(std::string_view id) const {
    std::lock_guard lock(mutex_);
    return OpenLocked() && id == id_;
}

SecureBytes PasswordSession::Password() const {
    std::lock_guard lock(mutex_);
    SecureBytes plain;
    if (!OpenLocked()) return plain;
    // OpenLocked has ensured both shares exist with equal sizes, so share2_ covers every byte
    // transform reads.
    plain.resize(share1_->size());
    std::transform(share1_->begin(), share1_->end(), share2_->begin(), plain.begin(),
                   [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a ^ b); });
    // Everything from the first zero byte on is dropped: plain bytes 41 42 00 7A become 41 42.
    plain.erase(std::find(plain.begin(), plain.end(), 0), plain.end());
    return plain;
}

void PasswordSession::ClearShare1() {
    std::lock_guard lock(mutex_);
    share1_.reset();
    EndedLocked();
}

void PasswordSession::ClearShare2() {
    std::lock_guard lock(mutex_);
    share2_.reset();
    EndedLocked();
}

void PasswordSession::Reload() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    // A file that cannot be read leaves the shares as they are; only a readable file that no
    // longer names id_ clears them.
    if (ReadLineFile(filePath_, lines)) return;
    if (lines.size() < 2 || lines[0] != id_) {
        share1_.reset();
        share2_.reset();
        EndedLocked();
    }
}

bool PasswordSession::EndIfExpired() {
    std::lock_guard lock(mutex_);
    // Nothing held means nothing to end, and a still-open session is kept.
    if (!HeldLocked() || OpenLocked()) return false;
    std::error_code ignored;
    std::filesystem::remove(filePath_, ignored);
    ClearLocked();
    EndedLocked();
    return true;
}

std::error_code PasswordSession::Close() {
    std::lock_guard lock(mutex_);
    std::error_code error;
    std::filesystem::remove(filePath_, error);
    ClearLocked();
    EndedLocked();
    return error;
}

bool PasswordSession::HeldLocked() const { return !id_.empty() || share1_ || share2_; }

bool PasswordSession::OpenLocked() const {
    return !id_.empty() && share1_ && share2_ && share1_->size() == share2_->size() && !TimeUpLocked();
}

// The whole seconds between the start and now, in either direction, beyond the period.
bool PasswordSession::TimeUpLocked() const {
    if (code_ == 0) return false;
    const auto period = Period(code_);
    if (!period) return true;
    // duration_cast truncates toward zero: with code 2, 3600.9 s counts as 3600 and the session
    // stays open, while 3601 s is over.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_() - start_);
    return std::chrono::abs(elapsed) > *period;
}

void PasswordSession::ClearLocked() {
    share1_.reset();
    share2_.reset();
    id_.clear();
    code_ = 0;
}

void PasswordSession::EndedLocked() const {
    if (endListener_) endListener_();
}

}  // namespace juv
