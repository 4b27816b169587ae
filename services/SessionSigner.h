// What the password session needs of the certificate layer, which supplies it: the master key pair of
// the own store "JUVCert" signs the session file, and the master certificate verifies it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace juv {

class SessionSigner {
public:
    virtual ~SessionSigner() = default;

    // Opens the master key pair with the password and signs the data (SHA-256 of it with the key's
    // algorithm): 0 and the signature, at least 128 bytes (zero bytes after a shorter signature), or the
    // store's or the key pair's code.
    virtual int32_t Sign(std::string_view password, std::span<const uint8_t> data, std::vector<uint8_t>& signature) = 0;
    // 0 with `valid` telling whether the master certificate verifies the signature over the data, or the
    // store's code when that certificate cannot be had.
    virtual int32_t Verify(std::span<const uint8_t> data, std::span<const uint8_t> signature, bool& valid) = 0;
};

}  // namespace juv
