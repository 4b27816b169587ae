/*
 * Holds one copied key, its size code and a mode, and passes them to the AES buffer and file
 * functions. Encryption always writes a random IV in front, decryption always expects one there,
 * and padding is always on. Each operation stores the call's result, read back through
 * GetLastError. The destructor wipes the key copy.
 */
#include "crypto/AESClass.h"

#include <cstring>

#include "crypto/AES.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

// Never read: the IV travels in front of every ciphertext this object writes or reads.
constexpr uint8_t kUnusedIV[16] = {};

}  // namespace

TAESEncryption::TAESEncryption(const uint8_t* key, uint32_t sizeCode, uint32_t mode)
    : sizeCode_(sizeCode), mode_(mode) {
    // A size code above 2 or a null key leaves keyBits_ at 0, which the library rejects with -206
    // on every call.
    if (sizeCode_ > 2 || key == nullptr) return;
    // For example, size code 1 gives 128 + 64 = 192 bits, so 24 key bytes are copied.
    keyBits_ = 128 + 64 * sizeCode_;
    std::memcpy(key_, key, keyBits_ / 8);
}

TAESEncryption::~TAESEncryption() { SecureWipe(key_, sizeof key_); }

template <class Call>
void TAESEncryption::Run(Call call) {
    // The mode is checked first, so an unknown mode gives -209 even when the key is unset.
    error_ = mode_ <= kAESModeCTR ? call() : kAESBadMode;
}

void TAESEncryption::EncryptBuffer(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t& outLength) {
    Run([&] { return AESEncryptBuffer(in, length, out, &outLength, key_, keyBits_, 1, kUnusedIV, 1, mode_); });
}

void TAESEncryption::DecryptBuffer(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t& outLength) {
    Run([&] { return AESDecryptBuffer(in, length, out, &outLength, key_, keyBits_, 1, kUnusedIV, 1, mode_); });
}

void TAESEncryption::EncryptFile(const char* inPath, const char* outPath) {
    Run([&] { return AESEncryptFile(inPath, outPath, key_, keyBits_, 1, kUnusedIV, 1, mode_); });
}

void TAESEncryption::DecryptFile(const char* inPath, const char* outPath) {
    Run([&] { return AESDecryptFile(inPath, outPath, key_, keyBits_, 1, kUnusedIV, 1, mode_); });
}

}  // namespace juv
