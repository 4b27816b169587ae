// The key object through which the program encrypts with AES: one key, its size and a mode, always
// with a fresh random IV in front and PKCS#7 padding (the format of the AES buffer and file forms).
#pragma once

#include <cstdint>

namespace juv {

class TAESEncryption {
public:
    // sizeCode 0, 1, 2 for 128, 192, 256 bits (any other leaves the key unset, so every operation
    // reports -206); mode 0 ECB, 1 CBC, 2 OFB, 3 CTR.
    TAESEncryption(const uint8_t* key, uint32_t sizeCode, uint32_t mode);
    // Wipes the key.
    ~TAESEncryption();
    TAESEncryption(const TAESEncryption&) = delete;
    TAESEncryption& operator=(const TAESEncryption&) = delete;

    // The output holds (length & ~15) + 32 bytes (16 fewer in ECB).
    void EncryptBuffer(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t& outLength);
    // The output holds length - 16 bytes (length in ECB).
    void DecryptBuffer(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t& outLength);
    void EncryptFile(const char* inPath, const char* outPath);
    void DecryptFile(const char* inPath, const char* outPath);

    // The code of the last operation, 0 when it succeeded.
    int32_t GetLastError() const { return error_; }

private:
    // Sets the error to the result of one library call, or -209 without calling when the mode is unknown.
    template <class Call>
    void Run(Call call);

    uint8_t key_[32] = {};
    uint32_t sizeCode_;
    uint32_t mode_;
    uint32_t keyBits_ = 0;
    int32_t error_ = 0;
};

}  // namespace juv
