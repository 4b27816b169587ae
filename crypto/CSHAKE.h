// cSHAKE, KMAC and TupleHash as NIST SP 800-185 defines them, over the Keccak sponge.
// Lengths are 64-bit byte counts; the output length is in bits and output bits / 8 bytes are written.
// version is the capacity: 256 for the 128-bit functions, 512 for the 256-bit ones; another yields -1004.
#pragma once

#include <cstdint>

namespace juv {

// cSHAKE with function name N and customization S; with both empty it is plain SHAKE.
int CSHAKE(const uint8_t* data, uint64_t dataLength, uint64_t outBits, const uint8_t* S, uint64_t sLength,
           const uint8_t* N, uint64_t nLength, uint8_t* out, uint32_t version);

// cSHAKE with an empty function name.
int CSHAKECustom(const uint8_t* data, uint64_t dataLength, uint64_t outBits, const uint8_t* S, uint64_t sLength,
                 uint8_t* out, uint32_t version);

int KMAC(const uint8_t* key, uint64_t keyLength, const uint8_t* data, uint64_t dataLength, uint64_t outBits,
         const uint8_t* S, uint64_t sLength, uint8_t* out, uint32_t version);

// TupleHash of count strings, strings[i] holding lengths[i] bytes.
int TupleHash(const uint8_t* const* strings, const uint64_t* lengths, uint64_t count, uint64_t outBits,
              const uint8_t* S, uint64_t sLength, uint8_t* out, uint32_t version);

}  // namespace juv
