/*
 * Wraps the SHA-3 and SHAKE entries in an object that fixes mode and size at construction and
 * records each call's code in error_.
 */
#include "crypto/SHA3Hash.h"

#include <cstring>

#include "crypto/SHA3.h"

namespace juv {

TSHA3Hash::TSHA3Hash(uint32_t outputBits, uint32_t mode, uint32_t shakeVersion) : mode_(mode) {
    if (mode == kSHA3) {
        if (IsSHA3Size(outputBits))
            outputBits_ = outputBits;
        else
            sizeError_ = kSHA3BadOutputSize;
    } else if (mode == kSHAKE) {
        shakeVersion_ = shakeVersion;
        if (outputBits % 8 == 0)
            outputBits_ = outputBits;
        else
            sizeError_ = kSHA3HashBadShakeSize;
    }
    // A refused size is in error_ from the start, and stays in sizeError_ for every later hash.
    error_ = sizeError_;
}

int32_t TSHA3Hash::Hash(const uint8_t* data, uint32_t length, uint8_t* out) {
    error_ = 0;
    // An unknown mode returns 0 and leaves out untouched.
    if (mode_ != kSHA3 && mode_ != kSHAKE) return error_;
    if (sizeError_ != 0) return error_ = sizeError_;  // a refused size hashes nothing, and says so
    // data may be null only for an empty input.
    if (out == nullptr || (data == nullptr && length > 0)) return error_ = kSHA3NullPointer;
    if (mode_ == kSHA3)
        error_ = SHA3Hash(data, length, outputBits_, out);
    else
        error_ = SHA3XOF(data, length, outputBits_, shakeVersion_, out);
    return error_;
}

int32_t TSHA3Hash::HashString(const char* text, uint8_t* out) {
    error_ = 0;
    if (text == nullptr) return error_ = kSHA3NullPointer;
    // strnlen reads at most 256 bytes, so a length of 256 means too long.
    const size_t length = strnlen(text, kMaxPasswordLength + 1);
    if (length > kMaxPasswordLength) return error_ = kSHA3HashPasswordTooLong;
    return Hash(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(length), out);
}

}  // namespace juv
