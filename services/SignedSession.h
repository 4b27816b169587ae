// The settings object's password session: the password held in memory only (PasswordSession) and the
// session file "juv_param.txt" that names it, signed by the master key pair. The file holds five lines:
// the session's identifier (64 hexadecimal characters), an empty line where the pad once stood, the
// start in the form "DD/MM/YYYY hh:mm:ss", the duration code, and the hexadecimal signature of lines 0
// to 3. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "services/PasswordSession.h"
#include "services/SessionSigner.h"

namespace juv {

class SignedSession {
public:
    explicit SignedSession(std::string filePath);

    const std::string& GetFilePath() const { return filePath_; }
    // The master key pair that signs and verifies the file; it must outlive every operation that uses
    // it (they throw Exception without one).
    void SetSigner(SessionSigner* signer) { signer_ = signer; }
    void SetClock(PasswordSession::Clock clock) { session_.SetClock(std::move(clock)); }
    void SetEndListener(PasswordSession::EndListener listener) { session_.SetEndListener(std::move(listener)); }

    // Writes the signed file of a new session for the password with the duration code, then holds the
    // password. 0, or the failure that changed nothing: a password of more than 255 characters (-10104),
    // the random source (-12), the master key pair (the signer's code). A file that cannot be written
    // throws Exception.
    int32_t Create(const std::string& password, int32_t code);
    // Keeps the held password only while the file names its session (see PasswordSession::Reload).
    void Reload() { session_.Reload(); }
    // 0 with `valid` telling whether the file is present, complete, names the session held, which is
    // still open, and is signed by the master key pair; or the signer's code when it cannot verify.
    int32_t Verify(bool& valid);
    // The password of the open session in its 8-bit form (each byte one character), in a text wiped when
    // it goes; "" without one.
    Wiped<std::string> Password() const;
    void ClearShare1() { session_.ClearShare1(); }
    void ClearShare2() { session_.ClearShare2(); }
    bool EndIfExpired() { return session_.EndIfExpired(); }
    // Deletes the file and forgets the password; the deletion's error.
    std::error_code Close() { return session_.Close(); }

private:
    SessionSigner& Signer() const;

    std::string filePath_;
    PasswordSession session_;
    SessionSigner* signer_ = nullptr;
};

}  // namespace juv
