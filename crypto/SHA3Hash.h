// The hash object over SHA-3 and SHAKE with its output size chosen at construction. The program builds
// it as SHA3-256: the master-password hash and the machine identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace juv {

// A password enters hashing and key derivation as 8-bit text of at most this many bytes.
constexpr uint32_t kMaxPasswordLength = 255;

constexpr int kSHA3HashBadShakeSize = -10304;
constexpr int kSHA3HashPasswordTooLong = -10305;

// Gives the text of an error code in the current language; the application services supply it, since
// the texts live above this library.
using ErrorTextFunction = std::function<std::string(int32_t code)>;

class TSHA3Hash {
public:
    enum Mode : uint32_t { kSHA3 = 0, kSHAKE = 1 };

    // Mode kSHA3 takes 224, 256, 384 or 512 bits (else -1004); mode kSHAKE any multiple of 8 (else
    // -10304) and the SHAKE version (256 for SHAKE128, 512 for SHAKE256). A refused size is not stored
    // and its code stays the error, and comes back from every hash; another mode stores nothing and
    // hashes nothing.
    TSHA3Hash(uint32_t outputBits, uint32_t mode, uint32_t shakeVersion = 0);

    // out receives outputBits / 8 bytes. Returns the error: 0, or the hash functions' code (-1001 for a
    // null pointer, -1005 for a SHAKE version other than 256 or 512).
    int32_t Hash(const uint8_t* data, uint32_t length, uint8_t* out);

    // Hash of the bytes before the first zero of a password's 8-bit text. More than kMaxPasswordLength
    // of them are refused (-10305); no more than kMaxPasswordLength + 1 bytes are ever read.
    int32_t HashString(const char* text, uint8_t* out);

    int32_t GetError() const { return error_; }
    std::string GetErrorText(const ErrorTextFunction& text) const { return text(error_); }

private:
    uint32_t outputBits_ = 0;
    uint32_t mode_ = 0;
    uint32_t shakeVersion_ = 0;
    int32_t error_ = 0;
    int32_t sizeError_ = 0;  // the refusal of the constructor's size
};

}  // namespace juv
