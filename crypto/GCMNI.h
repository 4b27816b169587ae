// Internal to AES-GCM: counter mode and GHASH in one pass over the data with AES-NI and PCLMULQDQ,
// on the expanded key and the carry-less powers of H of the separate passes, with their results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/GHASHCLMUL.h"

namespace juv {

// Runs of whole blocks. The counter block is the next one to use and advances by inc32 for each
// block; y is the running hash. In may be out.
struct GCMNIEngine {
    // out = in XOR the key stream; y over out.
    void (*encrypt)(const uint8_t* in, size_t blocks, uint8_t* out, const uint8_t* expandedKey, uint32_t nk,
                    const GHASHPowers& powers, uint8_t counter[16], uint8_t y[16]);
    // y over in; out = in XOR the key stream.
    void (*decrypt)(const uint8_t* in, size_t blocks, uint8_t* out, const uint8_t* expandedKey, uint32_t nk,
                    const GHASHPowers& powers, uint8_t counter[16], uint8_t y[16]);
    // out = in XOR the key stream, nothing hashed: decryption once the tag has been checked.
    void (*crypt)(const uint8_t* in, size_t blocks, uint8_t* out, const uint8_t* expandedKey, uint32_t nk,
                  uint8_t counter[16]);
};

// The engine when the processor has AES-NI and PCLMULQDQ and they are not forced off; else null.
const GCMNIEngine* GCMNIEngineIfAvailable();

}  // namespace juv
