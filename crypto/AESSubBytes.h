// Internal to the AES module: SubBytes and InvSubBytes of FIPS-197 over the 16 bytes of a state,
// computed by a Boolean circuit rather than read from a table, so that neither the time taken nor
// the memory touched depends on the bytes.
#pragma once

#include <cstdint>

namespace juv {

void AESSubBytes(uint8_t state[16]);
void AESInvSubBytes(uint8_t state[16]);

}  // namespace juv
