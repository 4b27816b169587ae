// The own key pairs opened during the password session, so that each key file is unlocked (its
// password key derived, its text decrypted and read) once per session instead of at every use. A kept
// key pair serves a later opening only of the same path, with the same password, while the file on
// disk holds the same bytes (their SHA-256, read at each opening through the file held open since:
// microseconds against the derivation's milliseconds); anything else opens the file again. Clear drops
// them all; the end of the password session calls it. The key pairs and the passwords that opened them
// lie in locked memory and are wiped when dropped.
//
// Safe from any thread. A key pair is lent to one thread at a time: an OpenedKeyPair holds it while
// it lives (the same thread may borrow it again), so its operations never run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "pki/KeyPairCert.h"

namespace juv {

// A key pair with the file stamp and the password that opened it (OpenedKeyPairs.cpp).
struct KeptKeyPair;

// A key pair borrowed from OpenedKeyPairs (or opened without being kept), for one operation.
class OpenedKeyPair {
public:
    OpenedKeyPair() = default;
    // Waits while another thread holds the key pair.
    explicit OpenedKeyPair(std::shared_ptr<KeptKeyPair> kept);
    OpenedKeyPair(OpenedKeyPair&& other) noexcept;
    OpenedKeyPair& operator=(OpenedKeyPair&& other) noexcept;
    ~OpenedKeyPair() = default;

    explicit operator bool() const { return pair_ != nullptr; }
    bool operator==(std::nullptr_t) const { return pair_ == nullptr; }
    TKeyPairCert& operator*() const { return *pair_; }
    TKeyPairCert* operator->() const { return pair_; }
    TKeyPairCert* get() const { return pair_; }

private:
    // Destroyed in reverse order: the key pair is handed back before it may be dropped.
    std::shared_ptr<KeptKeyPair> kept_;
    std::unique_lock<std::recursive_mutex> use_;
    TKeyPairCert* pair_ = nullptr;
};

class OpenedKeyPairs {
public:
    using Opener = std::function<std::unique_ptr<TKeyPairCert>()>;

    OpenedKeyPairs() = default;
    OpenedKeyPairs(const OpenedKeyPairs&) = delete;
    OpenedKeyPairs& operator=(const OpenedKeyPairs&) = delete;

    // The key pair of the key file at path: the kept one when it serves, else what open gives (nothing
    // when it fails, or without an opener), kept from then on unless Clear runs meanwhile.
    OpenedKeyPair Open(const std::string& path, std::string_view password, const Opener& open);
    // Drops every kept key pair (one still borrowed goes when its borrower is done).
    void Clear();

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<KeptKeyPair>> kept_;
    // Counts the Clear calls: a key pair opened across one is not kept.
    uint64_t generation_ = 0;
};

}  // namespace juv
