// The master password of an open password session, held in memory only: share 1 is the password's
// 8-bit form XOR a random pad, share 2 is the pad, and each is wiped when cleared. Beside them: the
// session's identifier, which the session file names, its duration code and its start on a monotonic
// clock, so that neither the file nor a change of the wall clock can stretch a session. One lock guards
// the state and the session file, so the worker that ends an expired session and the user-interface
// thread that opens a new one never interleave.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "crypto/SecureMemory.h"

namespace juv {

class PasswordSession {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using EndListener = std::function<void()>;

    explicit PasswordSession(std::string filePath);
    PasswordSession(const PasswordSession&) = delete;
    PasswordSession& operator=(const PasswordSession&) = delete;

    // The clock that measures sessions; steady_clock unless a test sets another.
    void SetClock(Clock clock);
    // Told, under the session's lock, whenever the password held stops serving: a new session replaces
    // it, its time is up, it is closed, or a share is cleared. It must not call the session back.
    void SetEndListener(EndListener listener);

    // Writes the session file, then holds the shares, the identifier and the code from now on. A file
    // that cannot be written throws Exception, and the earlier session stays as it was.
    void Open(SecureBytes share1, SecureBytes share2, std::string id, int32_t code,
              const std::vector<std::string>& fileLines);
    // Whether the session of this identifier is open: both shares held and its time not up.
    bool IsOpenAs(std::string_view id) const;
    // The password's 8-bit form (share 1 XOR share 2) up to its first zero byte while the session is
    // open; empty otherwise.
    SecureBytes Password() const;
    void ClearShare1();
    void ClearShare2();
    // Reads the session file: without it the shares stay; when it has fewer than 2 lines, or its line 0
    // names another session, the shares are cleared (they cannot belong to that file's session).
    void Reload();
    // Ends a session that is held but no longer open (its time is up, its code has no known period, or a
    // share is gone): deletes the file (a failure is ignored) and clears everything. True when it
    // ended one.
    bool EndIfExpired();
    // Deletes the file and clears everything; the deletion's error (none for a missing file).
    std::error_code Close();

private:
    bool HeldLocked() const;
    bool OpenLocked() const;
    bool TimeUpLocked() const;
    void ClearLocked();
    void EndedLocked() const;

    mutable std::mutex mutex_;
    std::string filePath_;
    Clock clock_;
    EndListener endListener_;
    std::string id_;
    std::optional<SecureBytes> share1_;
    std::optional<SecureBytes> share2_;
    int32_t code_ = 0;
    std::chrono::steady_clock::time_point start_{};
};

}  // namespace juv
