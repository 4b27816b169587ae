// Internal to the AES module: the block operations one implementation offers. The portable
// byte-wise cipher and the AES-NI one give identical results on the same expanded key; neither
// branches on, nor indexes memory by, a key or state byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace juv {

struct AESEngine {
    void (*encryptBlock)(const uint8_t* in, uint8_t* out, const uint8_t* expandedKey, uint32_t nk);
    void (*decryptBlock)(const uint8_t* in, uint8_t* out, const uint8_t* expandedKey, uint32_t nk);
    // Runs of n bytes (a multiple of 16) in a mode 0..3, the register carrying over; in may equal out.
    void (*encryptRun)(const uint8_t* in, size_t n, uint8_t* out, const uint8_t* expandedKey, uint32_t nk, uint8_t* reg,
                       uint32_t mode);
    void (*decryptRun)(const uint8_t* in, size_t n, uint8_t* out, const uint8_t* expandedKey, uint32_t nk, uint8_t* reg,
                       uint32_t mode);
    // SubWord of the key expansion: the S-box on each byte of a word (byte 0 in the low bits).
    uint32_t (*subWord)(uint32_t word);
};

// The AES-NI engine when the processor has the instructions and they are not forced off; else null.
const AESEngine* AESNIEngine();

}  // namespace juv
