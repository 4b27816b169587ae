// Internal to the AES module: SubBytes and InvSubBytes of FIPS-197 over a whole state, computed by
// a Boolean circuit rather than read from a table, so that neither the time taken nor the memory
// touched depends on the bytes. The state is four column words: byte r of word c is state byte
// r + 4c (row r, column c).
#pragma once

#include <cstdint>

namespace juv {

void AESSubBytes(uint32_t columns[4]);
void AESInvSubBytes(uint32_t columns[4]);

}  // namespace juv
