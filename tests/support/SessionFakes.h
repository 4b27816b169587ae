// Stand-ins for the suites that need a password session: the master key pair, when the suite does not
// test the session's signature (the real one is tested with the certificate store), and a clock.
#pragma once

#include <openssl/sha.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "services/Parameters.h"
#include "services/PasswordSession.h"
#include "services/SessionSigner.h"
#include "support/TestSupport.h"

namespace juvtest {

// Opens only with its password and "signs" with SHA-256 of the data through OpenSSL, padded with zeros
// to 128 bytes.
class FakeSessionSigner : public juv::SessionSigner {
public:
    static constexpr int32_t kWrongPassword = -208;  // what a key file says to another password

    explicit FakeSessionSigner(std::string password) : password_(std::move(password)) {}

    // The code the store gives instead of the master certificate (0: it gives it).
    void SetStoreFailure(int32_t code) { storeFailure_ = code; }

    int32_t Sign(std::string_view password, std::span<const uint8_t> data, std::vector<uint8_t>& signature) override {
        if (password != password_) return kWrongPassword;
        signature = Expected(data);
        return 0;
    }
    int32_t Verify(std::span<const uint8_t> data, std::span<const uint8_t> signature, bool& valid) override {
        valid = false;
        if (storeFailure_ != 0) return storeFailure_;
        const std::vector<uint8_t> expected = Expected(data);
        valid = std::equal(signature.begin(), signature.end(), expected.begin(), expected.end());
        return 0;
    }
    static std::vector<uint8_t> Expected(std::span<const uint8_t> data) {
        std::vector<uint8_t> signature(128, 0);
        SHA256(data.data(), data.size(), signature.data());
        return signature;
    }

private:
    std::string password_;
    int32_t storeFailure_ = 0;
};

// A clock the test moves by hand; the worker's thread may read it while the test moves it.
class ManualClock {
public:
    juv::PasswordSession::Clock Function() {
        return [this] { return base_ + std::chrono::seconds(offset_.load()); };
    }
    void Set(int64_t seconds) { offset_ = seconds; }

private:
    std::chrono::steady_clock::time_point base_ = std::chrono::steady_clock::now();
    std::atomic<int64_t> offset_{0};
};

// A settings object over a fresh data root (XDG_DATA_HOME), whose sessions the fake master key pair of
// the password signs and the hand-moved clock measures.
class SessionScope {
public:
    explicit SessionScope(const std::string& password) : signer(password) {
        setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
        parameters = std::make_unique<juv::TParameters>();
        parameters->SetSessionSigner(&signer);
        parameters->SetSessionClock(clock.Function());
    }
    ~SessionScope() { unsetenv("XDG_DATA_HOME"); }
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    TempDir dir_;

public:
    FakeSessionSigner signer;
    ManualClock clock;
    std::unique_ptr<juv::TParameters> parameters;
};

}  // namespace juvtest
